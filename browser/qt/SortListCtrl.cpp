/*
 * Wraps a table view around SortListModel and a CSortHeaderCtrl. It turns the byte texts that
 * callers pass into shown strings and forwards row edits to the model, quietly while redraw is
 * off. A header click toggles the sort state, updates the arrow, builds one key per row and
 * reorders the model by a stable index sort. Column widths come from SetColumns, can be widened by
 * FitColumn, and pass to and from the settings as the header's column state. A stored state
 * applies only once SetColumns has made the same number of columns.
 */
#include "browser/qt/SortListCtrl.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QItemSelectionModel>
#include <QStyle>

#include <algorithm>
#include <charconv>

#include "browser/qt/SortHeaderCtrl.h"
#include "browser/qt/SortListCompare.h"
#include "browser/qt/SortListModel.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/TextFit.h"

namespace kv {
namespace {

constexpr std::string_view kSection = "ListCtrls";

QString ShownText(std::string_view bytes)
{
    // Captions and cell texts both pass through here, so bytes that are not valid UTF-8 are
    // converted as Windows-1252 instead of being decoded as UTF-8.
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const std::string shown = Windows1252ToUtf8(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

} // namespace

CSortListCtrl::CSortListCtrl(int ctrlId, QWidget* parent) : QTableView(parent), m_nCtrlId(ctrlId)
{
    // The decimal id also serves as the object name; it is the same string the column state uses
    // as its settings value name.
    setObjectName(QString::number(ctrlId));
    m_model = new SortListModel(this);
    m_header = new CSortHeaderCtrl(this);
    setHorizontalHeader(m_header);
    setModel(m_model);
    // With no stretched last section and interactive resizing, each width stays exactly as it was
    // set, stored or fitted.
    m_header->setStretchLastSection(false);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // The view's own sorting stays off; OnColumnClick sorts by the rules in SortListCompare.h
    // instead.
    setSortingEnabled(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_header, &QHeaderView::sectionClicked, this, &CSortListCtrl::OnColumnClick);
}

CSortListCtrl::~CSortListCtrl() = default;

int CSortListCtrl::SetColumns(std::string_view columns)
{
    while (!columns.empty()) {
        // For example, "Name,120;Size,60" gives Name 120 wide, then Size 60 wide. A trailing ';'
        // simply ends the loop.
        const size_t end = std::min(columns.find(';'), columns.size());
        const std::string_view entry = columns.substr(0, end);
        const size_t comma = entry.find(',');
        if (comma == std::string_view::npos)
            break;
        int width = 0;
        const std::string_view digits = entry.substr(comma + 1);
        // Digits that fail to parse leave the width at 0, and negative widths are raised to 0.
        std::from_chars(digits.data(), digits.data() + digits.size(), width);
        const int column = m_model->ColumnCount();
        m_model->AddColumn(ShownText(entry.substr(0, comma)));
        // The model must gain exactly one column; otherwise 0 is returned and the earlier columns
        // stay.
        if (m_model->ColumnCount() != column + 1)
            return 0;
        m_header->resizeSection(column, std::max(width, 0));
        m_designedWidths.push_back(std::max(width, 0));
        // Skips the entry and its ';'. The last entry has no ';', so the view ends up empty.
        columns.remove_prefix(std::min(end + 1, columns.size()));
    }
    return 1;
}

int CSortListCtrl::GetColumnCount() const { return m_model->ColumnCount(); }

int CSortListCtrl::CellWidthFor(const QString& text) const
{
    // The item view keeps the focus frame's margin and a pixel on either side
    // of a cell's text, and the grid line takes a pixel of the cell.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return TextWidth(fontMetrics(), text) + 2 * margin + 1;
}

void CSortListCtrl::FitColumn(int column, const QStringList& samples)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    // Starting from the current width means the column only ever grows.
    int width = std::max(m_header->sectionSize(column),
                         m_header->WidthFor(m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    for (const QString& sample : samples)
        width = std::max(width, CellWidthFor(sample));
    m_header->resizeSection(column, width);
}

int CSortListCtrl::AddItem(const std::vector<std::string>& texts)
{
    SortListModel::Row row;
    row.texts.reserve(texts.size());
    for (const std::string& text : texts)
        row.texts.push_back(ShownText(text));
    // With updates off, the row is added without model signals, and SetRedraw resets the view
    // later.
    return m_model->AppendRow(std::move(row), !updatesEnabled());
}

bool CSortListCtrl::DeleteItem(int row)
{
    if (!m_model->RowAt(row))
        return false;
    m_model->RemoveRows({row}, !updatesEnabled());
    return true;
}

void CSortListCtrl::DeleteItems(std::vector<int> rows)
{
    // RemoveRows needs distinct, existing rows in ascending order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::erase_if(rows, [this](int row) { return !m_model->RowAt(row); });
    m_model->RemoveRows(rows, !updatesEnabled());
}

void CSortListCtrl::DeleteAllItems() { m_model->Clear(!updatesEnabled()); }

int CSortListCtrl::GetItemCount() const { return static_cast<int>(m_model->Rows().size()); }

QString CSortListCtrl::GetItemText(int row, int column) const
{
    const SortListModel::Row* r = m_model->RowAt(row);
    if (!r || column < 0 || static_cast<size_t>(column) >= r->texts.size())
        return {};
    return r->texts[static_cast<size_t>(column)];
}

int64_t CSortListCtrl::GetItemUserData(int row) const
{
    const SortListModel::Row* r = m_model->RowAt(row);
    return r ? r->userData : 0;
}

bool CSortListCtrl::SetItemUserData(int row, int64_t value)
{
    SortListModel::Row* r = m_model->RowAt(row);
    if (!r)
        return false;
    r->userData = value;
    return true;
}

std::vector<int> CSortListCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    // Selection ranges can overlap, so the rows are sorted and repeats are dropped below.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CSortListCtrl::SetRedraw(bool on)
{
    if (on == updatesEnabled())
        return;
    if (!on) {
        // Views must not read rows the model changes behind their back.
        m_model->Refresh();
        setUpdatesEnabled(false);
        return;
    }
    // Updates go back on before the reset, so the view rereads every row, including those changed
    // while it was off.
    setUpdatesEnabled(true);
    m_model->Refresh();
}

void CSortListCtrl::OnColumnClick(int column)
{
    // For example, clicking column 2 while it sorts ascending gives descending, and clicking
    // column 3 then gives ascending.
    const bool ascending = column != m_nSortColumn || !m_bSortAscending;
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    m_header->SetSortArrow(column, ascending);
    Sort(column, ascending);
}

void CSortListCtrl::Sort(int column, bool ascending)
{
    const std::vector<SortListModel::Row>& rows = m_model->Rows();
    const auto count = static_cast<int32_t>(rows.size());
    // An unknown column or fewer than two rows leaves the rows untouched, although the arrow is
    // already set.
    if (column < 0 || column >= m_model->ColumnCount() || count < 2)
        return;
    const auto column_ = static_cast<size_t>(column);

    // Everything the comparison needs is read once per row.
    std::vector<SortListKey> keys;
    keys.reserve(rows.size());
    bool anyText = false;
    bool anyDate = false;
    for (const SortListModel::Row& row : rows) {
        // Date fields are skipped on this pass because they matter only when some text is a date.
        keys.push_back(SortListKey::FromText(row.texts[column_], false));
        anyText = anyText || (!keys.back().digitsOnly && !keys.back().isDate);
        anyDate = anyDate || keys.back().isDate;
    }
    if (anyDate) {
        // Any text may stand as b against a date.
        for (size_t i = 0; i < rows.size(); ++i)
            keys[i] = SortListKey::FromText(rows[i].texts[column_], true);
    }
    // The locale's collation; the C locale compares code points, which needs
    // no keys. Equal texts share one key.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    // In the C locale, texts compare by QString::compare, so no collation keys are built.
    const bool plain = collator.locale().language() == QLocale::C;
    std::vector<int32_t> keyOf;
    std::vector<QCollatorSortKey> textKeys;
    if (anyText && !plain) {
        // Each distinct text gets one sort key, and keyOf maps each row to the index of its key.
        QHash<QString, int32_t> known;
        keyOf.reserve(rows.size());
        for (const SortListModel::Row& row : rows) {
            const QString& text = row.texts[column_];
            auto it = known.find(text);
            if (it == known.end()) {
                it = known.insert(text, static_cast<int32_t>(textKeys.size()));
                textKeys.push_back(collator.sortKey(text));
            }
            keyOf.push_back(it.value());
        }
    }
    auto compare = [&](int32_t a, int32_t b) {
        const auto ia = static_cast<size_t>(a), ib = static_cast<size_t>(b);
        // This runs only when a is plain text, which makes anyText true, so the keys exist
        // whenever they are read.
        return CompareSortListKeys(keys[ia], keys[ib], [&] {
            if (plain)
                return QString::compare(rows[ia].texts[column_], rows[ib].texts[column_], Qt::CaseSensitive);
            return textKeys[static_cast<size_t>(keyOf[ia])].compare(textKeys[static_cast<size_t>(keyOf[ib])]);
        });
    };
    // Descending swaps the two texts.
    const std::vector<int32_t> order = SortIndices(count, [&](int32_t a, int32_t b) {
        // SortIndices is stable, so rows the comparison finds equal keep their current order in
        // either direction.
        return ascending ? compare(a, b) < 0 : compare(b, a) < 0;
    });
    // Moves the rows and keeps the selection on them.
    m_model->Reorder(order);
}

void CSortListCtrl::LoadColumnState()
{
    std::vector<uint8_t> state;
    if (!theSettings().GetBinary(kSection, std::to_string(m_nCtrlId), state))
        return;
    // A width as designed was written back by a list nobody resized: the
    // width fitted to the font stays.
    std::vector<int> fitted(static_cast<size_t>(GetColumnCount()));
    // The current widths are kept so they can be put back wherever the stored width equals the
    // designed one.
    for (int i = 0; i < GetColumnCount(); ++i)
        fitted[static_cast<size_t>(i)] = m_header->sectionSize(i);
    if (!m_header->LoadColumnState(state))
        return;
    for (int i = 0; i < GetColumnCount() && static_cast<size_t>(i) < m_designedWidths.size(); ++i)
        if (m_header->sectionSize(i) == m_designedWidths[static_cast<size_t>(i)])
            m_header->resizeSection(i, fitted[static_cast<size_t>(i)]);
}

void CSortListCtrl::SaveColumnState() const
{
    // Only the widths are written; the sort column and direction are not stored.
    theSettings().WriteBinary(kSection, std::to_string(m_nCtrlId), m_header->SaveColumnState());
}

} // namespace kv
