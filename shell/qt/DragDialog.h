#pragma once
// The Drop Box (386): a tiny frameless tool window that takes links dragged
// from a web browser or the desktop and asks the main frame for a new task.
//
// Use (application start-up and main frame):
//     auto* box = new CDragDialog();          // no parent: a top-level window
//     box->Create();                          // false: no Drop Box
//     box->move(left, top); box->show();      // DragWindow/Left, Top, Visible
//     box->SetMainFrame(frame, &frameRoute);  // the frame's window and command route
//     box->m_runActive = [] { return run is active; };
//     box->SetContextMenu(frame->ContextMenu(386));  // menu 386, commands to the frame
//     ... at the frame's close: box->DestroyWindow();
// A drop stores the link in g_droppedUrl / g_droppedTitle and posts
// ID_TASK_NEW to the frame (see shell/DroppedLink.h for the new-task side).
// It is refused while an earlier link waits, when the drop carries no usable
// URL, and when New Task is not available (its update rule says disabled, or
// there is no frame), so a drop never leaves a link nobody takes. Holding
// Ctrl shows that no drop is possible.
//
// The box is moved by dragging its body; a double click sends the frame
// ID_TRAY_SHOW_HIDE; Enter and Escape do nothing; closing it (Alt+F4) closes
// the program unless a run is active.
#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>

#include "platform/messages/MessageTarget.h"
#include "shell/DroppedLink.h"

class QMenu;
class QMimeData;

namespace kv {

class CommandTarget;

class CDragDialog : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 386 };
    // Posted to itself after ID_TASK_NEW: releases a link the command never took.
    static constexpr UINT kWmCheckDropTaken = WM_APP + 386;

    explicit CDragDialog(QWidget* parent = nullptr);
    ~CDragDialog() override;

    bool Create();
    HWND GetSafeHwnd() const { return hwnd_; }
    // The frame window that receives the commands, and the route whose update
    // rule says whether New Task is available (nullptr: it always is).
    void SetMainFrame(QWidget* frame, CommandTarget* route);
    void SetContextMenu(QMenu* menu) { menu_ = menu; }
    // Closes the window for good (the frame's close).
    void DestroyWindow();

    std::function<bool()> m_runActive;

    // The drop steps (tests call them with synthetic data).
    static DropFormats FormatsOf(const QMimeData* data);
    // The action shown while dragging: entering (Ctrl: copy, else move),
    // moving over (Ctrl: none, else move); Qt::IgnoreAction without a URL.
    static Qt::DropAction EnterAction(const DropFormats& formats, Qt::KeyboardModifiers keys);
    static Qt::DropAction OverAction(const DropFormats& formats, Qt::KeyboardModifiers keys);
    // Stores the link and posts ID_TASK_NEW; false when the drop is refused.
    bool OnDrop(const DropFormats& formats);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    bool NewTaskAvailable() const;
    void OnClose();

    HWND hwnd_ = nullptr;
    QWidget* frame_ = nullptr;
    CommandTarget* route_ = nullptr;
    QMenu* menu_ = nullptr;
    bool destroying_ = false;
    std::optional<QPoint> pressedAt_;  // where the left button went down, until the move starts
};

} // namespace kv
