#pragma once
// The Pictures view: the pictures of one task of the open project (or of all
// tasks) one page at a time in a picture list, with a page bar below it
// (first, previous, next, last, the page edit and the page, picture and
// checked counters).
//
// A page is shown at once with placeholders; a loader thread then finds the
// real thumbnails and hands them over as copies, which the view puts into its
// rows on its own thread (see ThumbLoader.h). Every page change and the
// destructor stop and join the loader without serving messages.
//
// The Search view derives from this class and shows the search results in
// the same way: it overrides the list the view pages through, the settings
// key names and the popup menu id, and may override the picture operations.
//
// New pictures of a run are stored by the run's workers; the view hears of
// them by one posted WM_PICTURE_DOWNLOADED at a time, takes every stored copy
// waiting and shows them at the end of the last page. Pictures stored before
// a page was loaded are counted by that load: the view remembers the last
// picture id its count covers. No lock is held across a task switch, so the
// run never waits for this thread.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/PictureOps.h"
#include "browser/ThumbLoader.h"
#include "core/NewPicture.h"
#include "core/PictureRecord.h"
#include "core/StoredPicture.h"
#include "core/ThumbBmp.h"
#include "platform/messages/CommandTarget.h"
#include "platform/messages/MessageTarget.h"

class CPictureDatabase;
class CPictureList;
class QLineEdit;
class QToolButton;

namespace kv {

class CStaticFrame;
class CXListCtrl;

// The settings value names of a picture view: section DEFAULT's sort column,
// sort direction and detail flag, and section COLUMN's seven column widths.
struct ThumbViewKeys {
    const char* sortColumn;
    const char* sortType;
    const char* detail;
    std::array<const char*, 7> columns;
};

// The status-bar text of the picture last selected in either picture view.
extern std::string thePictureStatusText;

class CThumbView : public QWidget, public MessageTarget, public CommandTarget {
    Q_OBJECT
public:
    // Control ids of the form.
    enum : int {
        IDC_LIST = 1066,
        IDC_PAGEBAR = 1071,
        IDC_PAGE_FIRST = 1076,
        IDC_PAGE_PREV = 1068,
        IDC_PAGE_NEXT = 1069,
        IDC_PAGE_LAST = 1070,
        IDC_PAGE_EDIT = 1017,
        IDC_PAGE_COUNT = 1073,
        IDC_PICTURE_COUNT = 1072,
        IDC_CHECKED_COUNT = 1074,
    };
    // ShowPage modes.
    enum PageMode : int { PAGE_NEXT = 0, PAGE_PREV = 1, PAGE_FIRST = 2, PAGE_LAST = 3, PAGE_N = 4, PAGE_CLEAR = 5 };
    static constexpr int kPageBarHeight = 24;

    explicit CThumbView(QWidget* parent = nullptr);
    ~CThumbView() override;

    // --- set-up -------------------------------------------------------------------
    // The window WM_PICTURE_SELECTED goes to (the main window).
    void SetMainWindow(HWND mainWindow);
    // The database pictures are stored and changed through; none: the open
    // project's.
    void SetDatabase(CPictureDatabase* db) { m_pDatabase = db; }
    CPictureDatabase& Database() const;
    // How the view takes the stored pictures waiting for it when a
    // WM_PICTURE_DOWNLOADED comes (the run keeps them until taken), oldest
    // first. Without one the message does nothing.
    using PictureSource = std::function<std::vector<StoredPicture>()>;
    void SetPictureSource(PictureSource source) { m_takePictures = std::move(source); }
    // The project's picture folder, below which files may be deleted and
    // moved away; empty: the open project's.
    void SetPictureFolder(std::string folder) { m_strPictureFolder = std::move(folder); }
    // The choosers of "rate checked" and of move and copy; by default the
    // rating dialog and the destination folder dialog.
    void SetRatingChooser(std::function<char()> choose) { m_chooseRating = std::move(choose); }
    void SetFolderChooser(std::function<std::string(const std::string&)> choose) { m_chooseFolder = std::move(choose); }
    // Reads the options, makes the columns and asks for the saved sort; the
    // first page appears when the posted WM_SORT_CHANGED arrives.
    void OnInitialUpdate();

    // --- what a derived view replaces ---------------------------------------------
    // The list the view pages through.
    virtual CPictureList& GetPictureList();
    // Its settings value names.
    virtual const ThumbViewKeys& Keys() const;
    // The list's popup menu (356 the Pictures view).
    virtual int PopupMenuId() const { return 356; }

    // Pages: mode 0 next, 1 previous, 2 first, 3 last, 4 page n, 5 clear
    // (empties the list and makes the last page current). 1 when the page
    // was rebuilt, 0 when it stayed as it was.
    virtual int ShowPage(int mode, int page = 0);

    // Picture operations (the bulk ones run through the shared operations).
    virtual int DeleteSelectedPicture();
    virtual int MoveSelectedPicture();
    virtual int CopySelectedPicture();
    virtual int RateSelectedPicture(char rating);
    virtual void DeleteCheckedPictures();
    virtual void RateCheckedPictures();
    virtual void MoveCheckedPictures();
    virtual void CopyCheckedPictures();
    virtual void CheckAllPictures();
    virtual void UncheckAllPictures();
    virtual void InvertChecks();
    virtual void CheckRange(int32_t anchorId, int32_t clickedId, int state);

    virtual int ShowRandomPicture();
    virtual int OnSortChanged(int ascending, int kind);
    virtual int ShowTask(int force, int32_t taskId);
    virtual int SyncCurrentPicture();

    // --- the other handlers (public for the frame and tests) ---------------------
    int OnGotoPicture(int32_t pictureId);
    int OnNextPicture(LPARAM slideShow);
    int OnPreviousPicture(LPARAM slideShow);
    // Shows a batch of stored pictures as the view shows each new picture:
    // counted, on the last page (opened anew when AUTOSEL is on and the page
    // is full), the newest selected with AUTOSEL. 1 when any was handled.
    int OnPicturesStored(std::vector<StoredPicture>& batch);
    int OnRateRange(char rating, int32_t clickedId);
    int OnDeleteTaskPictures(int keepFiles);
    int OnPictureChecked();
    int OnPictureUnchecked();
    // The sort command of kind 0..12.
    void OnSortCommand(int kind);
    void OnClose();

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- texts of a row ---------------------------------------------------------------
    static std::string MediaTypeName(int mediaType);
    static int PlaceholderId(int mediaType);  // 0: none
    static std::string FormatSize(int32_t bytes);
    static std::string FormatTime(int64_t time);
    // The row's tooltip; `blanks` puts a blank after three labels, as a row
    // added to a shown page has it.
    static std::string InfoText(const PictureRecord& r, bool blanks);
    static std::string StatusText(const PictureRecord& r);

    // --- state, for the frame and tests -----------------------------------------------
    CXListCtrl* List() const { return m_pList; }
    CStaticFrame* PageBar() const { return m_pPageBar; }
    int32_t TaskId() const { return m_nTaskId; }
    int PageSize() const { return m_nPageSize; }
    int PictureCount() const { return m_nPictureCount; }
    int CheckedCount() const { return m_nCheckedCount; }
    int PageCount() const { return m_nPageCount; }
    int CurrentPage() const { return m_nCurrentPage; }
    int RowsOnPage() const { return m_nRowsOnPage; }
    int SortKind() const { return m_nSortKind; }
    bool Ascending() const { return m_bAscending != 0; }
    bool Detail() const { return m_nDetail != 0; }
    int32_t CurrentPictureId() const { return m_nCurrentId; }
    const std::string& CurrentPath() const { return m_strCurrentPath; }
    int CurrentMediaType() const { return m_nCurrentMediaType; }
    const CThumbBmp* RowThumb(int row) const;
    CThumbLoader& Loader() { return m_loader; }
    // Around an operation that serves messages: new pictures wait until the
    // last one ends, so no walk sees the list change underneath it.
    void BeginOperation() { ++m_nBusy; }
    void EndOperation();
    // Puts the loader's finished thumbnails into their rows.
    void TakeLoadedThumbnails();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Writes the current page, page count, picture count and checked count
    // into the page bar.
    void WritePageBar();
    void UpdatePageButtons();
    // The page buttons' actions (1076, 1068, 1069, 1070) and the page edit's
    // Enter.
    void OnPageButton(int id);
    void OnPageEdit();
    // Selects row `row` (or none) and tells the main window.
    void SelectRow(int row);
    int FindRowOf(int32_t pictureId) const;
    void AddPictureItem(const PictureRecord& record, const CThumbBmp* thumb, int removedRow);
    void SetPlaceholder(int mediaType, CThumbBmp& thumb);
    // The texts of columns 1 to 6 and the tool-tip information of a row
    // (`infoBlanks`: the added-picture form of the information text).
    void SetRowTexts(int row, const PictureRecord& r, bool infoBlanks);
    // Makes `row` (showing `r`) the current picture and tells the frame.
    void MakeRowCurrent(int row, const PictureRecord& r);
    void SetupColumns();
    void SendPictureSelected(const CThumbBmp* thumb);
    void OnItemChanged(int row);
    void SetViewMode(bool detail);
    // The patch-up after the list removed the selected row (delete or move).
    int AfterSelectedRemoved(int row, bool wasChecked);
    int OpenNewLastPage();
    // Page count of `pictures`: (pictures - 1) / page size + 1, in signed
    // arithmetic, so no pictures still make one page.
    int PagesOf(int pictures) const;
    // The shared picture operations over this view's pictures.
    PictureOps MakeOps();
    // Replays new pictures that arrived while an operation served messages.
    void ReplayDeferredPictures();

    CStaticFrame* m_pPageBar = nullptr;
    CXListCtrl* m_pList = nullptr;
    QToolButton* m_pButtons[4] = {};  // first, previous, next, last
    QLineEdit* m_pPageEdit = nullptr;
    QLineEdit* m_pPageCountEdit = nullptr;
    QLineEdit* m_pPictureCountEdit = nullptr;
    QLineEdit* m_pCheckedCountEdit = nullptr;

    int32_t m_nTaskId = -1;
    int m_nPageSize = 24;
    int m_nRowsOnPage = 0;
    int m_nCellWidth = 100;
    int m_nCellHeight = 90;
    std::string m_strCurrentPath;
    int m_nCurrentMediaType = 0;
    std::vector<std::unique_ptr<CThumbBmp>> m_thumbs;  // page size + 2, index = row
    int m_nCheckedCount = 0;
    int m_nPictureCount = 0;
    int m_nPageCount = 0;
    int m_nCurrentPage = 0;
    // The last picture id the picture count covers (read with the count).
    int32_t m_nCountedId = 0;
    int32_t m_nCurrentId = -1;
    int m_nDetail = 0;
    int m_bFilling = 0;
    int m_bLaidOut = 0;
    int m_bColumnsMade = 0;
    int m_bAscending = 1;
    int m_nCurrentRow = -1;
    int m_nSortKind = -1;
    int m_bQuiet = 0;
    bool m_bClosed = false;

    HWND m_hMainWindow = nullptr;
    CPictureDatabase* m_pDatabase = nullptr;
    PictureSource m_takePictures;
    std::string m_strPictureFolder;
    std::function<char()> m_chooseRating;
    std::function<std::string(const std::string&)> m_chooseFolder;
    CThumbLoader m_loader;
    // While a picture operation serves messages, new pictures wait here and
    // are shown after it, so no walk sees the list change underneath it.
    int m_nBusy = 0;
    std::vector<StoredPicture> m_deferred;
    // New pictures are taken at most once every kPictureBatchMs: each batch
    // is listed, selected, previewed and painted once, so a fast run's
    // pictures come as a few batches of many a second, not hundreds of small
    // ones that would leave the user's input waiting.
    static constexpr unsigned kPictureBatchMs = 100;
    static constexpr UINT_PTR kBatchTimerId = 0x6B76;
    int64_t m_nLastBatchTick = INT64_MIN / 2;
    bool m_bBatchTimer = false;
    // Takes the stored pictures waiting and shows them (or keeps them while
    // an operation walks the list).
    int TakeStoredPictures();
};

} // namespace kv
