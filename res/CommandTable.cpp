/*
 * Holds the program's command, key, toolbar and menu tables as constant arrays and serves them as
 * spans. Commands, Accelerators and ToolbarButtons return their arrays whole. FindCommand searches
 * kCommands by id, which requires that table to be in ascending id order. Menu maps a menu id to
 * one of the MenuItem arrays, and MenuIds lists the ids it accepts. Menus are flat sequences in
 * which P opens a popup and kEnd closes it, built from C, P, kSep, kEnd and four macros for
 * repeated groups.
 */
#include "res/CommandTable.h"

#include <algorithm>
#include <iterator>

#include "res/CommandIds.h"

namespace kv {
namespace {

using H = CommandHandler;
using R = UpdateRule;

// One row per command: its id, its name as text, the label, a key string, the handler group H and
// the update rule R. In the label, "&" goes before a letter and a tab goes before a key hint; the
// label is null when the row has none. FindCommand binary-searches these rows, so they must stay
// in ascending id order and a new row goes where its id falls; out of order, lookups miss rows
// that exist.
constexpr CommandInfo kCommands[] = {
    {ID_TIP_OF_THE_DAY, "ID_TIP_OF_THE_DAY", nullptr, nullptr, H::App, R::Always},
    {ID_FRAME_SET_TITLE, "ID_FRAME_SET_TITLE", nullptr, nullptr, H::Frame, R::Always},
    {ID_PANE_MARK_RUNNING, "ID_PANE_MARK_RUNNING", nullptr, nullptr, H::Frame, R::Always},
    {ID_TASK_PAUSE, "ID_TASK_PAUSE", "&Pause", nullptr, H::Frame, R::RunActive},
    {ID_TASK_ENABLE_ALL, "ID_TASK_ENABLE_ALL", "Enable &All Tasks", nullptr, H::Frame, R::TasksTabWritableOpen},
    {ID_TASK_DISABLE_ALL, "ID_TASK_DISABLE_ALL", "&Disable All Tasks", nullptr, H::Frame, R::TasksTabWritableOpen},
    {ID_VIEW_OPTIONS, "ID_VIEW_OPTIONS", "&Options", nullptr, H::Frame, R::NoRun},
    {ID_TASK_START, "ID_TASK_START", "&Start", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_TASK_RENAME, "ID_TASK_RENAME", "R&ename Task", "F2", H::Frame, R::TasksTabWritableOpen},
    {ID_TASK_ABORT, "ID_TASK_ABORT", "Ab&ort", nullptr, H::Frame, R::RunActive},
    {ID_TASK_NEW, "ID_TASK_NEW", "&New Task\tCtrl+T", "Ctrl+T", H::Frame, R::TasksTabWritableOpen},
    {ID_TASK_REMOVE, "ID_TASK_REMOVE", "&Remove Task", nullptr, H::Frame, R::TaskSelectedNoRunWritableOpen},
    {ID_PICTURE_SEARCH, "ID_PICTURE_SEARCH", "&Search Pictures", "F3", H::Frame, R::NoRunTasksTabOpen},
    {ID_PROFILE_NEW, "ID_PROFILE_NEW", "&New Profile", nullptr, H::Frame, R::ProfilesTab},
    {ID_PROFILE_REMOVE, "ID_PROFILE_REMOVE", "&Remove Profile", nullptr, H::Frame, R::ProfileSelectedNoRun},
    {ID_VIEW_PROJECT_WINDOW, "ID_VIEW_PROJECT_WINDOW", "&Project Window", nullptr, H::Frame, R::CheckProjectPane},
    {ID_VIEW_THUMBNAILS, "ID_VIEW_THUMBNAILS", "Th&umbnails", nullptr, H::View, R::ViewRule},
    {ID_VIEW_DETAIL, "ID_VIEW_DETAIL", "&Detail", nullptr, H::View, R::ViewRule},
    {ID_VIEW_PREVIEW_WINDOW, "ID_VIEW_PREVIEW_WINDOW", "Pre&view Window", nullptr, H::Frame, R::CheckPreviewPane},
    {ID_PROFILE_RENAME, "ID_PROFILE_RENAME", "R&ename Profile", nullptr, H::Frame, R::ProfilesTab},
    {ID_PICTURE_VIEW, "ID_PICTURE_VIEW", "&View\tEnter", nullptr, H::Frame, R::CurrentPicture},
    {ID_PICTURE_CHECK, "ID_PICTURE_CHECK", "Chec&k \tSpace", nullptr, H::Frame, R::CheckCurrentPicture},
    {ID_PICTURE_DELETE, "ID_PICTURE_DELETE", "Delete\tDel", nullptr, H::Frame, R::WritableCurrentNotAutoRun},
    {ID_PICTURE_COPY_TO, "ID_PICTURE_COPY_TO", "&Copy to...", nullptr, H::Frame, R::CurrentNotAutoRun},
    {ID_PICTURE_MOVE_TO, "ID_PICTURE_MOVE_TO", "&Move to...", nullptr, H::Frame, R::WritableCurrentNotAutoRun},
    {ID_PICTURE_SHELL_OPEN, "ID_PICTURE_SHELL_OPEN", "Shell &open", nullptr, H::Frame, R::CurrentPicture},
    {ID_PICTURE_SHELL_EDIT, "ID_PICTURE_SHELL_EDIT", "Shell &edit", nullptr, H::Frame, R::CurrentPicture},
    {ID_PICTURE_PROPERTIES, "ID_PICTURE_PROPERTIES", "&Properties", "Ctrl+P", H::Frame, R::CurrentPicture},
    {ID_FULLSCREEN_CLOSE, "ID_FULLSCREEN_CLOSE", "Close\tESC", nullptr, H::Frame, R::Always},
    {ID_QUEUE_PUSH_FRONT, "ID_QUEUE_PUSH_FRONT", nullptr, nullptr, H::Queue, R::Always},
    {ID_QUEUE_PUSH_BACK, "ID_QUEUE_PUSH_BACK", nullptr, nullptr, H::Queue, R::Always},
    {ID_QUEUE_POP_FRONT, "ID_QUEUE_POP_FRONT", nullptr, nullptr, H::Queue, R::Always},
    {ID_PICTURE_SHOW_IN_BROWSER, "ID_PICTURE_SHOW_IN_BROWSER", "Show in &browser", nullptr, H::Frame, R::Always},
    {ID_PICTURE_INVERT_CHECKED, "ID_PICTURE_INVERT_CHECKED", "In&vert checked\tCtrl+I", "Ctrl+I", H::Frame, R::NoRunWritableOpen},
    {ID_PICTURE_CHECK_ALL, "ID_PICTURE_CHECK_ALL", "Check &All\tCtrl+A", "Ctrl+A", H::Frame, R::NoRunWritableOpen},
    {ID_PICTURE_CHECK_NONE, "ID_PICTURE_CHECK_NONE", "Check &None\tAlt+A", "Alt+A", H::Frame, R::NoRunWritableOpen},
    {ID_PICTURE_MOVE_CHECKED, "ID_PICTURE_MOVE_CHECKED", "Move checked to...", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_PICTURE_DELETE_CHECKED, "ID_PICTURE_DELETE_CHECKED", "Delete checked\tCtrl+Del", "Ctrl+Del", H::Frame, R::NoRunWritableOpen},
    {ID_PICTURE_COPY_CHECKED, "ID_PICTURE_COPY_CHECKED", "Copy checked to...", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_SORT_BY_FILENAME, "ID_SORT_BY_FILENAME", "By File&name", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_TYPE, "ID_SORT_BY_TYPE", "By &Type", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_SIZE, "ID_SORT_BY_SIZE", "By Si&ze", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_CREATE_TIME, "ID_SORT_BY_CREATE_TIME", "By &Create time", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_DOWNLOAD_TIME, "ID_SORT_BY_DOWNLOAD_TIME", "By &Download time", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_NOTES, "ID_SORT_BY_NOTES", "By N&otes", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_REFERRER, "ID_SORT_BY_REFERRER", "By &Referrer", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_WIDTH, "ID_SORT_BY_WIDTH", "By &Width", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_HEIGHT, "ID_SORT_BY_HEIGHT", "By &Height", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_AREA, "ID_SORT_BY_AREA", "By Width*Height", nullptr, H::View, R::ViewRule},
    {ID_SORT_BY_DEFINITION, "ID_SORT_BY_DEFINITION", "By Definition", nullptr, H::View, R::ViewRule},
    {ID_WALLPAPER_CENTERED, "ID_WALLPAPER_CENTERED", "&Centered\tCtrl+W", "Ctrl+W", H::Frame, R::CurrentPicture},
    {ID_WALLPAPER_TILED, "ID_WALLPAPER_TILED", "Titled\tCtrl+Shift+W", "Ctrl+Shift+W", H::Frame, R::CurrentPicture},
    {ID_WALLPAPER_RESTORE, "ID_WALLPAPER_RESTORE", "&Restore\tAlt+W", "Alt+W", H::Frame, R::Always},
    {ID_DATABASE_REBUILD_THUMBNAILS, "ID_DATABASE_REBUILD_THUMBNAILS", "&Rebuild thumbnails", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_DATABASE_OPTIMIZE_THUMBNAILS, "ID_DATABASE_OPTIMIZE_THUMBNAILS", "&Optimize thumbnails", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_DATABASE_OPTIMIZE_PROJECT, "ID_DATABASE_OPTIMIZE_PROJECT", "Optimize &project data", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_PROJECT_SET_PASSWORD, "ID_PROJECT_SET_PASSWORD", "&Set Password", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_HELP_HOMEPAGE, "ID_HELP_HOMEPAGE", "Kestrovane &Homepage", nullptr, H::Frame, R::Always},
    {ID_HELP_SEARCH, "ID_HELP_SEARCH", "&Search...", nullptr, H::Frame, R::Always},
    {ID_HELP_SHOW_INDEX, "ID_HELP_SHOW_INDEX", "&Index...", nullptr, H::Frame, R::Always},
    {ID_PICTURE_SLIDE_SHOW, "ID_PICTURE_SLIDE_SHOW", "S&lide Show\tCtrl+L", "Ctrl+L", H::Frame, R::NoRunOpen},
    {ID_VIEW_DROP_BOX, "ID_VIEW_DROP_BOX", "D&rop Box", nullptr, H::Frame, R::CheckDropBox},
    {ID_TRAY_SHOW_HIDE, "ID_TRAY_SHOW_HIDE", "Show/&Hide Kestrovane", nullptr, H::Frame, R::Always},
    {ID_HELP_TUTORIAL, "ID_HELP_TUTORIAL", "Tutor On-Line", nullptr, H::Frame, R::Always},
    {ID_PROJECT_SCHEDULE, "ID_PROJECT_SCHEDULE", nullptr, nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_VIEW_AUTO_SELECT, "ID_VIEW_AUTO_SELECT", "Auto select new picture", nullptr, H::Frame, R::CheckAutoSelect},
    {ID_QUEUE_OPEN_BROWSER, "ID_QUEUE_OPEN_BROWSER", nullptr, "Ctrl+Q", H::None, R::NoHandler},
    {ID_QUEUE_REMOVE_SELECTED, "ID_QUEUE_REMOVE_SELECTED", "&Remove selected URLs", nullptr, H::Queue, R::Always},
    {ID_QUEUE_PROPERTIES, "ID_QUEUE_PROPERTIES", "Properties", nullptr, H::Queue, R::Always},
    {ID_QUEUE_COPY_URL, "ID_QUEUE_COPY_URL", "Copy URL to clipboard", nullptr, H::Queue, R::Always},
    {ID_TASK_KEYWORD_TEST, "ID_TASK_KEYWORD_TEST", "Keyword Test\tCtrl+K", "Ctrl+K", H::Frame, R::NoRun},
    {ID_FULLSCREEN_FLIP, "ID_FULLSCREEN_FLIP", "&Flip", nullptr, H::Frame, R::CurrentPictureLoaded},
    {ID_FULLSCREEN_MIRROR, "ID_FULLSCREEN_MIRROR", "M&irror", nullptr, H::Frame, R::CurrentPictureLoaded},
    {ID_FULLSCREEN_ROTATE_LEFT, "ID_FULLSCREEN_ROTATE_LEFT", "Rotate &Left", nullptr, H::Frame, R::CurrentPictureLoaded},
    {ID_FULLSCREEN_ROTATE_RIGHT, "ID_FULLSCREEN_ROTATE_RIGHT", "Rotate Righ&t", nullptr, H::Frame, R::CurrentPictureLoaded},
    {ID_PROJECT_PROPERTIES, "ID_PROJECT_PROPERTIES", "&Properties", nullptr, H::Frame, R::NoRunOpen},
    {ID_SORT_BY_LOCAL_FILENAME, "ID_SORT_BY_LOCAL_FILENAME", "By &Local Filename", nullptr, H::View, R::ViewRule},
    {ID_TASK_SORT_BY_NAME, "ID_TASK_SORT_BY_NAME", "By task name", nullptr, H::Frame, R::TaskSortRadio},
    {ID_TASK_SORT_BY_TIME, "ID_TASK_SORT_BY_TIME", "By create time", nullptr, H::Frame, R::TaskSortRadio},
    {ID_TASK_SORT_BY_URL, "ID_TASK_SORT_BY_URL", "By start URL", nullptr, H::Frame, R::TaskSortRadio},
    {ID_SORT_BY_RATING, "ID_SORT_BY_RATING", "By R&ating", nullptr, H::View, R::ViewRule},
    {ID_RATING_1, "ID_RATING_1", "Rating 1\t1", nullptr, H::Frame, R::CurrentPicture},
    {ID_RATING_2, "ID_RATING_2", "Rating 2\t2", nullptr, H::Frame, R::CurrentPicture},
    {ID_RATING_3, "ID_RATING_3", "Rating 3\t3", nullptr, H::Frame, R::CurrentPicture},
    {ID_RATING_4, "ID_RATING_4", "Rating 4\t4", nullptr, H::Frame, R::CurrentPicture},
    {ID_RATING_5, "ID_RATING_5", "Rating 5\t5", nullptr, H::Frame, R::CurrentPicture},
    {ID_RATING_CLEAR, "ID_RATING_CLEAR", "Clear Rating\t0", nullptr, H::Frame, R::CurrentPicture},
    {ID_PICTURE_RATE_CHECKED, "ID_PICTURE_RATE_CHECKED", "Rating checked", nullptr, H::Frame, R::NoRunWritableOpen},
    {ID_THUMB_INVERTCHECK, "ID_THUMB_INVERTCHECK", nullptr, nullptr, H::View, R::Always},
    {ID_THUMB_CHECKALL, "ID_THUMB_CHECKALL", nullptr, nullptr, H::View, R::Always},
    {ID_THUMB_CHECKNONE, "ID_THUMB_CHECKNONE", nullptr, nullptr, H::View, R::Always},
    {ID_THUMB_MOVECHECKED, "ID_THUMB_MOVECHECKED", nullptr, nullptr, H::View, R::Always},
    {ID_THUMB_DELETECHECKED, "ID_THUMB_DELETECHECKED", nullptr, nullptr, H::View, R::Always},
    {ID_THUMB_COPYCHECKED, "ID_THUMB_COPYCHECKED", nullptr, nullptr, H::View, R::Always},
    {ID_THUMB_PROPERTIES, "ID_THUMB_PROPERTIES", nullptr, nullptr, H::View, R::Always},
    {ID_THUMB_RATECHECKED, "ID_THUMB_RATECHECKED", nullptr, nullptr, H::View, R::Always},
    {ID_FILE_NEW, "ID_FILE_NEW", "&New Project\tCtrl+N", "Ctrl+N", H::Frame, R::NoRunTasksTab},
    {ID_FILE_OPEN, "ID_FILE_OPEN", "O&pen Project\tCtrl+O", "Ctrl+O", H::Frame, R::NoRunTasksTab},
    {ID_FILE_SAVE, "ID_FILE_SAVE", "Sa&ve Project\tCtrl+S", "Ctrl+S", H::Frame, R::WritableOpen},
    {ID_FILE_MRU_FILE1, "ID_FILE_MRU_FILE1", "Projects...", nullptr, H::Framework, R::Framework},
    {ID_APP_ABOUT, "ID_APP_ABOUT", "&About Kestrovane...", nullptr, H::App, R::Always},
    {ID_APP_EXIT, "ID_APP_EXIT", "E&xit", nullptr, H::Framework, R::Always},
    {ID_HELP_FINDER, "ID_HELP_FINDER", "&Contents\tF1", nullptr, H::Frame, R::Always},
    {ID_CONTEXT_HELP, "ID_CONTEXT_HELP", "&What's This\tShift+F1", "Shift+F1", H::Framework, R::Framework},
    {ID_HELP, "ID_HELP", nullptr, "F1", H::None, R::NoHandler},
    {ID_NEXT_PANE, "ID_NEXT_PANE", nullptr, "F6", H::Framework, R::Framework},
    {ID_PREV_PANE, "ID_PREV_PANE", nullptr, "Shift+F6", H::Framework, R::Framework},
    {ID_VIEW_TOOLBAR, "ID_VIEW_TOOLBAR", "&Toolbar", nullptr, H::Framework, R::CheckToolbar},
    {ID_VIEW_STATUS_BAR, "ID_VIEW_STATUS_BAR", "&Status Bar", nullptr, H::Framework, R::CheckStatusBar},
};

// Holds the same 21 key-to-command pairs as the key column of kCommands, so a key added in one
// table belongs in the other too. Text after a tab in a label is separate: "&View\tEnter" and the
// "Rating n\tn" rows have no key in either table. ID_QUEUE_OPEN_BROWSER and ID_HELP have keys here
// although their rows name H::None and R::NoHandler.
constexpr Accelerator kAccelerators[] = {
    {"Ctrl+T", ID_TASK_NEW},        {"Ctrl+A", ID_PICTURE_CHECK_ALL},   {"Alt+A", ID_PICTURE_CHECK_NONE},
    {"Shift+F1", ID_CONTEXT_HELP},  {"Ctrl+Del", ID_PICTURE_DELETE_CHECKED}, {"Ctrl+N", ID_FILE_NEW},
    {"Ctrl+O", ID_FILE_OPEN},       {"Ctrl+S", ID_FILE_SAVE},           {"F1", ID_HELP},
    {"Ctrl+I", ID_PICTURE_INVERT_CHECKED}, {"Ctrl+K", ID_TASK_KEYWORD_TEST}, {"F6", ID_NEXT_PANE},
    {"Shift+F6", ID_PREV_PANE},     {"Ctrl+P", ID_PICTURE_PROPERTIES},  {"Ctrl+Q", ID_QUEUE_OPEN_BROWSER},
    {"F2", ID_TASK_RENAME},         {"Ctrl+L", ID_PICTURE_SLIDE_SHOW},  {"Ctrl+W", ID_WALLPAPER_CENTERED},
    {"Alt+W", ID_WALLPAPER_RESTORE}, {"Ctrl+Shift+W", ID_WALLPAPER_TILED}, {"F3", ID_PICTURE_SEARCH},
};

// Each 0 falls between groups of ids, and every other entry has a row in kCommands.
constexpr uint32_t kToolbar[] = {
    ID_TASK_NEW, ID_TASK_REMOVE, 0, ID_TASK_START, ID_TASK_PAUSE, ID_TASK_ABORT, 0,
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_PICTURE_SEARCH, ID_VIEW_OPTIONS, 0,
    ID_PICTURE_DELETE, ID_PICTURE_COPY_TO, ID_PICTURE_MOVE_TO, ID_PICTURE_PROPERTIES, 0,
    ID_VIEW_THUMBNAILS, ID_VIEW_DETAIL, 0, ID_APP_ABOUT, ID_CONTEXT_HELP,
};

// Menu lines.
constexpr MenuItem C(uint32_t id, const char* text = nullptr) { return {MenuItem::Command, id, text}; }
// P opens a popup with the given title and id 0. C, above, names a command and may give a text of
// its own for that one menu line. For example, kMenu256 writes "&Rename Task" where the command
// row has "R&ename Task".
constexpr MenuItem P(const char* title) { return {MenuItem::PopupBegin, 0, title}; }
// kSep and kEnd carry neither id nor text. Each kEnd closes the nearest open P, and every P in the
// menus below is matched by exactly one later kEnd.
constexpr MenuItem kSep{MenuItem::Separator, 0, nullptr};
constexpr MenuItem kEnd{MenuItem::PopupEnd, 0, nullptr};

// A whole popup, opened and closed inside the macro, shared by the Task popup of kMenu128 and by
// kMenu256.
#define KV_TASK_SORT P("Sort Tasks"), C(ID_TASK_SORT_BY_NAME), C(ID_TASK_SORT_BY_TIME), C(ID_TASK_SORT_BY_URL), kEnd
// Bare lines with no P or kEnd of their own. Each user wraps them, as "Sort Pictures" does in
// kMenu128 and "Sort" does in kMenu356.
#define KV_PICTURE_SORTS                                                                                       \
    C(ID_SORT_BY_RATING), C(ID_SORT_BY_FILENAME), C(ID_SORT_BY_SIZE), C(ID_SORT_BY_TYPE),                      \
        C(ID_SORT_BY_CREATE_TIME), C(ID_SORT_BY_DOWNLOAD_TIME), C(ID_SORT_BY_NOTES), C(ID_SORT_BY_REFERRER),   \
        C(ID_SORT_BY_WIDTH), C(ID_SORT_BY_HEIGHT), C(ID_SORT_BY_AREA), C(ID_SORT_BY_DEFINITION),               \
        C(ID_SORT_BY_LOCAL_FILENAME)
// A complete popup used by kMenu356 and kMenu357; a separator sets the clear line apart from the
// five ratings.
#define KV_RATINGS                                                                                             \
    P("Set &Rating"), C(ID_RATING_1), C(ID_RATING_2), C(ID_RATING_3), C(ID_RATING_4), C(ID_RATING_5), kSep,    \
        C(ID_RATING_CLEAR), kEnd
// Its lines carry their own texts without key hints. kMenu128 instead writes its wallpaper popup
// inline under "Set &WallPaper" and passes no texts.
#define KV_WALLPAPER                                                                                           \
    P("&Wallpaper"), C(ID_WALLPAPER_CENTERED, "&Centered"), C(ID_WALLPAPER_TILED, "&Tiled"),                   \
        C(ID_WALLPAPER_RESTORE, "&Restore"), kEnd

// The only table with several top-level popups: Project (with a nested Database popup), Task,
// Profile, Picture, View and Help, in that order. Each is a P, followed by its lines and a closing
// kEnd.
constexpr MenuItem kMenu128[] = {
    P("&Project"), C(ID_FILE_NEW), C(ID_FILE_OPEN), C(ID_FILE_SAVE), kSep,
    P("&Database"), C(ID_DATABASE_REBUILD_THUMBNAILS), C(ID_DATABASE_OPTIMIZE_THUMBNAILS),
    C(ID_DATABASE_OPTIMIZE_PROJECT), kEnd, kSep, C(ID_PROJECT_SET_PASSWORD), kSep, C(ID_PROJECT_PROPERTIES), kSep,
    C(ID_FILE_MRU_FILE1), kSep, C(ID_APP_EXIT), kEnd,

    P("&Task"), C(ID_TASK_NEW), C(ID_TASK_REMOVE), C(ID_TASK_RENAME), kSep, C(ID_TASK_ENABLE_ALL),
    C(ID_TASK_DISABLE_ALL), kSep, KV_TASK_SORT, kSep, C(ID_TASK_START), C(ID_TASK_PAUSE), C(ID_TASK_ABORT), kSep,
    C(ID_TASK_KEYWORD_TEST), kEnd,

    P("Pro&file"), C(ID_PROFILE_NEW), C(ID_PROFILE_REMOVE), C(ID_PROFILE_RENAME), kEnd,

    P("Pi&cture"), C(ID_PICTURE_SEARCH), kSep, C(ID_PICTURE_DELETE), C(ID_PICTURE_COPY_TO), C(ID_PICTURE_MOVE_TO),
    kSep, C(ID_PICTURE_CHECK), C(ID_PICTURE_CHECK_NONE), C(ID_PICTURE_CHECK_ALL), C(ID_PICTURE_INVERT_CHECKED), kSep,
    C(ID_PICTURE_DELETE_CHECKED), C(ID_PICTURE_COPY_CHECKED), C(ID_PICTURE_MOVE_CHECKED), C(ID_PICTURE_RATE_CHECKED),
    kSep, P("Set &WallPaper"), C(ID_WALLPAPER_CENTERED), C(ID_WALLPAPER_TILED), C(ID_WALLPAPER_RESTORE), kEnd, kSep,
    C(ID_PICTURE_PROPERTIES), kSep, C(ID_PICTURE_SLIDE_SHOW), kEnd,

    P("&View"), C(ID_VIEW_TOOLBAR), C(ID_VIEW_STATUS_BAR), C(ID_VIEW_PROJECT_WINDOW), C(ID_VIEW_PREVIEW_WINDOW),
    C(ID_VIEW_DROP_BOX), kSep, C(ID_VIEW_THUMBNAILS), C(ID_VIEW_DETAIL), kSep, P("Sort Pictures"), KV_PICTURE_SORTS,
    kEnd, kSep, C(ID_VIEW_OPTIONS), C(ID_VIEW_AUTO_SELECT), kEnd,

    P("&Help"), C(ID_HELP_FINDER), C(ID_HELP_SEARCH), C(ID_HELP_SHOW_INDEX), C(ID_CONTEXT_HELP), C(ID_HELP_TUTORIAL),
    kSep, C(ID_HELP_HOMEPAGE), C(ID_APP_ABOUT), kEnd,
};

// One popup titled "Task" that holds a short list of task commands and the shared sort popup, with
// two lines relabelled.
constexpr MenuItem kMenu256[] = {
    P("Task"), C(ID_TASK_NEW, "&New Task\tCtrl+T"), C(ID_TASK_REMOVE), C(ID_TASK_RENAME, "&Rename Task"), kSep,
    KV_TASK_SORT, kEnd,
};

// One popup of the three profile commands, with the rename line relabelled "Re&name Profile".
constexpr MenuItem kMenu317[] = {
    P("Profile"), C(ID_PROFILE_NEW), C(ID_PROFILE_REMOVE), C(ID_PROFILE_RENAME, "Re&name Profile"), kEnd,
};

// One popup titled "Thumb" that nests the ratings popup, a sort list and the wallpaper popup.
constexpr MenuItem kMenu356[] = {
    P("Thumb"), C(ID_PICTURE_VIEW), C(ID_PICTURE_CHECK, "Chec&k\tSpace"), C(ID_PICTURE_DELETE), kSep, KV_RATINGS,
    kSep, C(ID_PICTURE_SLIDE_SHOW, "&Slide Show"), kSep, P("Sort"), KV_PICTURE_SORTS, kEnd, kSep,
    C(ID_PICTURE_COPY_TO, "&Copy to"), C(ID_PICTURE_MOVE_TO, "&Move to"), kSep, C(ID_PICTURE_SHELL_OPEN),
    C(ID_PICTURE_SHELL_EDIT), kSep, KV_WALLPAPER, kSep, C(ID_PICTURE_PROPERTIES), kEnd,
};

// One popup titled "Full". It has the commands of kMenu356 minus view and sort, plus
// ID_FULLSCREEN_CLOSE first and the flip, mirror and two rotate commands.
constexpr MenuItem kMenu357[] = {
    P("Full"), C(ID_FULLSCREEN_CLOSE), C(ID_PICTURE_CHECK, "Chec&k\tSPACE"), C(ID_PICTURE_DELETE, "&Delete\tDel"),
    kSep, KV_RATINGS, kSep, C(ID_PICTURE_SLIDE_SHOW, "&Slide Show"), kSep, C(ID_PICTURE_COPY_TO),
    C(ID_PICTURE_MOVE_TO), kSep, C(ID_PICTURE_SHELL_OPEN), C(ID_PICTURE_SHELL_EDIT), kSep, KV_WALLPAPER, kSep,
    C(ID_FULLSCREEN_FLIP), C(ID_FULLSCREEN_MIRROR), C(ID_FULLSCREEN_ROTATE_LEFT), C(ID_FULLSCREEN_ROTATE_RIGHT), kSep,
    C(ID_PICTURE_PROPERTIES), kEnd,
};

// Also titled "Thumb", like kMenu356, but without ratings, sorting, slide show or wallpaper, and
// with ID_PICTURE_SHOW_IN_BROWSER added.
constexpr MenuItem kMenu358[] = {
    P("Thumb"), C(ID_PICTURE_VIEW, "&View"), C(ID_PICTURE_CHECK, "&Select"),
    C(ID_PICTURE_DELETE, "Delete          Del"), C(ID_PICTURE_SHOW_IN_BROWSER), kSep,
    C(ID_PICTURE_COPY_TO, "&Copy to"), C(ID_PICTURE_MOVE_TO, "&Move to"), kSep, C(ID_PICTURE_SHELL_OPEN),
    C(ID_PICTURE_SHELL_EDIT), kSep, C(ID_PICTURE_PROPERTIES), kEnd,
};

// The popup titled "_TRAY_". Several lines are relabelled for it, such as ID_TASK_ABORT as
// "Abor&t" where the row has "Ab&ort".
constexpr MenuItem kMenu386[] = {
    P("_TRAY_"), C(ID_TRAY_SHOW_HIDE), C(ID_VIEW_DROP_BOX, "Show D&rop Box"), kSep, C(ID_FILE_NEW, "New Project"),
    C(ID_FILE_OPEN, "Open Project"), C(ID_PROJECT_PROPERTIES, "Project Properties"), kSep,
    C(ID_TASK_NEW, "&New Task"), kSep, C(ID_TASK_START), C(ID_TASK_PAUSE), C(ID_TASK_ABORT, "Abor&t"), kSep,
    C(ID_VIEW_OPTIONS), kSep, C(ID_APP_ABOUT), C(ID_APP_EXIT), kEnd,
};

// The popup titled "_Link", built only from H::Queue commands.
constexpr MenuItem kMenu428[] = {
    P("_Link"), C(ID_QUEUE_COPY_URL), kSep, C(ID_QUEUE_REMOVE_SELECTED), kSep, C(ID_QUEUE_PROPERTIES), kEnd,
};

#undef KV_TASK_SORT
#undef KV_PICTURE_SORTS
#undef KV_RATINGS
#undef KV_WALLPAPER

// Exactly the ids Menu() has cases for, in the same order; a new menu needs both an entry here and
// a case there.
constexpr int kMenuIds[] = {128, 256, 317, 356, 357, 358, 386, 428};

} // namespace

std::span<const CommandInfo> Commands() { return kCommands; }

const CommandInfo* FindCommand(uint32_t id)
{
    // lower_bound returns the first row whose id is not below the key. That row is the answer only
    // when its id equals the key, so an absent id, or one past the last row, gives nullptr. With
    // duplicate ids, the first of them is found.
    const auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), id,
                                     [](const CommandInfo& c, uint32_t key) { return c.id < key; });
    return it != std::end(kCommands) && it->id == id ? &*it : nullptr;
}

std::span<const Accelerator> Accelerators() { return kAccelerators; }

std::span<const MenuItem> Menu(int menuId)
{
    switch (menuId) {
    case 128: return kMenu128;
    case 256: return kMenu256;
    case 317: return kMenu317;
    case 356: return kMenu356;
    case 357: return kMenu357;
    case 358: return kMenu358;
    case 386: return kMenu386;
    case 428: return kMenu428;
    // Any id outside kMenuIds, including 0 or a negative id, gives an empty span.
    default: return {};
    }
}

std::span<const int> MenuIds() { return kMenuIds; }

// Returned as stored, zeros included.
std::span<const uint32_t> ToolbarButtons() { return kToolbar; }

} // namespace kv
