// The Pictures view's pages: showing a page, the texts of a row, placeholders
// and the loaded thumbnails.
#include <QApplication>
#include <QLineEdit>

#include <cstdio>
#include <ctime>
#include <map>

#include "browser/qt/ThumbView.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "core/ProjectReadOnly.h"
#include "core/Thumbnail.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace kv {
namespace {

// Picture text reaches the list through DisplayUtf8, for the name and notes columns.
QString Show(std::string_view s) { return QString::fromStdString(DisplayUtf8(std::string(s))); }

// The wait cursor for the length of a scope, unless the view is quiet.
class WaitCursor {
public:
    // Because the destructor restores the cursor, every early return of ShowPage restores it too;
    // a quiet view shows no cursor at all.
    explicit WaitCursor(bool show) : m_shown(show)
    {
        if (m_shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_shown)
            QApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown;
};

} // namespace

// --- texts --------------------------------------------------------------------------

std::string CThumbView::MediaTypeName(int mediaType)
{
    static constexpr const char* kNames[14] = {"",    "ASF", "AVI", "BMP", "GIF", "JPG", "MOV",
                                               "MPG", "PCX", "PNG", "RM",  "TIF", "PSD", "PCD"};
    return mediaType >= 1 && mediaType <= 13 ? kNames[mediaType] : "";
}

int CThumbView::PlaceholderId(int mediaType)
{
    // These are the placeholder resource ids for types 1 to 11; any other type gives 0, which
    // SetPlaceholder takes as no placeholder.
    static constexpr int kIds[12] = {0, 338, 345, 346, 347, 349, 348, 350, 351, 352, 353, 354};
    return mediaType >= 1 && mediaType <= 11 ? kIds[mediaType] : 0;
}

std::string CThumbView::FormatSize(int32_t bytes)
{
    // Sizes round up to kilobytes, adding one even on exact multiples: 1500 bytes give 2KB,
    // 2000000 give 1953 + 1 = 1,954KB, and zero or negative sizes give 0KB.
    const long kb = bytes > 0 ? static_cast<long>(bytes) / 1024 + 1 : 0;
    std::string digits = std::to_string(kb);
    // Commas go in from the right every three digits: 1234567 becomes 1234,567 and then 1,234,567.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits + "KB";
}

std::string CThumbView::FormatTime(int64_t time)
{
    // A file time of -1 (no Last-Modified) shows as the second before 1970 in
    // local time, as the C library gives it.
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm local{};
    // A time the C library cannot convert gives an empty text, and so does a result too long for
    // the buffer, where strftime returns 0.
    if (localtime_r(&t, &local) == nullptr)
        return std::string();
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, n);
}

std::string CThumbView::InfoText(const PictureRecord& r, bool blanks)
{
    // With blanks, the Save As, Referrer URL and Notes values follow a space after their labels;
    // the whole text is cut to the list's info field size.
    const char* gap = blanks ? " " : "";
    char props[64];
    std::snprintf(props, sizeof props, "%dx%dx%db %dDPI", r.width, r.height, int(r.colorDepth), r.resolution);
    std::string info = "Filename:" + std::string(r.sourceName.view());
    info += "\r\nSave As:" + std::string(gap) + r.localName;
    info += "\r\nReferrer URL:" + std::string(gap) + r.referrer;
    info += "\r\nNotes:" + std::string(gap) + std::string(r.notes.view());
    info += "\r\nSize:" + FormatSize(r.fileSize);
    info += "\r\nFile Date:" + FormatTime(r.fileTime);
    info += "\r\nDownload:" + FormatTime(r.downloadTime);
    info += "\r\nProperties:" + std::string(props);
    return std::string(CutToFieldSize(info, CXListCtrl::kMaxInfo));
}

std::string CThumbView::StatusText(const PictureRecord& r)
{
    char props[64];
    std::snprintf(props, sizeof props, " %dx%dx%db %dDPI ", r.width, r.height, int(r.colorDepth), r.resolution);
    return std::string(r.sourceName.view()) + props + FormatTime(r.downloadTime) + " " + std::string(r.notes.view());
}

int CThumbView::PagesOf(int pictures) const
{
    // The count rounds up, and a page size below 1 is taken as 1: 41 pictures at 20 a page give 40
    // / 20 + 1 = 3 pages, and 0 pictures give one page when the page size is above 1.
    const int size = std::max(1, m_nPageSize);
    return (pictures - 1) / size + 1;  // signed: no pictures still make one page
}

// --- placeholders -------------------------------------------------------------------

void CThumbView::SetPlaceholder(int mediaType, CThumbBmp& thumb)
{
    const int id = PlaceholderId(mediaType);
    if (id == 0)
        return;
    // Made once per id and box: every row of a page shares the same few.
    static std::map<std::tuple<int, int, int>, CThumbBmp> made;
    // The key also holds the thumbnail box, so a new cell size makes new placeholders. A resource
    // that fails leaves the thumb as it was and caches nothing, so the next call tries again.
    const auto key = std::make_tuple(id, m_nCellWidth - 10, m_nCellHeight - 10);
    auto it = made.find(key);
    if (it == made.end()) {
        CThumbnail maker;
        maker.m_nBoxWidth = m_nCellWidth - 10;
        maker.m_nBoxHeight = m_nCellHeight - 10;
        const CThumbBmp* p = maker.MakeFromResource(id);
        if (p == nullptr || !p->m_image.IsValid())
            return;
        it = made.emplace(key, *p).first;
    }
    thumb.m_image.Copy(it->second.m_image);
}

// --- the page -----------------------------------------------------------------------

int CThumbView::ShowPage(int mode, int page)
{
    WaitCursor wait(!m_bQuiet);
    // The loader ends before anything it loads for changes; it waits for
    // nothing of this thread, so a plain join is enough.
    m_loader.Stop();

    CPictureList& list = GetPictureList();
    // PAGE_CLEAR keeps the counts as they are; every other mode recounts the task's pictures and
    // pages.
    if (mode != PAGE_CLEAR) {
        // Counted with no picture stored meanwhile, so the count covers
        // exactly the pictures up to the last id.
        Database().ReadHeld([&](int32_t lastId) {
            list.SetTaskFilter(m_nTaskId);
            m_nPictureCount = list.ShownCount();
            m_nCheckedCount = list.CheckedCount();
            m_nCountedId = lastId;
        });
        m_nPageCount = PagesOf(m_nPictureCount);
    }

    int next = m_nCurrentPage;
    bool unchanged = false;
    // PAGE_NEXT past the last page, PAGE_PREV before the first and PAGE_N beyond the page count
    // leave everything as it is and return 0. PAGE_CLEAR stays on the last page number but shows
    // no rows.
    switch (mode) {
    case PAGE_NEXT:
        unchanged = m_nCurrentPage >= m_nPageCount;
        next = m_nCurrentPage + 1;
        break;
    case PAGE_PREV:
        unchanged = m_nCurrentPage <= 1;
        next = m_nCurrentPage - 1;
        break;
    case PAGE_FIRST:
        if (m_nPageCount > 0)
            next = 1;
        break;
    case PAGE_LAST:
        if (m_nPageCount > 0)
            next = m_nPageCount;
        break;
    case PAGE_N:
        unchanged = page > m_nPageCount;
        next = page;
        break;
    case PAGE_CLEAR: next = m_nPageCount; break;
    default: return 0;
    }
    if (unchanged)
        return 0;
    m_nCurrentPage = next;

    m_pList->setUpdatesEnabled(false);
    // m_bFilling is up while rows are deleted and while they are filled below; SyncCurrentPicture
    // raises the same flag around its own selection notice.
    m_bFilling = 1;
    if (m_pList->GetRowCount() > 0)
        m_pList->DeleteAllRows();
    m_bFilling = 0;

    std::vector<PictureRecord> records;
    if (mode != PAGE_CLEAR) {
        list.LoadPage(m_nTaskId, m_nPageSize, m_nCurrentPage);
        records = list.GetPage();
    }
    m_nRowsOnPage = 0;
    m_nCurrentRow = -1;
    m_pList->SetThumbSize(m_nCellWidth, m_nCellHeight);

    m_thumbs.clear();
    m_thumbs.resize(static_cast<size_t>(m_nPageSize) + 2);

    if (mode == PAGE_CLEAR || records.empty()) {
        m_pList->setUpdatesEnabled(true);
        UpdatePageButtons();
        return 1;
    }

    m_bFilling = 1;
    // Each row starts with a placeholder. The list gets a pointer to the thumbnail, which stays
    // owned by its slot in m_thumbs.
    m_pList->FillPage(records, [this](int row, const PictureRecord& r) {
        if (static_cast<size_t>(row) >= m_thumbs.size())
            m_thumbs.resize(static_cast<size_t>(row) + 2);
        auto thumb = std::make_unique<CThumbBmp>();
        SetPlaceholder(r.mediaType, *thumb);
        thumb->m_strSecondName = std::string(r.sourceName.view());
        thumb->m_strFileName = r.localName;
        SetRowTexts(row, r, false);
        m_pList->SetRowThumbnail(row, thumb.get());
        m_thumbs[static_cast<size_t>(row)] = std::move(thumb);
        ++m_nRowsOnPage;
    });
    m_bFilling = 0;
    // Paging by button selects the first row, or the last row when going to the last page. PAGE_N
    // leaves the selection to the caller, as OnGotoPicture does.
    if (mode == PAGE_LAST)
        SelectRow(m_nRowsOnPage - 1);
    else if (mode == PAGE_NEXT || mode == PAGE_PREV || mode == PAGE_FIRST)
        SelectRow(0);
    m_pList->setUpdatesEnabled(true);

    CThumbLoader::Settings settings;
    settings.boxWidth = m_nCellWidth - 10;
    settings.boxHeight = m_nCellHeight - 10;
    settings.saveThumb = theOptions.saveThumb != 0;
    // The loader gets the page's records and makes their thumbnails in the cell box less 10
    // pixels. If it fails to start, a message is shown and the placeholders stay.
    if (!m_loader.Start(Database(), std::move(records), settings))
        theCoreUi().ShowMessage(LoadString(60071));
    UpdatePageButtons();
    return 1;
}

void CThumbView::TakeLoadedThumbnails()
{
    // Results are matched by picture id, not by row, since rows may have moved or gone while the
    // thumbnails were loading; each one found is copied into its row's thumb and the cell is
    // redrawn.
    for (ThumbResult& result : m_loader.TakeResults()) {
        const int row = FindRowOf(result.pictureId);
        CThumbBmp* thumb = row >= 0 ? m_thumbs[static_cast<size_t>(row)].get() : nullptr;
        if (thumb == nullptr)
            continue;  // the row went while its thumbnail was loading
        thumb->Copy(*result.thumb);
        m_pList->RedrawCell(row, -1);
    }
}

void CThumbView::SetRowTexts(int row, const PictureRecord& r, bool infoBlanks)
{
    m_pList->SetCellText(row, 1, Show(r.sourceName.view()));
    m_pList->SetCellText(row, 2, QString::fromStdString(FormatSize(r.fileSize)));
    m_pList->SetCellText(row, 3, QString::fromStdString(MediaTypeName(r.mediaType)));
    m_pList->SetCellText(row, 4, QString::fromStdString(FormatTime(r.fileTime)));
    m_pList->SetCellText(row, 5, QString::fromStdString(FormatTime(r.downloadTime)));
    m_pList->SetCellText(row, 6, Show(r.notes.view()));
    m_pList->SetRowInfo(row, InfoText(r, infoBlanks));
}

void CThumbView::AddPictureItem(const PictureRecord& r, const CThumbBmp* given, int removedRow)
{
    // The new picture takes the slot just after the rows now on the page.
    const size_t k = static_cast<size_t>(std::max(0, m_nRowsOnPage));
    if (m_thumbs.size() < k + 2)
        m_thumbs.resize(k + 2);
    // Only a call with no given thumbnail and a removed row closes the gap; new pictures pass -1
    // and skip this step.
    if (given == nullptr && removedRow >= 0 && static_cast<size_t>(removedRow) < m_thumbs.size()) {
        // The thumbnails after the removed row move up one.
        m_thumbs.erase(m_thumbs.begin() + removedRow);
        m_thumbs.push_back(nullptr);
    }
    if (!m_thumbs[k])
        m_thumbs[k] = std::make_unique<CThumbBmp>();
    CThumbBmp& thumb = *m_thumbs[k];
    thumb.m_strSecondName = std::string(r.sourceName.view());
    thumb.m_strFileName = r.localName;
    bool loadLater = false;
    // The thumbnail comes from the one given, else from the database, else the placeholder is
    // shown and the loader makes it later.
    if (given != nullptr && given->m_image.IsValid()) {
        thumb.Copy(*given);
    } else if (auto stored = Database().LoadThumbnail(r); stored && stored->m_image.IsValid()) {
        thumb.Copy(*stored);
    } else {
        // Made on the loader thread; the placeholder stands in meanwhile.
        SetPlaceholder(r.mediaType, thumb);
        loadLater = true;
    }

    const int row = m_pList->InsertPicture(static_cast<int>(k), std::string(1, r.rating), r.referrer, r);
    if (row < 0)
        return;
    m_pList->SetCheck(row, 0, r.state == PICSTATE_CHECKED ? 1 : 0);
    SetRowTexts(row, r, true);
    m_pList->SetRowThumbnail(row, &thumb);
    m_pList->RedrawCell(row, -1);
    // The picture is queued only after its row exists, so TakeLoadedThumbnails can find the row by
    // id.
    if (loadLater)
        m_loader.Add(r);
}

} // namespace kv
