#pragma once
// The picture list of the picture views: one page of pictures as thumbnail
// cells (icon view) or two-line detail rows (report view) under a two-row
// header, each row with a check box and a 1-5 rating, the referrer URL as a
// link, a tooltip with the picture's information text and the popup menu.
//
// Rows are painted, never widgets: only the visible rows cost anything. The
// list keeps a copy of each row's picture record, but it changes pictures
// only through the database's field updates (state, rating) and then updates
// the changed field of its copy, so an older copy can never undo another
// change. While the project is read-only, checks, ratings and the header
// check do nothing.
//
// Messages (all sent): to the view (the list's parent window)
// WM_PICTURE_CHECKED/UNCHECKED (0, 0), WM_CHECK_RANGE/WM_UNCHECK_RANGE
// (anchor id, clicked id), WM_RATE_RANGE (rating char, picture id),
// WM_COMMAND 1068/1069/1070/1076 (page buttons) and WM_NOTIFY LVN_ITEMCHANGED
// when the selected row changes; to the main window WM_OPEN_FULLSCREEN and
// WM_COMMAND 32844 (delete).
#include <QAbstractScrollArea>
#include <QImage>
#include <QStaticText>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/PictureRecord.h"
#include "platform/messages/MessageTarget.h"

class CPictureDatabase;
class CThumbBmp;
class QMenu;

namespace kv {

class CXHeaderCtrl;

// The anchors of Shift ranges, shared by every picture list and read by the
// views while they handle the range messages: the picture last checked, last
// unchecked and last rated from the keyboard (-1 none), and that rating's key
// ('6' none).
extern int32_t theCheckAnchor;
extern int32_t theUncheckAnchor;
extern int32_t theRateAnchor;
extern char theRateAnchorKey;

// The data of a row (its first cell; the other cells keep the defaults).
struct XListItemData {
    int enabled = 1;
    std::string link;  // the referrer URL, at most 255 bytes
    std::string info;  // the tooltip text, at most 511 bytes
    int linkWidth = 0;
    int linkHeight = 0;
    char rating = 0;   // '1'..'5', anything else none
    QColor textColor;  // invalid: COLOR_WINDOWTEXT
    QColor bkColor;    // invalid: COLOR_WINDOW
    QColor linkColor;
    QColor linkBkColor;
    int checkState = -1;  // -1 no check box, 0 unchecked, 1 checked
    int userValue = 0;
    const CThumbBmp* thumb = nullptr;  // owned by the view
    int32_t pictureId = 0;
};

// LVN_ITEMCHANGED as this list sends it (lParam points at it).
struct NMXLISTVIEW {
    HWND hwndFrom;
    UINT_PTR idFrom;
    int code;
    int iItem;  // the newly selected row, or -1
};

class CXListCtrl : public QAbstractScrollArea, public MessageTarget {
    Q_OBJECT
public:
    enum ViewMode { LVS_ICON = 0, LVS_REPORT = 1 };
    static constexpr int LVN_ITEMCHANGED = -101;
    static constexpr int kMaxLink = 255;
    static constexpr int kMaxInfo = 511;
    // Page commands of the view (WM_COMMAND to the parent).
    static constexpr UINT IDC_PAGE_PREV = 1068, IDC_PAGE_NEXT = 1069, IDC_PAGE_LAST = 1070,
                          IDC_PAGE_FIRST = 1076;

    explicit CXListCtrl(QWidget* parent = nullptr, int ctrlId = 1066);
    ~CXListCtrl() override;

    // --- set-up by the view ---------------------------------------------------
    // Registers the list as a window below the view's (its parent window).
    HWND Attach(int ctrlId = 1066);
    HWND GetSafeHwnd() const;
    void SetMainWindow(HWND mainWindow) { mainWindow_ = mainWindow; }
    void SetDatabase(CPictureDatabase* db) { db_ = db; }
    void Init();  // resets the anchors and the tooltip row
    void SetViewMode(ViewMode mode);
    ViewMode GetViewMode() const { return mode_; }
    void SetThumbSize(int width, int height);
    void SetPopupMenuId(int id) { menuId_ = id; }  // 356 Pictures, 358 Search
    int GetPopupMenuId() const { return menuId_; }
    // Gives the popup menu of an id: the main window's, which updates its
    // items (checks, enabled state) through the window's command routing
    // when it opens and sends their commands to that window. Without one the
    // list makes a plain copy of the menu (CreatePopupMenu).
    void SetContextMenuProvider(std::function<QMenu*(int id)> provider) { menuProvider_ = std::move(provider); }
    // Drawn in cells whose row has no thumbnail (the "THUMB" placeholder).
    void SetPlaceholder(const QImage& image);
    // Columns: text, width, format (HDF_*); image 0/1 puts a check box in the
    // header item, 5 none.
    int InsertColumn(int index, const QString& text, int width, int format = 0, int image = 5);
    // The width a column needs to show its header text and each sample cell
    // text whole, in the fonts of the header and the rows.
    int ColumnWidthFor(const QString& headerText, const QStringList& samples) const;
    // The font of the cell texts.
    const QFont& TextFont() const { return textFont_; }
    // Cell texts stand this far from either edge of their cell.
    static constexpr int kCellPadding = 4;
    int GetColumnCount() const;
    CXHeaderCtrl* GetHeaderCtrl() const { return header_; }

    // --- rows -------------------------------------------------------------------
    // Fills the list with one page: per record a row with its rating, its
    // referrer as the link and its check state; `fillRow` then sets the
    // row's texts and information.
    void FillPage(const std::vector<PictureRecord>& page,
                  const std::function<void(int row, const PictureRecord&)>& fillRow = {});
    int InsertPicture(int row, const std::string& ratingText, const std::string& linkText,
                      const PictureRecord& record);
    int InsertRow(int row, const QColor& textColor, const QColor& bkColor, const QColor& linkColor,
                  const QColor& linkBkColor, const std::string& ratingText, const std::string& linkText);
    bool DeleteRow(int row);
    void DeleteAllRows();
    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    XListItemData* GetRowData(int row);
    int SetRowUserData(int row, int value);
    // The tooltip text, cut to 511 bytes (never inside a UTF-8 sequence).
    int SetRowInfo(int row, const std::string& info);
    const PictureRecord* GetRecord(int row) const;
    int GetCheck(int row, int column) const;
    int SetCheck(int row, int column, int state);
    int CountChecked(int column) const;
    int GetHeaderCheck(int column) const;
    int SetHeaderCheck(int column, int state);
    int SetCellText(int row, int column, const QString& text);
    QString GetCellText(int row, int column) const;
    void SetRowThumbnail(int row, const CThumbBmp* thumb);
    void RedrawCell(int row, int column);
    QRect GetCellRect(int row, int column) const;  // viewport coordinates
    int GetSelectedRow() const { return selected_; }
    int SelectRow(int row, bool select);
    const PictureRecord* GetCurrentPicture() const { return GetRecord(selected_); }
    void EnsureVisible(int row);
    // The row under a viewport point, or -1.
    int HitTestRow(const QPoint& pos) const;

    // --- picture operations on the first selected row (1 done, 0 not) ------------
    int ToggleCheckSelected(bool shift);
    int RateSelected(char key, bool shift);
    int CopySelectedTo();
    int MoveSelectedTo();
    int DeleteSelected();
    // Opens the properties dialog through the handler the view installs
    // (true on OK); the row then shows the stored rating and notes.
    void SetPropertiesHandler(std::function<bool(const PictureRecord&)> handler) { properties_ = std::move(handler); }
    int ShowProperties();
    // Re-reads a row's record from the database (after the view or a dialog
    // changed it) and shows its rating and notes.
    bool RefreshRecord(int row);

    // Opens an http or https address with the desktop's browser; anything
    // else is refused (it comes from crawled pages).
    static bool OpenUrl(const std::string& url);
    // The popup menu `id` (356 or 358) with its command ids.
    static QMenu* CreatePopupMenu(int id, QWidget* parent);
    // The row background of a media type.
    static QColor MediaBackground(int mediaType);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Geometry, for the view and for tests.
    int RowHeight() const;
    QRect IconRect(int row) const;   // icon view
    QRect LabelRect(int row) const;  // icon view
    QRect LinkRect(int row) const;   // report view: the clickable part of the link
    QRect CheckRect(int row) const;  // where a click checks

signals:
    void currentRowChanged(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct Row {
        XListItemData data;
        std::vector<QString> texts;     // one per column
        std::vector<int8_t> checks;     // check states of columns 1 and up, when set
        QImage thumbImage;              // the thumbnail as drawn, made at first paint
        const CThumbBmp* thumbFrom = nullptr;
        QStaticText caption;            // column 1 as the thumbnail cell shows it
        int captionWidth = -1;
    };

    void UpdateGeometries();
    int ColumnsPerLine() const;
    QSize SlotSize() const;
    int ContentHeight() const;
    int ColumnAt(int x) const;  // report view, viewport x
    bool HasData(int row) const;
    void CheckClicked(int row, int column, bool shift);
    bool WriteState(int row, uint8_t state);
    bool WriteRating(int row, char rating);
    void SyncHeaderCheck(int column);
    void SetRowCheck0(int row, int state);
    void OnColumnClick(int column);
    LRESULT SendToParent(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT SendToMain(UINT message, WPARAM wParam, LPARAM lParam);
    void SetSelected(int row);
    void MoveSelection(int key);
    bool RemovePictureRow(int row);
    std::string StartFolder(const PictureRecord& r) const;
    // The save dialog of Copy and Move. A file chosen that exists is
    // replaced only when the user answers Yes to the overwrite question
    // (`replace` is then set); No goes back to the dialog. "" when cancelled.
    std::string AskTargetPath(const PictureRecord& r, bool& replace);
    void PaintReportRow(QPainter& p, int row, const QRect& rowRect);
    void PaintThumbCell(QPainter& p, int row);
    void PaintCheckBox(QPainter& p, const QRect& cell, const QColor& fill, bool checked, bool disabled);
    const QImage& ThumbImage(Row& row);
    QPixmap CellFrame(const QSize& size, const QColor& brush) const;
    struct CachedFrame {
        QSize size;
        QColor brush;
        qreal dpr;
        QPixmap pixmap;
    };
    mutable std::vector<CachedFrame> frames_;
    static int DigitKey(const QKeyEvent* event);

    CXHeaderCtrl* header_ = nullptr;
    std::vector<Row> rows_;
    std::vector<PictureRecord> page_;  // row i's record is page_[i]
    ViewMode mode_ = LVS_REPORT;
    QSize thumbSize_{100, 90};
    QImage placeholder_;
    QFont listFont_, textFont_, linkFont_;
    int menuId_ = 356;
    int selected_ = -1;
    int checked0_ = 0;  // rows whose first cell is checked
    HWND mainWindow_ = nullptr;
    CPictureDatabase* db_ = nullptr;
    std::function<bool(const PictureRecord&)> properties_;
    std::function<QMenu*(int id)> menuProvider_;
};

} // namespace kv
