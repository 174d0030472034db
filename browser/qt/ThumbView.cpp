// The Pictures view's window: the list, the page bar, set-up, layout, view
// modes, the selection notice and closing.
#include "browser/qt/ThumbView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include "browser/qt/StaticFrame.h"
#include "browser/qt/XHeaderCtrl.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"

namespace kv {

// Set by MakeRowCurrent from StatusText of the record of each row that becomes current.
std::string thePictureStatusText;

namespace {

// A pixel size, not a point size, so the bar's text keeps one height whatever the desktop font is
// and fits the 20-pixel counters inside the 24-pixel bar.
constexpr int kBarFontPx = 12;

// The page buttons' pictures: bars and triangles pointing the way they page,
// drawn at the device's pixel ratio so they stay sharp at any scale.
QIcon PageIcon(int which, bool enabled)
{
    QIcon icon;
    // One pixmap at 1x and one at 2x, so the icon has a sharp picture on both ordinary and
    // high-density screens.
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pm(QSize(16, 16) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = enabled ? QColor(32, 64, 128) : QColor(160, 160, 160);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // `which` is the m_pButtons index: 0 first, 1 previous, 2 next, 3 last. Only 0 and 3 get
        // the bar.
        const bool left = which <= 1;
        const bool bar = which == 0 || which == 3;
        // Each triangle is 5 wide and runs from y 3 to 13, with its point at x (left) or at x + 5
        // (right).
        auto triangle = [&](qreal x) {
            QPainterPath path;
            if (left) {
                path.moveTo(x + 5, 3);
                path.lineTo(x, 8);
                path.lineTo(x + 5, 13);
            } else {
                path.moveTo(x, 3);
                path.lineTo(x + 5, 8);
                path.lineTo(x, 13);
            }
            path.closeSubpath();
            p.drawPath(path);
        };
        if (bar) {
            // First: bar at x 3..5, then the triangle 6..11. Last: triangle 5..10, then the bar
            // 11..13.
            p.drawRect(QRectF(left ? 3 : 11, 3, 2, 10));
            triangle(left ? 6 : 5);
        } else {
            // A lone triangle spans 5.5..10.5, centred in the 16-pixel square.
            triangle(5.5);
        }
        p.end();
        // The grey ink gives the disabled look, so UpdatePageButtons swaps the whole icon when a
        // button's state changes.
        icon.addPixmap(pm, QIcon::Normal);
    }
    return icon;
}

QFont BarFont(const QWidget* w)
{
    QFont f = w->font();
    f.setPixelSize(kBarFontPx);
    return f;
}

} // namespace

// Builds the controls and the command map only. Page size, thumbnail size, columns and view mode
// come later from OnInitialUpdate.
CThumbView::CThumbView(QWidget* parent)
    : QWidget(parent), m_loader([this] {
          // Runs on the loader thread: only a post, never a wait.
          QMetaObject::invokeMethod(this, [this] { TakeLoadedThumbnails(); }, Qt::QueuedConnection);
      })
{
    setObjectName("CThumbView");
    // Makes the view a message window, so WndProc gets the commands that the page bar passes on.
    RegisterWidget(this, this);

    m_pList = new CXListCtrl(this, IDC_LIST);
    m_pList->setObjectName(QString::number(IDC_LIST));
    // Registers the list as a child window with id IDC_LIST.
    m_pList->Attach(IDC_LIST);

    m_pPageBar = new CStaticFrame(this, IDC_PAGEBAR);
    m_pPageBar->setObjectName(QString::number(IDC_PAGEBAR));
    // Once attached, the frame passes WM_COMMAND and WM_NOTIFY from its children on to the view's
    // window.
    m_pPageBar->Attach(IDC_PAGEBAR);
    m_pPageBar->setFont(BarFont(this));
    auto* bar = new QHBoxLayout(m_pPageBar);
    bar->setContentsMargins(4, 1, 4, 1);
    bar->setSpacing(2);

    // The numeric objectName lets the frame give each child the string with that id as its tool
    // tip.
    auto label = [&](int id, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), m_pPageBar);
        l->setObjectName(QString::number(id));
        l->setFont(BarFont(this));
        bar->addWidget(l);
    };
    auto separator = [&](int id) {
        auto* s = new QFrame(m_pPageBar);
        s->setObjectName(QString::number(id));
        s->setFrameShape(QFrame::VLine);
        s->setFrameShadow(QFrame::Sunken);
        bar->addSpacing(4);
        bar->addWidget(s);
        bar->addSpacing(4);
    };
    // Read-only and disabled, so only WritePageBar changes their text.
    auto counter = [&](int id, int width) {
        auto* e = new QLineEdit(m_pPageBar);
        e->setObjectName(QString::number(id));
        e->setReadOnly(true);
        e->setEnabled(false);
        e->setFont(BarFont(this));
        e->setFixedSize(width, kPageBarHeight - 4);
        e->setAlignment(Qt::AlignRight);
        bar->addWidget(e);
        return e;
    };
    // `index` picks the slot in m_pButtons and the icon drawn. A click runs OnPageButton with the
    // control id.
    auto button = [&](int index, int id, const char* caption) {
        auto* b = new QToolButton(m_pPageBar);
        b->setObjectName(QString::number(id));
        b->setText(QString::fromLatin1(caption));
        b->setAutoRaise(true);
        b->setIcon(PageIcon(index, true));
        b->setIconSize(QSize(16, 16));
        // 22 by 22 pixels, one less than the bar on each side.
        b->setFixedSize(kPageBarHeight - 2, kPageBarHeight - 2);
        connect(b, &QToolButton::clicked, this, [this, id] { OnPageButton(id); });
        bar->addWidget(b);
        m_pButtons[index] = b;
    };

    // The order of these calls is the left-to-right order of the bar: label, first, previous, page
    // edit, next, last, page count, separator, label, picture and checked counts, separator.
    label(1027, "Page");
    button(0, IDC_PAGE_FIRST, "FirstPic");
    button(1, IDC_PAGE_PREV, "SecondPic");
    m_pPageEdit = new QLineEdit(m_pPageBar);
    m_pPageEdit->setObjectName(QString::number(IDC_PAGE_EDIT));
    // Digits only, any number of them: Enter reads the first seven.
    m_pPageEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_pPageEdit));
    m_pPageEdit->setFont(BarFont(this));
    m_pPageEdit->setFixedSize(56, kPageBarHeight - 4);
    m_pPageEdit->setAlignment(Qt::AlignRight);
    connect(m_pPageEdit, &QLineEdit::returnPressed, this, [this] { OnPageEdit(); });
    bar->addWidget(m_pPageEdit);
    button(2, IDC_PAGE_NEXT, "ThirdPic");
    button(3, IDC_PAGE_LAST, "FourPic");
    m_pPageCountEdit = counter(IDC_PAGE_COUNT, 56);
    separator(1028);
    label(1026, "Picture");
    m_pPictureCountEdit = counter(IDC_PICTURE_COUNT, 64);
    m_pCheckedCountEdit = counter(IDC_CHECKED_COUNT, 64);
    separator(1029);
    // The view-mode commands ride on two hidden buttons of the page bar.
    for (int id : {int(ID_VIEW_THUMBNAILS), int(ID_VIEW_DETAIL)}) {
        auto* hidden = new QPushButton(m_pPageBar);
        hidden->setObjectName(QString::number(id));
        hidden->hide();
        connect(hidden, &QPushButton::clicked, this, [this, id] { SetViewMode(id == int(ID_VIEW_DETAIL)); });
    }
    // The stretch keeps the controls packed at the left when the bar is wide.
    bar->addStretch(1);
    m_pList->installEventFilter(this);
    setFocusProxy(m_pList);  // the view's focus goes on to the list

    // The command map.
    static constexpr UINT kSortCommands[13] = {
        ID_SORT_BY_RATING,      ID_SORT_BY_FILENAME, ID_SORT_BY_SIZE,      ID_SORT_BY_TYPE,
        ID_SORT_BY_CREATE_TIME, ID_SORT_BY_DOWNLOAD_TIME, ID_SORT_BY_NOTES, ID_SORT_BY_REFERRER,
        ID_SORT_BY_WIDTH,       ID_SORT_BY_HEIGHT,   ID_SORT_BY_AREA,      ID_SORT_BY_DEFINITION,
        ID_SORT_BY_LOCAL_FILENAME};
    // `kind` is the index in kSortCommands. Each menu item is checked only while m_nSortKind
    // equals its kind, so with the initial -1 none is checked.
    for (int kind = 0; kind < 13; ++kind) {
        OnCommandId(kSortCommands[kind], [this, kind] { OnSortCommand(kind); });
        OnUpdate(kSortCommands[kind], [this, kind](CmdUI& ui) { ui.SetCheck(m_nSortKind == kind ? 1 : 0); });
    }
    OnCommandId(ID_VIEW_THUMBNAILS, [this] { SetViewMode(false); });
    OnCommandId(ID_VIEW_DETAIL, [this] { SetViewMode(true); });
    OnUpdate(ID_VIEW_THUMBNAILS, [this](CmdUI& ui) { ui.SetCheck(m_nDetail == 0 ? 1 : 0); });
    OnUpdate(ID_VIEW_DETAIL, [this](CmdUI& ui) { ui.SetCheck(m_nDetail == 1 ? 1 : 0); });
    OnCommandId(ID_THUMB_INVERTCHECK, [this] { InvertChecks(); });
    OnCommandId(ID_THUMB_CHECKALL, [this] { CheckAllPictures(); });
    OnCommandId(ID_THUMB_CHECKNONE, [this] { UncheckAllPictures(); });
    OnCommandId(ID_THUMB_MOVECHECKED, [this] { MoveCheckedPictures(); });
    OnCommandId(ID_THUMB_DELETECHECKED, [this] { DeleteCheckedPictures(); });
    OnCommandId(ID_THUMB_COPYCHECKED, [this] { CopyCheckedPictures(); });
    OnCommandId(ID_THUMB_PROPERTIES, [this] { m_pList->ShowProperties(); });
    OnCommandId(ID_THUMB_RATECHECKED, [this] { RateCheckedPictures(); });
}

CThumbView::~CThumbView()
{
    // Nothing reaches a half-destroyed view, and the loader ends before the
    // thumbnails it was loading for go.
    UnregisterWidget(this);
    m_loader.Stop();
    // OnClose sets m_bClosed, so settings are written once even when the frame already closed the
    // view.
    if (!m_bClosed)
        OnClose();
}

void CThumbView::SetMainWindow(HWND mainWindow)
{
    m_hMainWindow = mainWindow;
    // The list needs the main window too.
    m_pList->SetMainWindow(mainWindow);
}

CPictureDatabase& CThumbView::Database() const
{
    // Without SetDatabase this reads the open project's database on every call.
    return m_pDatabase ? *m_pDatabase : theProject.GetPictureDatabase();
}

CPictureList& CThumbView::GetPictureList() { return Database().GetPictureList(); }

const ThumbViewKeys& CThumbView::Keys() const
{
    // Built once. A derived view overrides Keys to keep its own settings apart.
    static const ThumbViewKeys keys{"SORTCOLUMN", "SORTTYPE", "DETAIL",
                                    {"CHECK", "NAME", "SIZE", "TYPE", "CREAT", "DOWNLOAD", "NOTE"}};
    return keys;
}

void CThumbView::OnInitialUpdate()
{
    m_pList->SetDatabase(&Database());
    m_pList->SetPopupMenuId(PopupMenuId());
    m_pList->Init();

    // Capped at 500: an option of 1000 gives pages of 500.
    m_nPageSize = static_cast<int>(std::min<uint32_t>(theOptions.PicturesPerPage(), 500));
    m_nCellWidth = static_cast<int>(theOptions.thumbWidth);
    m_nCellHeight = static_cast<int>(theOptions.thumbHeight);
    m_pList->SetThumbSize(m_nCellWidth, m_nCellHeight);
    m_nCurrentPage = 0;
    // Set before the resizeEvent call below, which does nothing while this is 0.
    m_bLaidOut = 1;
    // Any task id of 0 or more marks the view as set up, and OnClose then stores its settings.
    m_nTaskId = 0;
    m_thumbs.clear();
    // One slot per row plus two; RowThumb checks its index against this size.
    m_thumbs.resize(static_cast<size_t>(m_nPageSize) + 2);

    const ThumbViewKeys& keys = Keys();
    m_nDetail = theSettings().GetInt("DEFAULT", keys.detail, 0) ? 1 : 0;
    // Columns are made once, inserted in report mode; the list goes to icon mode afterwards when
    // the saved mode is thumbnails. A second call adds no columns.
    if (!m_bColumnsMade) {
        m_pList->SetViewMode(CXListCtrl::LVS_REPORT);
        SetupColumns();
        if (m_nDetail == 0)
            m_pList->SetViewMode(CXListCtrl::LVS_ICON);
        m_bColumnsMade = 1;
    }
    UpdatePageButtons();
    // A resize with the same old and new size lays the list and bar out at the current size.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
    // The first page appears when the posted WM_SORT_CHANGED arrives.
    const int column = theSettings().GetInt("DEFAULT", keys.sortColumn, 5);
    const int type = theSettings().GetInt("DEFAULT", keys.sortType, 1);
    m_pList->GetHeaderCtrl()->SetSortArrow(column, type != 0);
}

void CThumbView::SetupColumns()
{
    struct Column {
        const char* text;
        int format;
        int width;               // as designed, for the font the program was drawn in
        const char* samples[2];  // the longest texts of the column's form ('0': any digit)
    };
    static constexpr Column kColumns[7] = {
        {" ", HDF_CENTER, 28, {}},
        {"Name", HDF_LEFT, 120, {}},
        {"Size", HDF_RIGHT, 60, {"000,000KB"}},
        {"Type", HDF_CENTER, 60, {"JPG", "PCD"}},
        {"Created", HDF_CENTER, 95, {"0000-00-00 00:00"}},
        {"Downloaded", HDF_CENTER, 95, {"0000-00-00 00:00"}},
        {"Notes", HDF_LEFT, 280, {}}};
    const ThumbViewKeys& keys = Keys();
    for (int i = 0; i < 7; ++i) {
        const Column& column = kColumns[i];
        const QString text = QString::fromLatin1(column.text);
        // The default fits the header and the samples in the desktop's font;
        // the check column holds its box and rating, which do not scale.
        int width = column.width;
        // Column 0 keeps its 28 pixels. The others grow to fit the header text and samples, as
        // measured by the list.
        if (i > 0) {
            QStringList samples;
            for (const char* sample : column.samples)
                if (sample)
                    samples << QString::fromLatin1(sample);
            width = std::max(width, m_pList->ColumnWidthFor(text, samples));
        }
        // A stored width is the user's, unless it is the designed width that
        // closing the view writes back when nobody resized the column.
        const int stored = theSettings().GetInt("COLUMN", keys.columns[i], column.width);
        // For Size (designed 60, measured say 70): stored 60 gives 70, stored 150 gives 150.
        if (stored != column.width)
            width = stored;
        // Only the check column gets a header image.
        m_pList->InsertColumn(i, text, width, column.format, i == 0 ? 0 : CXHeaderCtrl::kNoImage);
    }
}

void CThumbView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Skipped until OnInitialUpdate has run.
    if (!m_bLaidOut || !m_pList || !m_pPageBar)
        return;
    const int cx = width();
    const int cy = height();
    // The list takes all but the bottom 24 pixels. The max keeps its height at 0 when the view is
    // shorter than the bar.
    m_pList->setGeometry(0, 0, cx, std::max(0, cy - kPageBarHeight));
    m_pPageBar->setGeometry(0, cy - kPageBarHeight, cx, kPageBarHeight);
}

bool CThumbView::eventFilter(QObject* watched, QEvent* event)
{
    // The list lost the focus to the page bar: the page edit takes it with
    // its text selected.
    if (watched == m_pList && event->type() == QEvent::FocusOut) {
        QWidget* now = QApplication::focusWidget();
        if (now && now != m_pPageEdit && m_pPageBar->isAncestorOf(now)) {
            m_pPageEdit->setFocus();
            m_pPageEdit->selectAll();
        }
    }
    // Never eats the event; the list still handles its focus loss.
    return QWidget::eventFilter(watched, event);
}

void CThumbView::SetViewMode(bool detail)
{
    // Asking for the current mode does nothing.
    if ((m_nDetail != 0) == detail)
        return;
    // Painting is held off during the switch, then the viewport is repainted once.
    m_pList->setUpdatesEnabled(false);
    m_nDetail = detail ? 1 : 0;
    m_pList->SetViewMode(detail ? CXListCtrl::LVS_REPORT : CXListCtrl::LVS_ICON);
    m_pList->setUpdatesEnabled(true);
    m_pList->viewport()->update();
}

void CThumbView::UpdatePageButtons()
{
    // Page 1 of 3: first and previous off, next and last on. Page 0 of 0: all four off.
    const bool atEnd = m_nCurrentPage >= m_nPageCount;
    const bool atStart = m_nCurrentPage <= 1;
    const bool enabled[4] = {!atStart, !atStart, !atEnd, !atEnd};
    for (int i = 0; i < 4; ++i) {
        // Only a button whose state changes gets a new icon.
        if (m_pButtons[i]->isEnabled() != enabled[i]) {
            m_pButtons[i]->setEnabled(enabled[i]);
            m_pButtons[i]->setIcon(PageIcon(i, enabled[i]));
        }
    }
}

void CThumbView::WritePageBar()
{
    m_pPageEdit->setText(QString::number(m_nCurrentPage));
    m_pPageCountEdit->setText(QString::number(m_nPageCount));
    m_pPictureCountEdit->setText(QString::number(m_nPictureCount));
    m_pCheckedCountEdit->setText(QString::number(m_nCheckedCount));
}

void CThumbView::OnPageButton(int id)
{
    switch (id) {
    case IDC_PAGE_FIRST:
        // Each guard stops a reload of the page already shown. For example, next on page 3 of 3
        // returns, since 4 > 3.
        if (m_nCurrentPage == 1)
            return;
        ShowPage(PAGE_FIRST);
        break;
    case IDC_PAGE_PREV:
        if (m_nCurrentPage < 2)
            return;
        ShowPage(PAGE_PREV);
        break;
    case IDC_PAGE_NEXT:
        if (m_nCurrentPage + 1 > m_nPageCount)
            return;
        ShowPage(PAGE_NEXT);
        break;
    case IDC_PAGE_LAST:
        if (m_nCurrentPage == m_nPageCount)
            return;
        ShowPage(PAGE_LAST);
        break;
    default: return;
    }
    // The page shown was counted afresh, and pictures a run stored meanwhile
    // may have added pages: the whole bar is written, never a page beyond an
    // older count.
    WritePageBar();
}

void CThumbView::OnPageEdit()
{
    // Only the first 7 characters count.
    const QString text = m_pPageEdit->text().left(7);
    bool ok = false;
    int page = text.trimmed().toInt(&ok);
    // An empty edit reads as 0, which the clamp below turns into 1.
    if (!ok)
        page = 0;
    // "12" with 5 pages gives 5. With no pages, min gives 0 and max gives 1.
    page = std::max(1, std::min(page, m_nPageCount));
    m_nCurrentPage = page;
    ShowPage(PAGE_N, page);
    // A jump always starts at the page's first row.
    SelectRow(0);
    WritePageBar();
}

void CThumbView::SendPictureSelected(const CThumbBmp* thumb)
{
    // Sent, not posted: the main window handles it before this returns. The thumbnail may be null
    // when the row has no slot.
    if (m_hMainWindow)
        SendMessage(m_hMainWindow, WM_PICTURE_SELECTED, PtrToWParam(static_cast<QWidget*>(this)),
                    PtrToLParam(thumb));
}

void CThumbView::OnItemChanged(int row)
{
    // Ignored while the page is being filled, for no row and for the row already current, so one
    // row is announced only once.
    if (m_bFilling || row < 0 || row == m_nCurrentRow)
        return;
    if (const PictureRecord* r = m_pList->GetRecord(row))
        MakeRowCurrent(row, *r);
}

void CThumbView::MakeRowCurrent(int row, const PictureRecord& r)
{
    m_strCurrentPath = r.Path();
    m_nCurrentMediaType = r.mediaType;
    m_nCurrentId = r.pictureId;
    thePictureStatusText = StatusText(r);
    SendPictureSelected(RowThumb(row));
    // The row is recorded only after the main window has been told.
    m_nCurrentRow = row;
}

void CThumbView::SelectRow(int row)
{
    const int old = m_pList->GetSelectedRow();
    // Clears the old selection only when another row is picked. Row -1 just clears it.
    if (old >= 0 && old != row)
        m_pList->SelectRow(old, false);
    if (row >= 0)
        m_pList->SelectRow(row, true);
}

int CThumbView::FindRowOf(int32_t pictureId) const
{
    // A linear search of the page; -1 when the picture is not on it.
    for (int i = 0; i < m_pList->GetRowCount(); ++i)
        if (const PictureRecord* r = m_pList->GetRecord(i); r && r->pictureId == pictureId)
            return i;
    return -1;
}

const CThumbBmp* CThumbView::RowThumb(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_thumbs.size() ? m_thumbs[row].get() : nullptr;
}

void CThumbView::OnClose()
{
    // The loader stops before the rows and thumbnails it fills go.
    m_loader.Stop();
    m_bClosed = true;
    if (m_pList->GetRowCount() > 0) {
        m_pList->DeleteAllRows();
        m_nRowsOnPage = 0;
    }
    if (m_nTaskId < 0)
        return;  // never set up: nothing of this view's is worth storing
    const ThumbViewKeys& keys = Keys();
    bool ascending = true;
    const int column = m_pList->GetHeaderCtrl()->GetSortState(ascending);
    // The value stored under the sort-column key is m_nSortKind.
    theSettings().WriteInt("DEFAULT", keys.sortColumn, m_nSortKind);
    // With no sorted column in the header, ascending (1) is stored.
    theSettings().WriteInt("DEFAULT", keys.sortType, column >= 0 ? (ascending ? 1 : 0) : 1);
    theSettings().WriteInt("DEFAULT", keys.detail, m_nDetail);
    for (int i = 0; i < 7; ++i) {
        HDItem item;
        // Widths of the header items that exist. An untouched column writes back its designed
        // width, which SetupColumns then reads as unset.
        if (m_pList->GetHeaderCtrl()->GetItem(i, item))
            theSettings().WriteInt("COLUMN", keys.columns[i], item.width);
    }
}

} // namespace kv
