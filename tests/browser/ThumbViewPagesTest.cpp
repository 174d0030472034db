// The Pictures view's pages: counts, the six page modes and their
// "unchanged" cases, the page bar, the page edit and the texts of a row.
#include "tests/browser/ThumbViewTestFixture.h"

#include "res/CommandIds.h"

namespace kvtest {
namespace {

using kv::CThumbView;

// Nothing is added to the shared fixture. The type only names the group of tests.
class ThumbViewPages : public ThumbViewFixture {};

// The page count is the number of pictures divided by 24, rounded up, but never below 1. For
// example, 25 pictures give 2 pages, 49 give 3, and 0 gives 1.
TEST_F(ThumbViewPages, PageCountIsSignedAndNoPicturesStillMakeOnePage)
{
    struct Case {
        int pictures;
        int pages;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{24, 1}, Case{25, 2}, Case{48, 2}, Case{49, 3}}) {
        SCOPED_TRACE(c.pictures);
        // The database file is created again for each case so earlier cases' pictures don't pile
        // up. The view is reset at the end of each pass so MakeView builds a fresh one.
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
        AddPictures(c.pictures);
        MakeView();
        EXPECT_EQ(view->PageCount(), c.pages);
        EXPECT_EQ(view->CurrentPage(), 1);
        EXPECT_EQ(view->PictureCount(), c.pictures);
        // The first page holds at most 24 rows.
        EXPECT_EQ(view->List()->GetRowCount(), std::min(c.pictures, 24));
        EXPECT_EQ(Text(CThumbView::IDC_PAGE_COUNT), QString::number(c.pages));
        EXPECT_EQ(Text(CThumbView::IDC_PICTURE_COUNT), QString::number(c.pictures));
        view.reset();
    }
}

TEST_F(ThumbViewPages, ModesSelectAndUnchangedCasesKeepThePage)
{
    const std::vector<int32_t> ids = AddPictures(60);  // pages of 24, 24, 12
    MakeView();
    // Each step calls ShowPage with a mode and n, then checks the result (1 when the page was
    // shown, 0 when it stayed unchanged), the page, the rows and the selected row (-1 for none).
    // The n value is used only by mode 4.
    struct Step {
        const char* what;
        int mode;
        int n;
        int result;
        int page;
        int rows;
        int selected;
    };
    const Step steps[] = {
        {"next from 1", 0, 0, 1, 2, 24, 0},
        {"next to the last", 0, 0, 1, 3, 12, 0},
        {"next on the last: unchanged", 0, 0, 0, 3, 12, 0},
        {"previous", 1, 0, 1, 2, 24, 0},
        {"first", 2, 0, 1, 1, 24, 0},
        {"previous on page 1: unchanged", 1, 0, 0, 1, 24, 0},
        {"last selects its last row", 3, 0, 1, 3, 12, 11},
        {"page n selects none", 4, 2, 1, 2, 24, -1},
        {"page n again reloads", 4, 2, 1, 2, 24, -1},
        {"page n beyond the count: unchanged", 4, 4, 0, 2, 24, -1},
        {"clear empties and goes last", 5, 0, 1, 3, 0, -1},
    };
    // The steps run in order, each starting from the page the previous step left.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(view->ShowPage(s.mode, s.n), s.result);
        EXPECT_EQ(view->CurrentPage(), s.page);
        EXPECT_EQ(view->List()->GetRowCount(), s.rows);
        EXPECT_EQ(view->RowsOnPage(), s.rows);
        EXPECT_EQ(Selected(), s.selected);
        EXPECT_FALSE(view->Loader().Running() && s.result == 0);  // an unchanged page keeps the loader stopped
    }
    // Rows show the list's order: page 2 starts with picture 25.
    view->ShowPage(CThumbView::PAGE_FIRST);
    view->ShowPage(CThumbView::PAGE_NEXT);
    EXPECT_EQ(RowId(0), ids[24]);
    EXPECT_EQ(RowId(23), ids[47]);
}

TEST_F(ThumbViewPages, PageButtonsPageAndDisableAtTheEnds)
{
    // 49 pictures make pages of 24, 24 and 1, so the last page has a single row.
    AddPictures(49);
    MakeView();
    auto enabled = [&](int id) { return Child<QToolButton>(id)->isEnabled(); };
    EXPECT_FALSE(enabled(CThumbView::IDC_PAGE_FIRST));
    EXPECT_FALSE(enabled(CThumbView::IDC_PAGE_PREV));
    EXPECT_TRUE(enabled(CThumbView::IDC_PAGE_NEXT));
    Click(CThumbView::IDC_PAGE_NEXT);
    EXPECT_EQ(view->CurrentPage(), 2);
    EXPECT_EQ(Text(CThumbView::IDC_PAGE_EDIT), "2");
    EXPECT_TRUE(enabled(CThumbView::IDC_PAGE_FIRST));
    Click(CThumbView::IDC_PAGE_LAST);
    EXPECT_EQ(view->CurrentPage(), 3);
    EXPECT_EQ(view->List()->GetRowCount(), 1);
    EXPECT_FALSE(enabled(CThumbView::IDC_PAGE_NEXT));
    EXPECT_FALSE(enabled(CThumbView::IDC_PAGE_LAST));
    // The list's Page Up and the buttons reach the view as WM_COMMAND too.
    Send(kv::WM_COMMAND, kv::MAKEWPARAM(CThumbView::IDC_PAGE_PREV, 0), 0);
    EXPECT_EQ(view->CurrentPage(), 2);
    Click(CThumbView::IDC_PAGE_FIRST);
    EXPECT_EQ(view->CurrentPage(), 1);
    // Going to the first page selects its first row.
    EXPECT_EQ(Selected(), 0);
}

// The number typed is clamped to 1 to 3. "99" gives 3, and an empty entry gives 1. Only the first
// seven characters are read, so "00000029" becomes "0000002", which is page 2.
TEST_F(ThumbViewPages, PageEditClampsToThePagesAndReadsSevenCharacters)
{
    AddPictures(49);
    MakeView();
    auto* edit = Child<QLineEdit>(CThumbView::IDC_PAGE_EDIT);
    struct Case {
        const char* typed;
        int page;
    };
    for (const Case c : {Case{"0", 1}, Case{"2", 2}, Case{"99", 3}, Case{"00000029", 2}, Case{"", 1}}) {
        SCOPED_TRACE(c.typed);
        edit->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(view->CurrentPage(), c.page);
        // After each entry, row 0 is selected and the edit shows the page actually reached.
        EXPECT_EQ(Selected(), 0);
        EXPECT_EQ(Text(CThumbView::IDC_PAGE_EDIT), QString::number(c.page));
    }
    // IDOK with no control is the form's Enter.
    edit->setText("2");
    // IDOK takes the number from the page edit, here "2".
    Send(kv::WM_COMMAND, kv::IDOK, 0);
    EXPECT_EQ(view->CurrentPage(), 2);
}

TEST_F(ThumbViewPages, SelectionTellsTheMainWindowOncePerRow)
{
    const std::vector<int32_t> ids = AddPictures(5);
    MakeView();
    main.log.clear();
    // Selecting a row sends the main window a notice carrying the view as wParam and the row's
    // thumbnail as lParam.
    view->List()->SelectRow(2, true);
    ASSERT_EQ(main.Count(kv::WM_PICTURE_SELECTED), 1);
    EXPECT_EQ(main.Last(kv::WM_PICTURE_SELECTED)->wParam, kv::PtrToWParam(static_cast<QWidget*>(view.get())));
    EXPECT_EQ(main.Last(kv::WM_PICTURE_SELECTED)->lParam, kv::PtrToLParam(view->RowThumb(2)));
    EXPECT_EQ(view->CurrentPictureId(), ids[2]);
    EXPECT_EQ(view->CurrentPath(), (dir.path() / "pics" / "p2.jpg").string());
    EXPECT_EQ(view->CurrentMediaType(), 5);
    // The status text begins with the source name and then width x height. Picture 2's width is 40
    // + 2 = 42.
    EXPECT_EQ(kv::thePictureStatusText.rfind("source2.jpg 42x30x0b 0DPI ", 0), 0u) << kv::thePictureStatusText;
    // The row already current: no second notice.
    view->List()->SelectRow(2, false);
    view->List()->SelectRow(2, true);
    EXPECT_EQ(main.Count(kv::WM_PICTURE_SELECTED), 1);
    EXPECT_EQ(Send(kv::WM_GET_THUMB_WIDTH), 90);
    EXPECT_EQ(Send(kv::WM_GET_THUMB_HEIGHT), 80);
}

TEST_F(ThumbViewPages, RowTextsAndPlaceholders)
{
    struct SizeCase {
        int32_t bytes;
        const char* text;
    };
    // Positive sizes are divided by 1024 and one is added, then thousands separators are inserted.
    // For example, 1024 gives 2KB, 1263615 gives 1233 + 1 = 1,234KB, and 11263 gives 10 + 1 =
    // 11KB. Zero and negative sizes show 0KB.
    for (const SizeCase c : {SizeCase{0, "0KB"}, SizeCase{-5, "0KB"}, SizeCase{1, "1KB"}, SizeCase{1024, "2KB"},
                             SizeCase{1048576, "1,025KB"}, SizeCase{1263615, "1,234KB"},
                             SizeCase{1264157696, "1,234,530KB"}, SizeCase{12 * 1024 - 1025, "11KB"}})
        EXPECT_EQ(CThumbView::FormatSize(c.bytes), c.text) << c.bytes;

    // The types are indexed 0 to 14. Types 0 and 14 have no name, and types 0, 12, 13 and 14 have
    // no placeholder (0).
    const char* names[] = {"", "ASF", "AVI", "BMP", "GIF", "JPG", "MOV", "MPG", "PCX", "PNG", "RM", "TIF", "PSD", "PCD", ""};
    const int placeholders[] = {0, 338, 345, 346, 347, 349, 348, 350, 351, 352, 353, 354, 0, 0, 0};
    for (int type = 0; type <= 14; ++type) {
        EXPECT_EQ(CThumbView::MediaTypeName(type), names[type]) << type;
        EXPECT_EQ(CThumbView::PlaceholderId(type), placeholders[type]) << type;
    }
    EXPECT_EQ(CThumbView::FormatTime(-1).size(), 16u);  // a file without a time still shows one

    // InfoText cuts the text to 511 characters. The false form joins each label and its value with
    // no space. The true form adds spaces and the Size, File Date and Properties lines.
    PictureRecord r;
    r.sourceName = "a.jpg";
    r.localName = "b.jpg";
    r.notes = "n";
    r.referrer = std::string(600, 'u');
    const std::string cut = CThumbView::InfoText(r, false);
    EXPECT_EQ(cut.size(), 511u);
    EXPECT_EQ(cut.rfind("Filename:a.jpg\r\nSave As:b.jpg\r\nReferrer URL:uuu", 0), 0u);
    r.referrer = "http://x/";
    const std::string added = CThumbView::InfoText(r, true);
    EXPECT_NE(added.find("\r\nSave As: b.jpg\r\nReferrer URL: http://x/\r\nNotes: n\r\nSize:0KB\r\nFile Date:"),
              std::string::npos);
    EXPECT_NE(added.find("\r\nProperties:0x0x0b 0DPI"), std::string::npos);
}

TEST_F(ThumbViewPages, TifRowShowsItsTypeAndPlaceholderUntilLoaded)
{
    NewPicture p;
    p.taskId = 1;
    p.localName = "missing.tif";
    p.localFolder = dir.path().string() + "/";
    // The picture is stored as type 11, which the row shows as TIF. Its file does not exist.
    p.mediaType = 11;
    p.SetUniqueString("UQ000000000000000077xx");
    ASSERT_TRUE(db.AddPicture(p, nullptr));
    MakeView();
    ASSERT_EQ(view->List()->GetRowCount(), 1);
    EXPECT_EQ(view->List()->GetCellText(0, 3), "TIF");
    // The file cannot be read: the placeholder stays.
    ASSERT_TRUE(WaitUntil([&] { return !view->Loader().Running(); }));
    // Serve lets the loader's queued results reach the view before the thumbnail is read.
    Serve();
    ASSERT_NE(view->RowThumb(0), nullptr);
    EXPECT_TRUE(view->RowThumb(0)->m_image.IsValid());
    // The image is valid, because it is the placeholder, but its width stays 0 since no picture
    // was loaded.
    EXPECT_EQ(view->RowThumb(0)->m_nWidth, 0);
}

TEST_F(ThumbViewPages, DetailModeKeepsRowsAndIsStoredOnClose)
{
    AddPictures(3);
    MakeView();
    EXPECT_EQ(view->List()->GetViewMode(), kv::CXListCtrl::LVS_ICON);
    // The detail command switches the list from icons to report mode and keeps its rows.
    Send(kv::WM_COMMAND, ID_VIEW_DETAIL, 0);
    EXPECT_EQ(view->List()->GetViewMode(), kv::CXListCtrl::LVS_REPORT);
    EXPECT_EQ(view->List()->GetRowCount(), 3);
    const kv::CmdUI detail = kv::UpdateCommandUI(*view, ID_VIEW_DETAIL);
    EXPECT_EQ(detail.Check(), 1);
    // On close the view writes its mode and the Notes column width to the settings. The next view
    // reads them back.
    Send(kv::WM_CLOSE);
    EXPECT_EQ(kv::theSettings().GetInt("DEFAULT", "DETAIL", -1), 1);
    EXPECT_EQ(kv::theSettings().GetInt("COLUMN", "NOTE", -1), 280);
    view.reset();
    MakeView();
    EXPECT_TRUE(view->Detail());
    EXPECT_EQ(view->List()->GetViewMode(), kv::CXListCtrl::LVS_REPORT);
}

} // namespace
} // namespace kvtest

namespace kvtest {
namespace {

TEST_F(ThumbViewPages, FocusGoesToTheListAndFromItToThePageEdit)
{
    AddPictures(30);
    MakeView();
    // The window must be active before hasFocus can report true.
    view->activateWindow();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Focus given to the view is passed on to its list.
    view->setFocus();
    EXPECT_TRUE(view->List()->hasFocus());
    // Tabbing from the list onto the page bar lands in the page edit with
    // its number selected.
    auto* edit = Child<QLineEdit>(CThumbView::IDC_PAGE_EDIT);
    // Tab focus landing on the page bar goes to the page edit instead, with its page number
    // selected.
    Child<QToolButton>(CThumbView::IDC_PAGE_NEXT)->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), "1");
}

} // namespace
} // namespace kvtest
