// The picture windows as the program puts them together: the main frame with
// its real Pictures and Search views and its real preview pane (only the
// project pane is a stand-in). Each step is a user's action, followed
// through the frame to its effect: a click selects a picture for the
// preview and the status bar, menu commands reach the view, the preview's
// current-picture commands reach the view's list, a double click opens the
// viewer, the slide show walks the pictures, the header sorts.
#include <QApplication>
#include <QDialog>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

#include "browser/qt/FullScreen.h"
#include "browser/qt/PreviewBar.h"
#include "browser/qt/SearchView.h"
#include "browser/qt/ThumbView.h"
#include "browser/qt/XHeaderCtrl.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/PictureList.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "platform/image/ImageFormat.h"
#include "platform/image/ImageKit.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

using namespace kv;

namespace {

bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000)
{
    return QTest::qWaitFor(
        [&] {
            PumpThreadMessage();
            return done();
        },
        timeoutMs);
}

void Serve(int ms = 50)
{
    WaitFor([] { return false; }, ms);
}

class PictureBrowsingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        theOptions = CAppOptions();
        theOptions.saveThumb = 0;
        theOptions.slideEffect = 0;
        theProjectReadOnly = false;
        thePictureListsChanged = false;
        CPictureDatabase& db = theProject.GetPictureDatabase();
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
        const std::string folder = dir.file("pics") + "/";
        std::filesystem::create_directories(folder);
        theProject.SetPictureFolder(folder);
        // Three pictures, sizes growing in reverse of their order.
        static constexpr const char* kNames[] = {"cat.jpg", "dog.jpg", "bird.jpg"};
        for (int i = 0; i < 3; ++i) {
            NewPicture p;
            p.taskId = 1;
            p.localFolder = folder;
            p.localName = kNames[i];
            p.sourceName = kNames[i];
            p.mediaType = 5;
            p.fileSize = 3000 - 1000 * i;
            p.width = 60 + i;
            p.height = 40;
            p.SetUniqueString(std::string("UQ") + kNames[i] + "xxxxxxxxxxxxxxxxxx");
            const ImageKit image = kvtest::MakeColorPicture(60 + i, 40);
            ASSERT_TRUE(image.Save(folder + kNames[i], ImageFormatJpg));
            auto stored = db.AddPicture(p, nullptr);
            ASSERT_TRUE(stored.has_value());
            ids.push_back(stored->pictureId);
        }
        FrameWindowFactory factory;
        factory.projectPane = [this](QWidget* parent) { return pane = new kvtest::FakeProjectPane(parent); };
        SetFrameWindowFactory(std::move(factory));
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        pane->path = dir.file("p.kvp");
        frame->resize(1000, 700);
        frame->show();
        pictures = dynamic_cast<CThumbView*>(frame->View(CMainFrame::TAB_PICTURES));
        preview = dynamic_cast<CPreviewBar*>(frame->PreviewPane());
        ASSERT_NE(pictures, nullptr);
        ASSERT_NE(preview, nullptr);
        // The first page appears once the saved sort arrives.
        ASSERT_TRUE(WaitFor([this] { return pictures->RowsOnPage() == 3; }));
    }
    void TearDown() override
    {
        frame.reset();
        SetFrameWindowFactory({});
        SetCoreUi(nullptr);
        kvtest::DrainQuit();
        theProject.GetPictureDatabase().Close();
        theProject.SetPictureFolder("");
        theSearchPictureList.Clear();
        SetProcessSettings(nullptr);
    }

    LRESULT Command(UINT id) { return SendMessage(frame->FrameHandle(), WM_COMMAND, id, 0); }
    CXListCtrl* List() const { return pictures->List(); }
    void ClickRow(int row)
    {
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->IconRect(row).center());
        Serve();
    }
    std::optional<PictureRecord> Record(int32_t id) const
    {
        return theProject.GetPictureDatabase().GetPictureList().FindPicture(id);
    }

    kvtest::RecordingUi ui;
    kvtest::TempDir dir{"kv-browsing"};
    std::unique_ptr<CMainFrame> frame;
    kvtest::FakeProjectPane* pane = nullptr;
    CThumbView* pictures = nullptr;
    CPreviewBar* preview = nullptr;
    std::vector<int32_t> ids;
};

TEST_F(PictureBrowsingTest, AClickedPictureShowsInThePreviewAndItsCommandsReachTheView)
{
    ClickRow(1);
    const PictureRecord* r = List()->GetRecord(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(preview->Path(), r->Path());
    EXPECT_TRUE(preview->StaticShown());
    EXPECT_EQ(preview->CurrentPictureId(), r->pictureId);
    EXPECT_EQ(frame->StatusText(0).rfind(std::string(r->sourceName.view()), 0), 0u) << frame->StatusText(0);
    const int32_t id = r->pictureId;

    // Rating and check from the main menu go through the preview to the list.
    Command(ID_RATING_3);
    Serve();
    ASSERT_TRUE(Record(id).has_value());
    EXPECT_EQ(Record(id)->rating, '3');
    Command(ID_PICTURE_CHECK);
    Serve();
    EXPECT_EQ(Record(id)->state, PICSTATE_CHECKED);
    EXPECT_EQ(pictures->CheckedCount(), 1);

    // Properties: the preview asks the view, whose list opens the dialog.
    bool opened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "357" && w->isVisible())
                if (auto* dialog = qobject_cast<QDialog*>(w)) {
                    opened = true;
                    dialog->reject();
                }
    });
    closer.start(10);
    Command(ID_PICTURE_PROPERTIES);
    EXPECT_TRUE(WaitFor([&] { return opened; }));
    closer.stop();

    // A checked-pictures command of the main menu reaches the active view.
    Command(ID_PICTURE_CHECK_ALL);
    Serve();
    EXPECT_EQ(pictures->CheckedCount(), 3);

    // Delete released in the list: the frame asks, then the preview has the
    // view delete its selected picture, and the next one is shown.
    ClickRow(1);
    const std::string path = List()->GetRecord(1)->Path();
    QTest::keyClick(List(), Qt::Key_Delete);
    Serve();
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(pictures->PictureCount(), 2);
    EXPECT_EQ(pictures->RowsOnPage(), 2);
    EXPECT_EQ(preview->Path(), List()->GetRecord(1)->Path());
}

TEST_F(PictureBrowsingTest, SortAndViewModeCommandsAndTheHeaderReachTheView)
{
    Command(ID_SORT_BY_SIZE);
    ASSERT_TRUE(WaitFor([this] { return pictures->SortKind() == 2; }));
    EXPECT_EQ(List()->GetRecord(0)->pictureId, ids[2]);  // the smallest first

    Command(ID_VIEW_DETAIL);
    EXPECT_TRUE(pictures->Detail());
    // A click on the header's "Name" item sorts by name.
    CXHeaderCtrl* header = List()->GetHeaderCtrl();
    QTest::mouseClick(header, Qt::LeftButton, {}, header->GetItemRect(1).center());
    ASSERT_TRUE(WaitFor([this] { return pictures->SortKind() == 1; }));
    EXPECT_EQ(List()->GetRecord(0)->pictureId, ids[2]);  // bird, cat, dog
    Command(ID_VIEW_THUMBNAILS);
    EXPECT_FALSE(pictures->Detail());
}

// The popup of a right click is the frame's menu: it shows the view's sort
// and the frame's rules, and its commands reach the view.
TEST_F(PictureBrowsingTest, TheListsPopupMenuFollowsTheViewAndTheFrame)
{
    Command(ID_SORT_BY_SIZE);
    ASSERT_TRUE(WaitFor([this] { return pictures->SortKind() == 2; }));
    const auto popup = [this](CXListCtrl* list, int row) -> QMenu* {
        const QPoint at = list->IconRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        Serve();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                return menu;
        return nullptr;
    };
    QMenu* menu = popup(List(), 0);
    ASSERT_NE(menu, nullptr);
    QAction* bySize = menu->findChild<QAction*>("32874");
    QAction* byName = menu->findChild<QAction*>("32871");
    ASSERT_NE(bySize, nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_TRUE(bySize->isChecked());
    EXPECT_FALSE(byName->isChecked());
    byName->trigger();
    menu->hide();
    EXPECT_TRUE(WaitFor([this] { return pictures->SortKind() == 1; }));

    // Read-only: the frame's rules grey the picture-changing items.
    theProjectReadOnly = true;
    menu = popup(List(), 0);
    ASSERT_NE(menu, nullptr);
    QAction* move = menu->findChild<QAction*>("32846");
    ASSERT_NE(move, nullptr);
    EXPECT_FALSE(move->isEnabled());
    menu->hide();
    theProjectReadOnly = false;
}

TEST_F(PictureBrowsingTest, DoubleClickOpensTheViewerAndTheSlideShowWalksThePictures)
{
    ClickRow(0);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, List()->IconRect(0).center());
    CFullScreen* viewer = preview->Viewer();
    ASSERT_TRUE(WaitFor([viewer] { return viewer->IsFullScreenMode(); }));
    Command(ID_FULLSCREEN_CLOSE);
    ASSERT_TRUE(WaitFor([viewer] { return !viewer->IsFullScreenMode(); }));

    theOptions.slideDelay = 0;
    Command(ID_PICTURE_SLIDE_SHOW);
    ASSERT_TRUE(WaitFor([viewer] { return viewer->IsSlideShow(); }));
    // Each step asks the view for the next picture, which comes back through
    // the preview to the viewer.
    EXPECT_TRUE(WaitFor([this] { return List()->GetSelectedRow() == 2; }));
    EXPECT_EQ(preview->Path(), List()->GetRecord(2)->Path());
    Command(ID_PICTURE_SLIDE_SHOW);
    EXPECT_TRUE(WaitFor([viewer] { return !viewer->IsSlideShow() && !viewer->IsFullScreenMode(); }));
}

TEST_F(PictureBrowsingTest, TheSearchFillsTheSearchViewAndShowInBrowserGoesBack)
{
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "359" && w->isVisible()) {
                w->findChild<QLineEdit*>("1138")->setText("d");  // dog, bird
                QTest::mouseClick(w->findChild<QPushButton*>("1"), Qt::LeftButton);
            }
    });
    Command(ID_PICTURE_SEARCH);
    auto* search = dynamic_cast<CThumbView*>(frame->View(CMainFrame::TAB_SEARCH));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(WaitFor([search] { return search->RowsOnPage() == 2; }));
    EXPECT_EQ(frame->CurrentTab(), CMainFrame::TAB_SEARCH);

    QTest::mouseClick(search->List()->viewport(), Qt::LeftButton, {}, search->List()->IconRect(1).center());
    Serve();
    const int32_t id = search->List()->GetRecord(1)->pictureId;
    EXPECT_EQ(preview->CurrentPictureId(), id);
    Command(ID_PICTURE_SHOW_IN_BROWSER);
    Serve();
    EXPECT_EQ(frame->CurrentTab(), CMainFrame::TAB_PICTURES);
    EXPECT_EQ(pictures->CurrentPictureId(), id);
}

} // namespace

// A slide show started from the menu with the options' effect on changes
// each picture through a transition, and goes on to the next picture.
TEST_F(PictureBrowsingTest, TheMenusSlideShowUsesTheOptionsEffect)
{
    theOptions.slideDelay = 0;
    theOptions.slideEffect = 1;
    CFullScreen* viewer = preview->Viewer();
    ASSERT_NE(viewer, nullptr);
    int transitions = 0;
    QObject::connect(viewer, &CFullScreen::TransitionFinished, [&] { ++transitions; });
    Command(ID_PICTURE_SLIDE_SHOW);
    ASSERT_TRUE(WaitFor([viewer] { return viewer->IsSlideShow(); }));
    EXPECT_TRUE(WaitFor([this] { return List()->GetSelectedRow() == 2; }, 20000));
    EXPECT_GE(transitions, 2);
    Command(ID_PICTURE_SLIDE_SHOW);
    EXPECT_TRUE(WaitFor([viewer] { return !viewer->IsSlideShow() && !viewer->IsFullScreenMode(); }));
}

// Notes and a rating given in the properties dialog stay with the picture and
// show in the list's row.
TEST_F(PictureBrowsingTest, NotesFromThePropertiesDialogReachTheRecordAndTheRow)
{
    ClickRow(2);
    const int32_t id = List()->GetRecord(2)->pictureId;
    QTimer filler;
    bool done = false;
    QObject::connect(&filler, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "357" && w->isVisible())
                if (auto* dialog = qobject_cast<QDialog*>(w)) {
                    dialog->findChild<QLineEdit*>("1119")->setText("a note");
                    QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
                    done = true;
                }
    });
    filler.start(10);
    Command(ID_PICTURE_PROPERTIES);
    ASSERT_TRUE(WaitFor([&] { return done; }));
    filler.stop();
    Serve();
    ASSERT_TRUE(Record(id).has_value());
    EXPECT_EQ(std::string(Record(id)->notes.view()), "a note");
    EXPECT_EQ(std::string(List()->GetRecord(2)->notes.view()), "a note");
}

// A rating and a deletion made in the Search view show in the Pictures view
// when the user goes back to it.
TEST_F(PictureBrowsingTest, ChangesMadeInTheSearchViewShowInThePicturesView)
{
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "359" && w->isVisible()) {
                w->findChild<QLineEdit*>("1138")->setText("d");  // dog, bird
                QTest::mouseClick(w->findChild<QPushButton*>("1"), Qt::LeftButton);
            }
    });
    Command(ID_PICTURE_SEARCH);
    auto* search = dynamic_cast<CThumbView*>(frame->View(CMainFrame::TAB_SEARCH));
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(WaitFor([search] { return search->RowsOnPage() == 2; }));
    CXListCtrl* found = search->List();
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->IconRect(0).center());
    Serve();
    const int32_t rated = found->GetRecord(0)->pictureId;
    Command(ID_RATING_5);
    Serve();
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->IconRect(1).center());
    Serve();
    const int32_t gone = found->GetRecord(1)->pictureId;
    Command(ID_PICTURE_DELETE);
    Serve();
    EXPECT_EQ(search->PictureCount(), 1);

    frame->ActivateTab(CMainFrame::TAB_PICTURES);
    Serve();
    EXPECT_EQ(pictures->PictureCount(), 2);
    ASSERT_EQ(pictures->RowsOnPage(), 2);
    bool ratedShown = false;
    for (int row = 0; row < pictures->RowsOnPage(); ++row) {
        const PictureRecord* r = List()->GetRecord(row);
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r->pictureId, gone);
        if (r->pictureId == rated) {
            ratedShown = true;
            EXPECT_EQ(r->rating, '5');
        }
    }
    EXPECT_TRUE(ratedShown);
}

// The viewer's own popup menu is the frame's: its turn commands come back to
// the viewer, and its rating reaches the picture.
TEST_F(PictureBrowsingTest, TheViewersPopupMenuTurnsAndRatesThePicture)
{
    ClickRow(0);
    const int32_t id = List()->GetRecord(0)->pictureId;
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, List()->IconRect(0).center());
    CFullScreen* viewer = preview->Viewer();
    ASSERT_TRUE(WaitFor([viewer] { return viewer->IsFullScreenMode(); }));
    const auto popup = [viewer]() -> QMenu* {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), viewer->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewer, &event);
        Serve();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                return menu;
        return nullptr;
    };
    QMenu* menu = popup();
    ASSERT_NE(menu, nullptr);
    QAction* flip = menu->findChild<QAction*>(QString::number(ID_FULLSCREEN_FLIP));
    ASSERT_NE(flip, nullptr);
    EXPECT_TRUE(flip->isEnabled());
    flip->trigger();
    menu->hide();
    EXPECT_TRUE(WaitFor([viewer] { return viewer->AppliedTransforms() == std::vector<int>{2}; }));

    menu = popup();
    ASSERT_NE(menu, nullptr);
    QAction* rate = menu->findChild<QAction*>(QString::number(ID_RATING_2));
    ASSERT_NE(rate, nullptr);
    rate->trigger();
    menu->hide();
    EXPECT_TRUE(WaitFor([&] { return Record(id) && Record(id)->rating == '2'; }));
    Command(ID_FULLSCREEN_CLOSE);
    EXPECT_TRUE(WaitFor([viewer] { return !viewer->IsFullScreenMode(); }));
}

// Check all, then Move checked to a new folder: the folder dialog answers,
// the files move and the pictures leave the view.
TEST_F(PictureBrowsingTest, CheckedPicturesMoveToTheFolderTheUserTypes)
{
    Command(ID_PICTURE_CHECK_ALL);
    Serve();
    ASSERT_EQ(pictures->CheckedCount(), 3);
    const std::string target = dir.file("moved") + "/";
    bool answered = false;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && w->findChild<QLineEdit*>("1015")) {
                dialog->findChild<QLineEdit*>("1015")->setText(QString::fromStdString(target));
                QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
                answered = true;
            }
    });
    typist.start(10);
    Command(ID_PICTURE_MOVE_CHECKED);
    typist.stop();
    ASSERT_TRUE(answered);
    Serve();
    for (const char* name : {"cat.jpg", "dog.jpg", "bird.jpg"}) {
        EXPECT_TRUE(std::filesystem::exists(target + name)) << name;
        EXPECT_FALSE(std::filesystem::exists(theProject.GetPictureFolder() + name)) << name;
    }
    EXPECT_EQ(pictures->PictureCount(), 0);
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), 0);
}
