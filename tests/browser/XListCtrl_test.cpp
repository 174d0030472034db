/*
 * Exercises the picture list control and its two-row header through real Qt key and mouse events.
 * XListTest stores six pictures whose files are small text files, registers the host widget with
 * one Recorder standing for the Pictures view and gives a second Recorder a handle as the main
 * window, then fills one page of the list. Each test checks three things: the record stored in the
 * database, the messages that reach the view or the main window, and pixels grabbed from the
 * viewport. XHeaderTest drives a header alone by click positions on seven 100-pixel columns.
 * TearDown clears the read-only flag, the project folder and the link launcher that tests change.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "browser/qt/XHeaderCtrl.h"
#include "browser/qt/XListCtrl.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "platform/messages/UserMessages.h"
#include "res/Strings.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "platform/shellops/qt/DesktopOpen.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

struct Sent {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A window that records what reaches it.
struct Recorder : MessageTarget {
    std::vector<Sent> log;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Notify messages are left out, so counts and log.back() see only the messages that are
        // checked.
        if (message != WM_NOTIFY)
            log.push_back({message, wParam, lParam});
        return 0;
    }
    int Count(UINT message) const
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Sent& s) { return s.message == message; }));
    }
};

class XListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProcessSettings(MakeMemorySettingsStore());
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
        // Each row's media type, in order. Row 5 gets a non-web referrer for the link test.
        const uint8_t media[] = {5, 9, 3, 4, 2, 5};
        for (int i = 0; i < 6; ++i) {
            NewPicture p;
            p.taskId = 1;
            p.localName = "p" + std::to_string(i) + ".jpg";
            p.localFolder = dir.path().string() + "/pics/";
            p.referrer = i == 5 ? "file:///etc/passwd" : "http://example.com/page " + std::to_string(i);
            p.mediaType = media[i];
            // The 22-character unique string plus its terminator fills these 23 bytes exactly.
            char unique[23];
            std::snprintf(unique, sizeof unique, "UQ%018dxx", i);
            p.SetUniqueString(unique);
            ASSERT_TRUE(db.AddPicture(p, nullptr));
        }
        fs::create_directories(dir.path() / "pics");
        theProject.SetPictureFolder(dir.path().string() + "/pics/");
        for (int i = 0; i < 6; ++i)
            std::ofstream(dir.path() / "pics" / ("p" + std::to_string(i) + ".jpg")) << "picture " << i;

        host.resize(900, 600);
        // Messages sent to the host reach the view recorder, so the list's notices to its parent
        // land in view.log.
        RegisterWidget(&host, &view, 0);
        mainHwnd = CreateWindowHandle(&main);
        // The host owns the list as its Qt parent, so nothing deletes it here.
        list = new CXListCtrl(&host);
        list->setGeometry(0, 0, 900, 600);
        list->Attach();
        list->SetMainWindow(mainHwnd);
        list->SetDatabase(&db);
        list->Init();
        const char* names[] = {"", "Filename", "Size", "Type", "Created", "Downloaded", "Notes"};
        // Column 0 is the 40-pixel check column, and column 2 is right-aligned.
        for (int c = 0; c < 7; ++c)
            list->InsertColumn(c, names[c], c == 0 ? 40 : 110, c == 2 ? HDF_RIGHT : HDF_LEFT, c == 0 ? 0 : 5);
        list->FillPage(db.GetPictureList().GetRecords(), [&](int row, const PictureRecord& r) {
            list->SetCellText(row, 1, QString::fromStdString(r.localName));
        });
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        // Focus on the list, so the key clicks below reach it.
        list->setFocus();
    }
    void TearDown() override
    {
        theProjectReadOnly = false;
        theProject.SetPictureFolder("");
        SetDesktopUrlLauncher({});
        DestroyWindowHandle(mainHwnd);
        UnregisterWidget(&host);
    }

    int32_t Id(int row) const { return list->GetRecord(row)->pictureId; }
    // Stored re-reads the database each time, so it shows what a step wrote, not the row's copy.
    PictureRecord Stored(int row) const { return *db.GetPictureList().FindRecord(1, Id(row)); }
    // A point 20 by 10 pixels into the row's check cell.
    QPoint CheckPoint(int row) const { return list->GetCellRect(row, 0).topLeft() + QPoint(20, 10); }
    void Select(int row) { list->SelectRow(row, true); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(list, key, mods); }

    bool app_ = (kvtest::TestApp(), true);
    kvtest::TempDir dir{"kv-xlist"};
    CPictureDatabase db;
    QWidget host;
    Recorder view, main;
    HWND mainHwnd = nullptr;
    CXListCtrl* list = nullptr;
    kvtest::ScriptedUi ui;
};

// The notes and rating change in the database after the list was filled.
TEST_F(XListTest, CheckingWritesTheStateFieldAndNeverAnOldCopy)
{
    // Another part of the program changes the notes and rating meanwhile.
    ASSERT_EQ(db.SetNotes(1, Id(0), "kept notes"), 1);
    ASSERT_EQ(db.SetRating(1, Id(0), '4'), 1);
    Select(0);
    Key(Qt::Key_Space);
    // Checking writes only the state, so both new values survive. It also sets the check anchor
    // and clears the uncheck anchor.
    EXPECT_EQ(list->GetCheck(0, 0), 1);
    EXPECT_EQ(Stored(0).state, PICSTATE_CHECKED);
    EXPECT_EQ(Stored(0).notes.view(), "kept notes");
    EXPECT_EQ(Stored(0).rating, '4');
    EXPECT_EQ(theCheckAnchor, Id(0));
    EXPECT_EQ(theUncheckAnchor, -1);
    EXPECT_EQ(view.Count(WM_PICTURE_CHECKED), 1);
    // The header stays unchecked while only one of six rows is checked.
    EXPECT_EQ(list->GetHeaderCheck(0), 0);

    // Clicking the check cell toggles the row back. The uncheck anchor is then set to that
    // picture.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckPoint(0));
    EXPECT_EQ(Stored(0).state, PICSTATE_NORMAL);
    EXPECT_EQ(theUncheckAnchor, Id(0));
    EXPECT_EQ(view.Count(WM_PICTURE_UNCHECKED), 1);
}

TEST_F(XListTest, ShiftRangesUseTheAnchorsOnce)
{
    Select(1);
    Key(Qt::Key_Space);  // picture 1 checked: the check anchor
    Select(4);
    // Shift+Space sends the two ends' ids to the view without checking the row itself. The anchor
    // is used up, so a second Shift+Space sends nothing.
    Key(Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_EQ(view.Count(WM_CHECK_RANGE), 1);
    const Sent& range = view.log.back();
    EXPECT_EQ(range.wParam, static_cast<WPARAM>(Id(1)));
    EXPECT_EQ(range.lParam, Id(4));
    EXPECT_EQ(list->GetCheck(4, 0), 0);  // left to the view
    EXPECT_EQ(theCheckAnchor, -1);
    Key(Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(view.Count(WM_CHECK_RANGE), 1);

    // Shift+click without an anchor: nothing at all, not even the selection.
    Select(2);
    // Shift+click with no anchor set is ignored entirely.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, CheckPoint(3));
    EXPECT_EQ(list->GetSelectedRow(), 2);
    EXPECT_EQ(list->GetCheck(3, 0), 0);

    // Unchecking sets the other anchor; Shift+click on a checked cell uses it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckPoint(3));  // check 3
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckPoint(3));  // uncheck 3
    // Row 1 is still checked from the Space above, so Shift+click sends an uncheck range from the
    // anchor, picture 3, to picture 1, and selects row 1.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, CheckPoint(1));
    ASSERT_EQ(view.Count(WM_UNCHECK_RANGE), 1);
    EXPECT_EQ(view.log.back().wParam, static_cast<WPARAM>(Id(3)));
    EXPECT_EQ(view.log.back().lParam, Id(1));
    EXPECT_EQ(list->GetSelectedRow(), 1);
}

TEST_F(XListTest, RatingRangesNeedTheSameKey)
{
    Select(0);
    // A plain rating key stores the rating in both the database and the row, and records the
    // anchor for a later range.
    Key(Qt::Key_3);
    EXPECT_EQ(Stored(0).rating, '3');
    EXPECT_EQ(list->GetRowData(0)->rating, '3');
    Select(2);
    // A Shift rating range is sent only when the key matches the anchor's key. Shift+4 after 3
    // sends nothing; Shift+3 sends the range and clears the anchor.
    Key(Qt::Key_4, Qt::ShiftModifier);
    EXPECT_EQ(view.Count(WM_RATE_RANGE), 0);
    Key(Qt::Key_3, Qt::ShiftModifier);
    ASSERT_EQ(view.Count(WM_RATE_RANGE), 1);
    EXPECT_EQ(view.log.back().wParam, static_cast<WPARAM>('3'));
    EXPECT_EQ(view.log.back().lParam, Id(2));
    EXPECT_EQ(theRateAnchor, -1);
    EXPECT_EQ(theRateAnchorKey, '6');
    EXPECT_EQ(Stored(2).rating, PictureRecord::kRatingDownloaded);  // left to the view
    // A plain key rates the row itself and becomes the new anchor key.
    Key(Qt::Key_0);
    EXPECT_EQ(Stored(2).rating, '0');
    EXPECT_EQ(theRateAnchorKey, '0');
}

TEST_F(XListTest, HeldKeysCountOnce)
{
    Select(0);
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", false);
    // The last argument marks auto-repeat. Repeated presses of a held key are ignored, so only the
    // first press toggles the row and notifies.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QCoreApplication::sendEvent(list, &first);
    QCoreApplication::sendEvent(list, &repeat);
    QCoreApplication::sendEvent(list, &repeat);
    EXPECT_EQ(list->GetCheck(0, 0), 1);
    EXPECT_EQ(view.Count(WM_PICTURE_CHECKED), 1);
}

TEST_F(XListTest, ReadOnlyProjectsIgnoreEdits)
{
    // In a read-only project, keys, cell and header clicks and deletes change nothing and send
    // nothing.
    theProjectReadOnly = true;
    Select(0);
    Key(Qt::Key_Space);
    Key(Qt::Key_2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckPoint(1));
    QTest::mouseClick(list->GetHeaderCtrl(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(list->CountChecked(0), 0);
    EXPECT_EQ(list->GetHeaderCheck(0), 0);
    EXPECT_EQ(Stored(0).state, PICSTATE_NORMAL);
    EXPECT_EQ(Stored(0).rating, PictureRecord::kRatingDownloaded);
    EXPECT_EQ(list->DeleteSelected(), 0);
    EXPECT_TRUE(fs::exists(list->GetRecord(0)->Path()));
    EXPECT_TRUE(view.log.empty());
}

TEST_F(XListTest, HeaderCheckChecksEveryRowOnceEach)
{
    Select(2);
    // One row is checked beforehand, so the header click notifies only the five rows that change.
    // The second click unchecks all six.
    Key(Qt::Key_Space);  // one already checked
    view.log.clear();
    QTest::mouseClick(list->GetHeaderCtrl(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(list->GetHeaderCheck(0), 1);
    EXPECT_EQ(list->CountChecked(0), 6);
    EXPECT_EQ(view.Count(WM_PICTURE_CHECKED), 5);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(Stored(row).state, PICSTATE_CHECKED) << row;
    QTest::mouseClick(list->GetHeaderCtrl(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(list->CountChecked(0), 0);
    EXPECT_EQ(view.Count(WM_PICTURE_UNCHECKED), 6);
}

TEST_F(XListTest, KeysReachTheViewAndTheMainWindow)
{
    struct Case { Qt::Key key; UINT id; } cases[] = {
        {Qt::Key_PageUp, 1068}, {Qt::Key_PageDown, 1069}, {Qt::Key_Home, 1076}, {Qt::Key_End, 1070}};
    for (const Case& c : cases) {
        // Ctrl with paging keys becomes a WM_COMMAND to the view, carrying a fixed id for each
        // key.
        Key(c.key, Qt::ControlModifier);
        ASSERT_FALSE(view.log.empty());
        EXPECT_EQ(view.log.back().message, WM_COMMAND);
        EXPECT_EQ(LOWORD(view.log.back().wParam), c.id);
    }
    Key(Qt::Key_Return);  // no selection: nothing
    EXPECT_EQ(main.Count(WM_OPEN_FULLSCREEN), 0);
    Select(1);
    Key(Qt::Key_Return);
    EXPECT_EQ(main.Count(WM_OPEN_FULLSCREEN), 1);
    // Delete sends its command to the main window only when the key is released.
    QTest::keyPress(list, Qt::Key_Delete);
    EXPECT_EQ(main.Count(WM_COMMAND), 0);  // on release only
    QTest::keyRelease(list, Qt::Key_Delete);
    ASSERT_EQ(main.Count(WM_COMMAND), 1);
    EXPECT_EQ(LOWORD(main.log.back().wParam), 32844u);
    // Double-clicking a cell selects row 3 and opens the viewer, so Down then moves the selection
    // to row 4.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->GetCellRect(3, 2).center());
    EXPECT_EQ(main.Count(WM_OPEN_FULLSCREEN), 2);
    Key(Qt::Key_Down);
    EXPECT_EQ(list->GetSelectedRow(), 4);
}

TEST_F(XListTest, RowsPaintTheirMediaColoursAndTheLinkLine)
{
    // The selection is cleared so that every row shows its own media colour.
    list->SelectRow(0, false);
    const QImage img = list->viewport()->grab().toImage();
    auto upper = [&](int row) { return img.pixelColor(list->GetCellRect(row, 3).topLeft() + QPoint(3, 3)); };
    EXPECT_EQ(upper(0), QColor(237, 237, 202));  // JPEG
    EXPECT_EQ(upper(1), QColor(232, 222, 220));  // PNG
    EXPECT_EQ(upper(2), QColor(227, 227, 255));  // BMP
    EXPECT_EQ(upper(3), QColor(220, 235, 220));  // GIF
    EXPECT_EQ(upper(4), QColor(230, 255, 255));  // AVI
    const QRect cell = list->GetCellRect(0, 4);
    EXPECT_EQ(img.pixelColor(cell.right() - 1, cell.top() + 3), QColor(196, 196, 196));
    EXPECT_EQ(img.pixelColor(cell.center().x(), cell.bottom() - 1), QColor(247, 247, 247));
    // The report rows are 58 pixels high.
    EXPECT_EQ(list->RowHeight(), 58);
}

// The contrast of two colours as the accessibility guidelines define it
// (1 for equal colours, 21 for black on white).
double Contrast(const QColor& a, const QColor& b)
{
    // Each channel is linearized, with a straight scale below 0.03928 and a power curve above it,
    // then the channels are weighted into one luminance.
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The ratio is (lighter + 0.05) / (darker + 0.05). White on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most of `area` has, and the pixel that differs most from it.
std::pair<QColor, QColor> BackgroundAndInk(const QImage& img, const QRect& area)
{
    // Counts every pixel of the area, with both edges included.
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[img.pixel(x, y)];
    const QColor back(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first);
    // The ink is the pixel with the highest contrast to the background. On ties the first one in
    // map order is kept. An area of one colour returns that colour twice.
    QColor ink = back;
    for (const auto& [rgb, n] : counts)
        if (Contrast(QColor(rgb), back) > Contrast(ink, back))
            ink = QColor(rgb);
    return {back, ink};
}

TEST_F(XListTest, TheSelectedRowReadsWithAndWithoutTheFocus)
{
    Select(1);
    QWidget elsewhere(&host);
    elsewhere.setFocusPolicy(Qt::StrongFocus);
    elsewhere.show();
    for (const bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        if (focused)
            list->setFocus();
        else
            elsewhere.setFocus();
        ASSERT_EQ(list->hasFocus(), focused);
        const QImage img = list->viewport()->grab().toImage();
        const QRect row = list->GetCellRect(1, -1);
        // The link line is the lower half of the row, taken from column 1's left edge and 300
        // pixels wide.
        const QRect link(list->GetCellRect(1, 1).left(), row.top() + row.height() / 2, 300, row.height() / 2);
        const auto [back, ink] = BackgroundAndInk(img, link);
        const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
        // The selection uses the palette's highlight, from the active group when the list has
        // focus and the inactive group when it does not.
        EXPECT_EQ(back, list->palette().color(group, QPalette::Highlight));
        EXPECT_GE(Contrast(back, ink), 3.0) << ink.name().toStdString() << " on " << back.name().toStdString();
        const QRect name = list->GetCellRect(1, 1);
        // The name is read from the upper half of column 1, 2 pixels short of its right edge.
        const auto [nameBack, nameInk] = BackgroundAndInk(img, QRect(name.left(), name.top(), name.width() - 2,
                                                                      name.height() / 2));
        EXPECT_EQ(nameBack, back) << "the row is one selection";
        EXPECT_GE(Contrast(nameBack, nameInk), 3.0);
    }
}

TEST_F(XListTest, EmptyPageSaysSo)
{
    // With no rows the list paints its empty-page text near the top and the plain base colour
    // elsewhere.
    list->DeleteAllRows();
    const QImage img = list->viewport()->grab().toImage();
    EXPECT_EQ(img.pixelColor(50, 5), QColor(140, 155, 180));
    QPalette pal = list->palette();
    EXPECT_EQ(img.pixelColor(5, 200), pal.color(QPalette::Base));
}

TEST_F(XListTest, LinksOpenOnlyWebAddresses)
{
    std::vector<QUrl> opened;
    // The launcher is replaced, so links are recorded instead of opened.
    SetDesktopUrlLauncher([&](const QUrl& u) { opened.push_back(u); return true; });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->LinkRect(0).center());
    ASSERT_EQ(opened.size(), 1u);
    // The space in the referrer is sent encoded as %20.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), "http://example.com/page%200");
    EXPECT_EQ(list->GetSelectedRow(), -1);  // the link click does nothing else
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->LinkRect(5).center());
    EXPECT_EQ(opened.size(), 1u);  // file: is never opened
}

TEST_F(XListTest, CopyProposesTheStoredFolderAndRemembersTheChoice)
{
    // The remembered folder is proposed, joined to the picture's file name.
    theSettings().WriteString("COPYMOVE", "DEFAULTPATH", "/srv/saved");
    Select(0);
    const std::string target = dir.file("copy.jpg");
    ui.saveAnswer = target;
    EXPECT_EQ(list->CopySelectedTo(), 1);
    EXPECT_EQ(ui.chooserStarts.back(), "/srv/saved/p0.jpg");
    EXPECT_EQ(ui.filters.back(), "Picture File (*.jpg)");
    EXPECT_TRUE(fs::exists(target));
    // After a save, the folder of the chosen file is remembered, with a trailing slash.
    EXPECT_EQ(theSettings().GetString("COPYMOVE", "DEFAULTPATH"), dir.path().string() + "/");
    // Cancelling still proposes a name, here from the folder remembered by the save before.
    ui.saveAnswer = "";  // Cancel: only the proposal is looked at
    list->CopySelectedTo();
    EXPECT_EQ(ui.chooserStarts.back(), dir.path().string() + "/p0.jpg");
}

// The save dialog's overwrite question: a file chosen that exists is
// replaced only on Yes; No goes back to the dialog, and nothing is replaced.
TEST_F(XListTest, SingleCopyAndMoveReplaceAFileOnlyOnYes)
{
    const std::string taken = dir.file("taken.jpg");
    const std::string question = "taken.jpg already exists.\nDo you want to replace it?";
    std::ofstream(taken) << "the user's own";
    const std::string source0 = Stored(0).Path();
    const std::string bytes0 = kvtest::ReadFileBytes(source0);

    // No, then Cancel in the dialog shown again: nothing copied.
    Select(0);
    // The save answers are used in order: the taken name, then a cancel when the dialog is shown
    // again.
    ui.saveAnswers = {taken, ""};
    ui.answers = {IDNO};
    EXPECT_EQ(list->CopySelectedTo(), 0);
    EXPECT_EQ(ui.questions, std::vector<std::string>{question});
    EXPECT_EQ(ui.chooserStarts.back(), taken) << "back to the dialog with the name chosen";
    EXPECT_EQ(kvtest::ReadFileBytes(taken), "the user's own");
    EXPECT_FALSE(fs::exists(dir.file("taken (2).jpg")));

    // Yes: the copy replaces the file, under its own name.
    ui.saveAnswers = {taken};
    ui.answers = {IDYES};
    ui.messages.clear();
    EXPECT_EQ(list->CopySelectedTo(), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(taken), bytes0);
    EXPECT_FALSE(fs::exists(dir.file("taken (2).jpg")));
    EXPECT_TRUE(ui.messages.empty());

    // Move: No, then a free name; then Yes over a taken one.
    std::ofstream(taken) << "the user's own";
    const int32_t id0 = Id(0);
    Select(0);
    ui.saveAnswers = {taken, dir.file("free.jpg")};
    ui.answers = {IDNO};
    // A move that lands in the free name counts, and the picture is marked deleted.
    EXPECT_EQ(list->MoveSelectedTo(), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(taken), "the user's own");
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file("free.jpg")), bytes0);
    EXPECT_EQ(db.GetPictureList().FindRecord(1, id0)->state, PICSTATE_DELETED);

    // The moved picture's row is gone, so row 0 is now the next picture.
    const std::string source1 = Stored(0).Path();
    const std::string bytes1 = kvtest::ReadFileBytes(source1);
    const int32_t id1 = Id(0);
    Select(0);
    ui.saveAnswers = {taken};
    ui.answers = {IDYES};
    EXPECT_EQ(list->MoveSelectedTo(), 1);
    EXPECT_EQ(kvtest::ReadFileBytes(taken), bytes1);
    EXPECT_FALSE(fs::exists(source1));
    EXPECT_FALSE(fs::exists(dir.file("taken (2).jpg")));
    EXPECT_EQ(db.GetPictureList().FindRecord(1, id1)->state, PICSTATE_DELETED);

    // Without an answer (the silent No) a taken name is never replaced.
    std::ofstream(dir.file("other.jpg")) << "other";
    Select(0);
    // With no list of answers scripted, the single save answer is used. With no reply scripted,
    // the overwrite question counts as No.
    ui.saveAnswers = {};
    ui.saveAnswer = dir.file("other.jpg");
    EXPECT_EQ(list->CopySelectedTo(), 0);
    EXPECT_EQ(kvtest::ReadFileBytes(dir.file("other.jpg")), "other");

    // Yes onto the picture's own file: nothing moves, nothing is copied, and
    // the picture keeps its record and its bytes.
    const std::string own = Stored(0).Path();
    const std::string ownBytes = kvtest::ReadFileBytes(own);
    const int32_t ownId = Id(0);
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Select(0);
        ui.saveAnswers = {own};
        ui.saveAnswer.clear();
        ui.filters.clear();  // the silent No above showed the dialog to its limit
        ui.answers = {IDYES};
        ui.messages.clear();
        // Both copy and move return 0 onto the picture's own file.
        EXPECT_EQ(move ? list->MoveSelectedTo() : list->CopySelectedTo(), 0);
        EXPECT_EQ(kvtest::ReadFileBytes(own), ownBytes);
        EXPECT_NE(db.GetPictureList().FindRecord(1, ownId)->state, PICSTATE_DELETED);
        EXPECT_EQ(ui.messages.size(), 1u) << "the failure is told";
    }
}

TEST_F(XListTest, DeleteAndMoveDropThePictureOnlyWhenTheFileWent)
{
    const int32_t id0 = Id(0);
    Select(0);
    // A delete removes the row and the file, and marks the record deleted.
    EXPECT_EQ(list->DeleteSelected(), 1);
    EXPECT_EQ(list->GetRowCount(), 5);
    EXPECT_FALSE(fs::exists(dir.path() / "pics" / "p0.jpg"));
    EXPECT_EQ(db.GetPictureList().FindRecord(1, id0)->state, PICSTATE_DELETED);

    // A file that cannot be deleted (a folder in its place) stays listed.
    fs::remove(dir.path() / "pics" / "p1.jpg");
    // A folder with content now sits at the file's path, so removing it fails.
    fs::create_directories(dir.path() / "pics" / "p1.jpg" / "inner");
    Select(0);
    ui.messages.clear();
    EXPECT_EQ(list->DeleteSelected(), 0);
    EXPECT_EQ(list->GetRowCount(), 5);
    EXPECT_EQ(Stored(0).state, PICSTATE_NORMAL);
    ASSERT_EQ(ui.messages.size(), 1u) << "the user is told why the picture stayed";
    EXPECT_NE(ui.messages[0].find("p1.jpg"), std::string::npos) << ui.messages[0];

    // A failed move keeps the picture; a good one drops it.
    Select(1);
    // The folder does not exist, so the move fails and the picture stays.
    ui.saveAnswer = dir.file("no/such/folder/x.jpg");
    ui.messages.clear();
    EXPECT_EQ(list->MoveSelectedTo(), 0);
    EXPECT_EQ(list->GetRowCount(), 5);
    EXPECT_EQ(Stored(1).state, PICSTATE_NORMAL);
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message starts with a fixed program string.
    EXPECT_EQ(ui.messages[0].rfind(LoadString(62004), 0), 0u) << ui.messages[0];
    // The message names the target that refused, after the picture.
    EXPECT_NE(ui.messages[0].find(Stored(1).Path() + " (" + dir.file("no/such/folder/x.jpg") + ": "), std::string::npos)
        << ui.messages[0];
    const int32_t id2 = Id(1);
    Select(1);
    ui.saveAnswer = dir.file("moved.jpg");
    EXPECT_EQ(list->MoveSelectedTo(), 1);
    EXPECT_EQ(list->GetRowCount(), 4);
    EXPECT_TRUE(fs::exists(dir.file("moved.jpg")));
    EXPECT_EQ(db.GetPictureList().FindRecord(1, id2)->state, PICSTATE_DELETED);
}

TEST_F(XListTest, TextsAreCutAtTheirFields)
{
    const std::string longLink(400, 'a');
    // The link is kept to 255 characters and the info text to 511.
    const int row = list->InsertRow(list->GetRowCount(), {}, {}, {}, {}, "", longLink);
    EXPECT_EQ(list->GetRowData(row)->link.size(), 255u);
    list->SetRowInfo(0, std::string(600, 'i'));
    EXPECT_EQ(list->GetRowData(0)->info.size(), 511u);
    EXPECT_EQ(list->GetRowData(row)->rating, 0);  // a single-picture row shows no rating
    // A row out of range reads -1, and setting it returns 0.
    EXPECT_EQ(list->GetCheck(99, 0), -1);
    EXPECT_EQ(list->SetCheck(99, 0, 1), 0);
}

TEST_F(XListTest, ThumbnailViewChecksInTheLabelSquare)
{
    // In icon mode the label's square toggles the check. A click on the icon only selects the row.
    list->SetViewMode(CXListCtrl::LVS_ICON);
    const QRect square = list->GetCellRect(2, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, square.center());
    EXPECT_EQ(list->GetCheck(2, 0), 1);
    EXPECT_EQ(Stored(2).state, PICSTATE_CHECKED);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->IconRect(3).center());
    EXPECT_EQ(list->GetCheck(3, 0), 0);
    EXPECT_EQ(list->GetSelectedRow(), 3);
    const QImage img = list->viewport()->grab().toImage();
    // The icon backgrounds differ for a checked row (2), a selected row (3) and a plain row (4).
    EXPECT_EQ(img.pixelColor(list->IconRect(2).topLeft() + QPoint(10, 10)), QColor(232, 224, 192));
    EXPECT_EQ(img.pixelColor(list->IconRect(3).topLeft() + QPoint(10, 10)), QColor(150, 200, 235));
    EXPECT_EQ(img.pixelColor(list->IconRect(4).topLeft() + QPoint(10, 10)), QColor(238, 238, 238));
}

TEST_F(XListTest, PopupMenusCarryTheirCommands)
{
    // Each menu is built from a numeric id. The first entry is the default action, and two entries
    // carry submenus.
    std::unique_ptr<QMenu> thumb(CXListCtrl::CreatePopupMenu(356, nullptr));
    const QList<QAction*> a = thumb->actions();
    ASSERT_GE(a.size(), 12);
    EXPECT_EQ(a[0]->text(), "&View\tEnter");
    EXPECT_EQ(thumb->defaultAction(), a[0]);
    EXPECT_EQ(a[3]->text(), "Set &Rating");
    ASSERT_NE(a[3]->menu(), nullptr);
    EXPECT_EQ(a[3]->menu()->actions().size(), 6);
    EXPECT_EQ(a[5]->menu()->actions().size(), 13);
    EXPECT_EQ(a.back()->text(), "&Properties");
    std::unique_ptr<QMenu> search(CXListCtrl::CreatePopupMenu(358, nullptr));
    ASSERT_EQ(search->actions().size(), 9);
    EXPECT_EQ(search->actions()[3]->text(), "Show in &browser");
}

// --- the header ---------------------------------------------------------------

class XHeaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The header's notices go to the host, whose messages reach the recorder.
        RegisterWidget(&host, &view, 0);
        header = new CXHeaderCtrl(&host);
        header->SetNotifyWindow(WidgetHandle(&host));
        for (int c = 0; c < 7; ++c) {
            HDItem item;
            item.text = QString("Col %1").arg(c);
            item.width = 100;
            header->InsertItem(c, item);
        }
        header->resize(header->sizeHint());
        host.show();
    }
    void TearDown() override { UnregisterWidget(&host); }
    void Click(QPoint p)
    {
        QTest::mouseClick(header, Qt::LeftButton, {}, p);
        // Sort notices are posted, so events are processed before the log is read.
        QCoreApplication::processEvents();
    }

    bool app_ = (kvtest::TestApp(), true);
    QWidget host;
    Recorder view;
    CXHeaderCtrl* header = nullptr;
};

TEST_F(XHeaderTest, LowerRowSortsByReferrerAndColumnZeroNever)
{
    const int h = header->height();
    // The lower row under columns 1 to 6 is one extra item, 7. A first click sorts it ascending
    // (wParam 1), and a second click turns it descending.
    Click(QPoint(350, h - 4));  // lower row under column 3
    ASSERT_EQ(view.Count(WM_SORT_CHANGED), 1);
    EXPECT_EQ(view.log.back().wParam, 1u);
    EXPECT_EQ(view.log.back().lParam, 7);
    Click(QPoint(350, h - 4));
    EXPECT_EQ(view.log.back().wParam, 0u);
    // Column 0 ignores clicks in both rows, so the count stays 2.
    Click(QPoint(10, 5));  // column 0
    Click(QPoint(10, h - 4));
    EXPECT_EQ(view.Count(WM_SORT_CHANGED), 2);
    Click(QPoint(250, 5));  // column 2: a new column sorts ascending
    EXPECT_EQ(view.log.back().lParam, 2);
    EXPECT_EQ(view.log.back().wParam, 1u);
    bool asc = false;
    EXPECT_EQ(header->GetSortState(asc), 2);
    EXPECT_TRUE(asc);

    // An arrow on a column the header lacks reads back as no sort state, but column 9 is still
    // posted to the view.
    header->SetSortArrow(9, true);
    EXPECT_EQ(header->GetSortState(asc), -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.log.back().lParam, 9);  // the given column goes to the view

    HDItem pseudo;
    ASSERT_TRUE(header->GetItem(7, pseudo));
    EXPECT_EQ(pseudo.text, "Referrer URL");
    EXPECT_EQ(pseudo.image, 5);
    EXPECT_EQ(pseudo.order, 8);
    // Item 7 spans columns 1 to 6: 100 + 6 × 100 - 1 = 699.
    const QRect r = header->GetItemRect(7);
    EXPECT_EQ(r.left(), 100);
    EXPECT_EQ(r.right(), 699);
    EXPECT_EQ(header->GetItemRect(0).height(), h);
    EXPECT_EQ(header->GetItemRect(3).height(), h / 2);
}

TEST_F(XHeaderTest, DividersKeepFixedAndLimitedWidths)
{
    // Column 1 gets a fixed width. Column 2 is limited to 60 through 150.
    header->SetItemEx(1, HDItemEx{HDItemEx::HDF_EX_FIXEDWIDTH, 0, -1});
    header->SetItemEx(2, HDItemEx{0, 60, 150});
    // Dragging column 1's divider leaves its width at 100.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(199, 5));
    QTest::mouseMove(header, QPoint(260, 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(260, 5));
    HDItem item;
    header->GetItem(1, item);
    EXPECT_EQ(item.width, 100);
    // Column 2 starts at 200, so its divider is at 299. Dragging it to 500 clamps the width to
    // 150, which moves the divider to 349.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(299, 5));
    QTest::mouseMove(header, QPoint(500, 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(500, 5));
    header->GetItem(2, item);
    EXPECT_EQ(item.width, 150);
    // Dragging back to 200 clamps the width to the minimum of 60.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(349, 5));
    QTest::mouseMove(header, QPoint(200, 5));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(200, 5));
    header->GetItem(2, item);
    EXPECT_EQ(item.width, 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.Count(WM_SORT_CHANGED), 0);  // divider drags never sort
}

} // namespace
} // namespace kv
