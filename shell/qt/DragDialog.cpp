/*
 * A frameless drop target that turns dragged links into New Task requests for the main frame. On
 * each drag event, FormatsOf copies the known formats out of the drop's data, EnterAction and
 * OverAction pick the action shown, and OnDrop stores the link and posts ID_TASK_NEW to the frame.
 * It then posts kWmCheckDropTaken to itself, and WndProc uses it to release a link the command
 * never took. The global g_droppedUrl is the state shared with the new-task side: while it holds a
 * link, later drops are refused. Closes not started by DestroyWindow are refused and routed
 * through OnClose instead.
 */
#include "shell/qt/DragDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWindow>

#include "platform/messages/CommandTarget.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "res/CommandIds.h"

namespace kv {
namespace {

// The formats read from a drop, each under its plain name and the name Qt
// gives a Windows clipboard format.
constexpr const char* kFormats[] = {"UniformResourceLocator", "FileGroupDescriptor", "text/x-moz-url",
                                    "_NETSCAPE_URL", "text/uri-list"};

// Linux link drags usually allow only copy or link: where the wanted action
// is not offered, the source's proposal stands in for it.
void AcceptAs(QDropEvent* e, Qt::DropAction wanted)
{
    // Ignoring the event is what shows the no-drop cursor when the drop carries no readable link.
    if (wanted == Qt::IgnoreAction) {
        e->ignore();
        return;
    }
    // Example: when a source offers Copy|Link and Move is wanted, the AND is zero, so the source's
    // proposed action, such as Copy, is accepted instead.
    e->setDropAction(e->possibleActions() & wanted ? wanted : e->proposedAction());
    e->accept();
}

} // namespace

CDragDialog::CDragDialog(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("dlg386"));
    setWindowTitle(QStringLiteral("Drop Box"));
    setAcceptDrops(true);
    setFixedSize(32, 34);
    setFocusPolicy(Qt::StrongFocus);
}

CDragDialog::~CDragDialog() { UnregisterWidget(this); }

bool CDragDialog::Create()
{
    // A second call keeps the handle already registered; false means registration produced no
    // handle.
    if (!hwnd_)
        hwnd_ = RegisterWidget(this, this, 0);
    return hwnd_ != nullptr;
}

void CDragDialog::SetMainFrame(QWidget* frame, CommandTarget* route)
{
    frame_ = frame;
    route_ = route;
}

void CDragDialog::DestroyWindow()
{
    // The flag lets closeEvent accept this one close instead of handing it to OnClose.
    destroying_ = true;
    close();
}

DropFormats CDragDialog::FormatsOf(const QMimeData* data)
{
    // Null data gives an empty list. Otherwise there is at most one entry per name, in kFormats
    // order, and the plain name is checked before the Windows-wrapped one.
    DropFormats formats;
    if (!data)
        return formats;
    for (const char* name : kFormats) {
        const QString plain = QString::fromLatin1(name);
        const QString windows = QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(plain);
        for (const QString& format : {plain, windows}) {
            if (!data->hasFormat(format))
                continue;
            const QByteArray bytes = data->data(format);
            // The entry keeps the plain name even when it was found under the Windows name; its
            // bytes are cut to kMaxFormatBytes.
            formats.emplace_back(name, std::string(bytes.constData(),
                                                   std::min<size_t>(bytes.size(), kMaxFormatBytes)));
            break;
        }
    }
    return formats;
}

Qt::DropAction CDragDialog::EnterAction(const DropFormats& formats, Qt::KeyboardModifiers keys)
{
    if (!ReadDroppedLink(formats))
        return Qt::IgnoreAction;
    return keys & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
}

Qt::DropAction CDragDialog::OverAction(const DropFormats& formats, Qt::KeyboardModifiers keys)
{
    // Entering with Ctrl shows copy, but any move over the box with Ctrl held shows no drop.
    if (!ReadDroppedLink(formats) || keys & Qt::ControlModifier)
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool CDragDialog::NewTaskAvailable() const
{
    // Without a frame, or a frame without a handle, there is nowhere to post ID_TASK_NEW. A null
    // route counts as enabled.
    if (!frame_ || !WidgetHandle(frame_))
        return false;
    return !route_ || UpdateCommandUI(*route_, ID_TASK_NEW).IsEnabled();
}

bool CDragDialog::OnDrop(const DropFormats& formats)
{
    if (!g_droppedUrl.empty())  // the last drop has not been taken yet
        return false;
    if (!NewTaskAvailable())
        return false;
    std::optional<DroppedLink> link = ReadDroppedLink(formats);
    if (!link)
        return false;
    // The link is stored before ID_TASK_NEW is posted, so the frame's handler finds it when the
    // command runs.
    StoreDroppedUrl(std::move(link->url), std::move(link->title));
    // A hidden frame, for example one in the tray, is not brought forward.
    if (frame_->isVisible()) {
        frame_->raise();
        frame_->activateWindow();
    }
    PostMessage(WidgetHandle(frame_), WM_COMMAND, ID_TASK_NEW, 0);
    // This is posted second, so it is queued behind the frame's command.
    PostMessage(hwnd_, kWmCheckDropTaken, 0, 0);
    return true;
}

LRESULT CDragDialog::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case kWmCheckDropTaken:
        // Handled after the frame's ID_TASK_NEW: a command that did not run
        // (disabled by then) must not keep the link and block later drops.
        if (!g_droppedUrl.empty() && !DroppedUrlTaken())
            ReleaseDroppedUrl();
        return 0;
    case WM_COMMAND:
        // IDOK and IDCANCEL (Enter, Escape) are swallowed.
        return 0;
    // Alt+F4 and other closes take the same path as closeEvent.
    case WM_CLOSE:
        OnClose();
        return 0;
    default:
        (void)wParam;
        return 0;
    }
}

void CDragDialog::dragEnterEvent(QDragEnterEvent* e)
{
    AcceptAs(e, EnterAction(FormatsOf(e->mimeData()), e->modifiers()));
}

void CDragDialog::dragMoveEvent(QDragMoveEvent* e)
{
    AcceptAs(e, OverAction(FormatsOf(e->mimeData()), e->modifiers()));
}

void CDragDialog::dropEvent(QDropEvent* e)
{
    // A refused drop is ignored; an accepted one is reported as a move, or as the source's
    // proposal where move is not offered.
    if (!OnDrop(FormatsOf(e->mimeData()))) {
        e->ignore();
        return;
    }
    AcceptAs(e, Qt::MoveAction);
}

// The box is dragged by its body. The window manager's move starts only
// once the pointer moves: the window manager takes the pointer for the
// move, and with it the second click of a double click.
void CDragDialog::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        pressedAt_ = e->globalPosition().toPoint();
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void CDragDialog::mouseMoveEvent(QMouseEvent* e)
{
    // Example: with a start distance of 10, pressing at (100,100) and moving to (104,107) gives
    // 4+7=11, so the system move starts.
    if (pressedAt_ && (e->buttons() & Qt::LeftButton) && windowHandle() &&
        (e->globalPosition().toPoint() - *pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
        // Clearing the point means the move starts only once per press.
        pressedAt_.reset();
        windowHandle()->startSystemMove();
        e->accept();
        return;
    }
    QWidget::mouseMoveEvent(e);
}

void CDragDialog::mouseReleaseEvent(QMouseEvent* e)
{
    // Releasing before the threshold cancels the pending move.
    pressedAt_.reset();
    QWidget::mouseReleaseEvent(e);
}

void CDragDialog::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && frame_)
        SendMessage(WidgetHandle(frame_), WM_COMMAND, ID_TRAY_SHOW_HIDE, 0);
    QWidget::mouseDoubleClickEvent(e);
}

void CDragDialog::contextMenuEvent(QContextMenuEvent* e)
{
    if (!menu_)
        return;
    // A menu opened from the keyboard appears 5 px inside the box's top-left corner.
    const QPoint at = e->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : e->globalPos();
    menu_->popup(at);
}

void CDragDialog::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        e->accept();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void CDragDialog::closeEvent(QCloseEvent* e)
{
    // The close comes from DestroyWindow, so the window really closes.
    if (destroying_) {
        e->accept();
        return;
    }
    // Any other close leaves the box open; OnClose may close the frame instead.
    e->ignore();
    OnClose();
}

void CDragDialog::OnClose()
{
    // An unset m_runActive counts as no run being active.
    if (m_runActive && m_runActive())
        return;
    if (frame_)
        PostMessage(WidgetHandle(frame_), WM_CLOSE, 0, 0);
}

void CDragDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    // A client edge around icon 128 (the program's icon).
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::StyledPanel;
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("emblem-downloads"),
                                style()->standardIcon(QStyle::SP_ArrowDown));
    // Example: at 32×34 the side is 32−6=26, and the icon is drawn at (3,4), centred with the
    // frame edge left around it.
    const int side = std::min(width(), height()) - 6;
    icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace kv
