/*
 * Maps resource ids, Profiles-tree indexes and command ids to icons through small fixed tables,
 * and derives a command's status prompt and tool tip from its string-table entry. Each table row
 * pairs an id with a theme icon name and a style pixmap. Lookup scans a table, asks the theme
 * first and falls back to the current style's icon. All texts pass through FrameText, so
 * string-table and menu texts are decoded the same way. When the string-table entry lacks the part
 * wanted, the command table's menu text is reduced to plain words instead.
 */
#include "shell/qt/FrameIcons.h"

#include <QApplication>
#include <QStyle>

#include "platform/text/Text.h"
#include "res/CommandIds.h"
#include "res/CommandTable.h"
#include "res/Strings.h"

namespace kv {
namespace {

struct IconName {
    unsigned id;
    const char* theme;
    QStyle::StandardPixmap fallback;
};

constexpr IconName kResourceIcons[] = {
    {128, "camera-photo", QStyle::SP_DesktopIcon},
    {269, "view-list-tree", QStyle::SP_DirIcon},                     // Tasks
    {290, "preferences-desktop", QStyle::SP_FileDialogInfoView},     // Profiles
    {291, "preferences-system", QStyle::SP_FileDialogDetailedView},  // Option
    {292, "edit-find", QStyle::SP_FileDialogContentsView},           // Search
    {294, "utilities-system-monitor", QStyle::SP_ComputerIcon},      // Monitor
    {295, "image-x-generic", QStyle::SP_DirIcon},                    // Pictures
    {300, "dialog-information", QStyle::SP_MessageBoxInformation},   // Report
    {437, "view-list-details", QStyle::SP_FileDialogListView},       // Queue
};

constexpr IconName kCommandIcons[] = {
    {ID_TASK_NEW, "list-add", QStyle::SP_FileIcon},
    {ID_TASK_REMOVE, "list-remove", QStyle::SP_TrashIcon},
    {ID_TASK_START, "media-playback-start", QStyle::SP_MediaPlay},
    {ID_TASK_PAUSE, "media-playback-pause", QStyle::SP_MediaPause},
    {ID_TASK_ABORT, "media-playback-stop", QStyle::SP_MediaStop},
    {ID_FILE_NEW, "document-new", QStyle::SP_FileIcon},
    {ID_FILE_OPEN, "document-open", QStyle::SP_DialogOpenButton},
    {ID_FILE_SAVE, "document-save", QStyle::SP_DialogSaveButton},
    {ID_PICTURE_SEARCH, "edit-find", QStyle::SP_FileDialogContentsView},
    {ID_VIEW_OPTIONS, "preferences-system", QStyle::SP_FileDialogDetailedView},
    {ID_PICTURE_DELETE, "edit-delete", QStyle::SP_TrashIcon},
    {ID_PICTURE_COPY_TO, "edit-copy", QStyle::SP_FileLinkIcon},
    {ID_PICTURE_MOVE_TO, "go-jump", QStyle::SP_ArrowForward},
    {ID_PICTURE_PROPERTIES, "document-properties", QStyle::SP_FileDialogInfoView},
    {ID_VIEW_THUMBNAILS, "view-list-icons", QStyle::SP_FileDialogListView},
    {ID_VIEW_DETAIL, "view-list-details", QStyle::SP_FileDialogDetailedView},
    {ID_APP_ABOUT, "help-about", QStyle::SP_MessageBoxInformation},
    {ID_CONTEXT_HELP, "help-contextual", QStyle::SP_TitleBarContextHelpButton},
};

// The first row whose id matches wins, so a later row with the same id is never reached. An id in
// no row gives a null QIcon. The fallback is taken from QApplication::style() on every call, so an
// application object must exist.
template <size_t N>
QIcon Lookup(const IconName (&table)[N], unsigned id)
{
    for (const IconName& i : table)
        if (i.id == id) {
            const QIcon fallback = QApplication::style()->standardIcon(i.fallback);
            return QIcon::fromTheme(i.theme, fallback);
        }
    return QIcon();
}

// Reduces a menu entry to plain words, for example "&Open...\tCtrl+O": the part before the tab is
// "&Open...", dropping "&" gives "Open...", and dropping "..." gives "Open". An unknown command,
// or one without menu text, gives an empty string.
QString MenuTextPlain(UINT id)
{
    const CommandInfo* info = FindCommand(id);
    QString text = info && info->menuText ? FrameText(info->menuText) : QString();
    text = text.section('\t', 0, 0);
    text.remove('&');
    // remove("...") drops every occurrence, not only a trailing one.
    return text.remove("...").trimmed();
}

} // namespace

QString FrameText(const std::string& text)
{
    return QString::fromStdString(DisplayUtf8(text));
}

// A negative id turns into a large unsigned value that matches no row, so it gives a null icon.
QIcon FrameIcon(int resourceId) { return Lookup(kResourceIcons, unsigned(resourceId)); }

QIcon ProfileTreeImage(int index)
{
    // Only indexes 0 and 1 have images; any other index gives a null icon.
    static constexpr IconName kImages[] = {
        {0, "preferences-desktop", QStyle::SP_FileDialogInfoView},
        {1, "document-properties", QStyle::SP_FileIcon},
    };
    return Lookup(kImages, unsigned(index));
}

QIcon FrameCommandIcon(UINT commandId) { return Lookup(kCommandIcons, commandId); }

QString CommandPrompt(UINT commandId)
{
    const std::string& s = LoadString(int(commandId));
    // An empty entry has no prompt part, so the menu text stands in.
    if (s.empty())
        return MenuTextPlain(commandId);
    // When there is no newline, find returns npos and substr keeps the whole entry, so "Open a
    // project\nOpen" gives "Open a project" and "Open a project" alone gives the same.
    return FrameText(s.substr(0, s.find('\n')));
}

QString CommandToolTip(UINT commandId)
{
    const std::string& s = LoadString(int(commandId));
    const size_t nl = s.find('\n');
    // With the same entry the tool tip is "Open". An entry without a newline, empty or not, uses
    // the menu text, so unlike the prompt the entry itself is never reused.
    if (nl != std::string::npos)
        return FrameText(s.substr(nl + 1));
    return MenuTextPlain(commandId);
}

} // namespace kv
