#pragma once
// The Queue view: the links the run still has to fetch, in queue order
// (row 0 is fetched next), with their URL and note. It keeps no copy of the
// queue: rows are read from the link base when painted, and the row count
// follows the link base's notices (posted WM_COMMAND 32851 and 32853 refresh
// the count and repaint, 32852 grows it at the tail) and its direct calls.
//
// Which links are selected is kept in the links themselves (their selected
// flag), so a selected link stays selected as links ahead of it are taken,
// and removal takes exactly the links the user selected.
//
// Rows all have one height and are painted from their position alone, so a
// change of the count costs the same with ten links as with a million, and a
// paint costs what the visible rows cost.
//
// The frame creates the view as a tab and hands it to the link base with
// AttachToLinkBase(); the view detaches itself when it goes.
#include <QAbstractScrollArea>

#include <cstdint>

#include "engine/IQueueView.h"
#include "platform/messages/MessageTarget.h"

class CLinkBase;
class QAbstractItemModel;
class QHeaderView;

namespace kv {

class QueueModel;

class CQueueView : public QAbstractScrollArea, public IQueueView, public MessageTarget {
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

    // Geometry of the rows in viewport coordinates.
    int RowHeight() const { return m_nRowHeight; }
    // The row at a viewport y, or -1 below the last row.
    int32_t RowAt(int y) const;
    int RowViewportPosition(int32_t row) const;
    int32_t CurrentRow() const { return m_nCurrent; }
    void ScrollTo(int32_t row);

    QAbstractItemModel* model() const;
    QHeaderView* horizontalHeader() const { return m_header; }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void Init();
    void SetCount(int32_t count);
    void UpdateScrollBars();
    void UpdateHeaderGeometry();
    int VisibleRows() const;
    // Selects `row` as a click with these modifiers does.
    void ClickRow(int32_t row, Qt::KeyboardModifiers modifiers);
    void MoveCurrent(int32_t row, Qt::KeyboardModifiers modifiers);

    CLinkBase& m_base;
    QueueModel* m_model = nullptr;
    QHeaderView* m_header = nullptr;
    HWND m_hWnd = nullptr;
    bool m_bAttached = false;
    int m_nRowHeight = 18;
    int32_t m_nAnchor = -1;   // the row a Shift range starts from
    int32_t m_nCurrent = -1;  // the keyboard's row
};

} // namespace kv
