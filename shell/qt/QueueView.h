#pragma once
// The Queue view: the links the run still has to fetch, in queue order
// (row 0 is fetched next), with their URL and note. It keeps no copy of the
// queue: rows are read from the link base when shown, and the row count
// follows the link base's notices (posted WM_COMMAND 32851 and 32853 refresh
// the count and repaint, 32852 grows it at the tail) and its direct calls.
//
// Which links are selected is kept in the links themselves (their selected
// flag), so a selected link stays selected as links ahead of it are taken,
// and removal takes exactly the links the user selected.
//
// The frame creates the view as a tab and hands it to the link base with
// AttachToLinkBase(); the view detaches itself when it goes.
#include <QTableView>

#include <cstdint>

#include "engine/IQueueView.h"
#include "platform/messages/MessageTarget.h"

class CLinkBase;

namespace kv {

class QueueModel;

class CQueueView : public QTableView, public IQueueView, public MessageTarget {
    Q_OBJECT
public:
    static constexpr int kUrlWidth = 420;
    static constexpr int kNoteWidth = 150;
    static constexpr int kLinkMenu = 428;

    explicit CQueueView(QWidget* parent = nullptr);
    // A view over another link base (tests).
    CQueueView(CLinkBase& base, QWidget* parent);
    ~CQueueView() override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // Makes this view the link base's Queue view (notices and direct calls).
    void AttachToLinkBase();

    // IQueueView, and the tail growth of ID_QUEUE_PUSH_BACK.
    void ResetItemCount() override;
    void RefreshItemCount() override;
    void GrowItemCount();
    int32_t GetItemCount() const;

    // The commands of the context menu.
    void OnCopyUrl();
    void OnRemoveSelected();
    void OnProperties();
    // Shows the link at the row in the link information dialog (nothing when
    // the row is past the queue's end).
    void ShowLinkDetails(int32_t row);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Init();
    // Selects `row` as a click with these modifiers does.
    void ClickRow(int32_t row, Qt::KeyboardModifiers modifiers);
    void MoveCurrent(int32_t row, Qt::KeyboardModifiers modifiers);

    CLinkBase& m_base;
    QueueModel* m_model = nullptr;
    HWND m_hWnd = nullptr;
    bool m_bAttached = false;
    int32_t m_nAnchor = -1;  // the row a Shift range starts from
};

} // namespace kv
