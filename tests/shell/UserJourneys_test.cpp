// Whole journeys through the program's own windows, offscreen, against a
// local site: what a user does first and what the program shows afterwards,
// across a pause, a closed window and the project opened again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "browser/qt/FullScreen.h"
#include "browser/qt/PreviewBar.h"
#include "browser/qt/SortListCtrl.h"
#include "browser/qt/ThumbView.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "shell/qt/DlgDelTask.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/MonitorView.h"
#include "shell/qt/ProfileTree.h"
#include "shell/qt/ProfileView.h"
#include "shell/qt/QueueView.h"
#include "shell/qt/ReportView.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/GallerySite.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestServer.h"

namespace kv {
namespace {

// Number of pages the gallery site serves. The first test expects a pause to leave at least 3 and
// fewer than kPages pictures saved, and exactly kPages once the resumed run ends.
constexpr int kPages = 16;

// Recording UI whose file-open prompt returns openFile instead of asking, so File > Open opens
// whatever path the test set. The tests read the messages and questions it collects.
class JourneyUi : public kvtest::RecordingUi {
public:
    std::string ChooseOpenFile(const std::string&, const std::string&, const std::string&) override
    {
        return openFile;
    }
    // Empty until a test sets it just before sending ID_FILE_OPEN.
    std::string openFile;
};

// Polls done through QTest::qWaitFor, pumping posted thread messages before each check so notices
// from worker threads reach the views. Returns false on timeout. With a predicate that is always
// false it is a plain pause that keeps events flowing, e.g. the 50 ms waits after a click.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000)
{
    return QTest::qWaitFor(
        [&] {
            PumpThreadMessage();
            return done();
        },
        timeoutMs);
}

// One session of the main window. Start builds and shows the frame and looks up the panes the
// tests drive, Command sends menu commands, and Close destroys it. Two Programs in sequence model
// closing and reopening the program, while the globals theProject, theOptions and theLinkBase
// outlive each one.
struct Program {
    std::unique_ptr<CMainFrame> frame;
    CDockingWnd* pane = nullptr;
    CMonitorView* monitor = nullptr;
    CThumbView* pictures = nullptr;
    CPreviewBar* preview = nullptr;

    // ASSERT_* inside a void member only returns from Start on failure, which is why every caller
    // wraps it in ASSERT_NO_FATAL_FAILURE.
    void Start()
    {
        SetFrameWindowFactory({});
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->resize(1000, 700);
        frame->show();
        QApplication::processEvents();
        theOptions.threadCount = 2;
        theOptions.freeSpace = 0;
        // dynamic_cast gives null when a pane is not of the expected type; the ASSERT_NE checks
        // below stop the test then.
        pane = dynamic_cast<CDockingWnd*>(frame->ProjectPane());
        monitor = dynamic_cast<CMonitorView*>(frame->View(CMainFrame::TAB_MONITOR));
        pictures = dynamic_cast<CThumbView*>(frame->View(CMainFrame::TAB_PICTURES));
        preview = dynamic_cast<CPreviewBar*>(frame->PreviewPane());
        ASSERT_NE(pane, nullptr);
        ASSERT_NE(monitor, nullptr);
        ASSERT_NE(pictures, nullptr);
        ASSERT_NE(preview, nullptr);
    }
    // SendMessage is synchronous: when it returns, the handler and any dialog hooks it calls have
    // already run, so results can be checked at once.
    LRESULT Command(UINT id) { return SendMessage(frame->FrameHandle(), WM_COMMAND, id, 0); }
    // File > New, the dialog answered: a project `name` saved as `path`, its
    // pictures in `pictureFolder` (folder mode 1 unless told otherwise).
    void NewProject(const std::string& name, const std::string& pictureFolder, const std::string& path,
                    int folderMode = 1)
    {
        // The pane calls this hook instead of showing the dialog. Returning IDOK acts as the user
        // confirming. Captures are by value because the hook outlives this call. A negative
        // folderMode leaves the dialog's own default, as the password test does with -1.
        pane->m_runNewProject = [=](CDlgNewProject& dialog) {
            dialog.m_strName = name;
            dialog.m_strPicFolder = pictureFolder + "/";
            if (folderMode >= 0)
                dialog.m_nFolderMode = folderMode;
            dialog.m_strProjectPath = path;
            return IDOK;
        };
        Command(ID_FILE_NEW);
    }
    // Task > New, the wizard taking its start URL from the clipboard.
    void NewTask(const std::string& url)
    {
        // The clipboard is set before the command because the wizard runs inside it; the hook then
        // confirms the wizard unchanged.
        QGuiApplication::clipboard()->setText(QString::fromStdString(url));
        pane->m_runTaskWizard = [](CDlgTaskWizard&) { return IDOK; };
        Command(ID_TASK_NEW);
    }
    void Close()
    {
        // Closed before reset, so the window's close handling runs before its destructor.
        frame->close();
        frame.reset();
        kvtest::DrainQuit();
    }
};

TEST(UserJourneys, APausedProjectComesBackWholeAfterTheProgramIsClosed)
{
    // Settings go to a memory store so nothing persists outside the test. Options are saved here
    // and restored at the end, and the project and link base are cleared because they are globals
    // shared by every test.
    PrepareBrowserEngine();
    kvtest::TestApp();
    SetProcessSettings(MakeMemorySettingsStore());
    JourneyUi ui;
    SetCoreUi(&ui);
    const CAppOptions savedOptions = theOptions;
    theOptions = CAppOptions();
    theProject.Reset();
    theLinkBase.Clear();

    kvtest::GallerySite gallery(kPages, false);
    const std::string site = gallery.IndexUrl();
    kvtest::TempDir dir{"kv-journeys"};
    const std::string projectPath = dir.file("site.kvp");

    // First session: a new project, a task for the site, a run paused halfway.
    Program first;
    ASSERT_NO_FATAL_FAILURE(first.Start());
    first.NewProject("Site", dir.file("pictures"), projectPath);
    ASSERT_EQ(first.pane->ProjectPath(), projectPath);
    first.NewTask(site);
    // The site task is the second in the list; its id is kept to find it in the task tree after
    // reopening.
    ASSERT_EQ(theProject.GetTaskList().Tasks().size(), 2u);
    const int32_t taskId = theProject.GetTaskList().Tasks()[1].id;

    first.Command(ID_TASK_START);
    // The run is already RUNNING when the command returns.
    ASSERT_EQ(first.monitor->Run().GetStatus().state, CRunController::RUN_RUNNING);
    // Waits up to the default 60 s for at least three pictures to be saved.
    ASSERT_TRUE(WaitFor([] { return g_nPicturesSaved.load() >= 3; }));
    first.Command(ID_TASK_PAUSE);
    // After the pause the run is no longer active. The saved count checks below prove it stopped
    // partway: at least 3 but fewer than 16.
    ASSERT_FALSE(first.monitor->Run().GetStatus().active);
    const int32_t saved = theProject.GetPictureDatabase().GetCount();
    ASSERT_GE(saved, 3);
    ASSERT_LT(saved, kPages);

    // The pictures of the run are in the Pictures view.
    ASSERT_TRUE(WaitFor([&] { return first.pictures->PictureCount() == saved; }, 5000))
        << first.pictures->PictureCount() << " shown of " << saved;

    // A picture rated from the menu.
    CXListCtrl* list = first.pictures->List();
    // Clicks the centre of the first icon once rows exist; the 50 ms pause lets the selection
    // reach the preview, whose current id must then be non-negative.
    ASSERT_TRUE(WaitFor([&] { return first.pictures->RowsOnPage() > 0; }, 5000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->IconRect(0).center());
    WaitFor([] { return false; }, 50);
    const int32_t rated = first.preview->CurrentPictureId();
    ASSERT_GE(rated, 0);
    // The rating checked after reopening is the character '4'.
    first.Command(ID_RATING_4);
    WaitFor([] { return false; }, 50);
    first.Close();

    // Second session: the project opened from the menu asks to go on with the
    // paused queue.
    theProject.Reset();
    theLinkBase.Clear();
    Program second;
    ASSERT_NO_FATAL_FAILURE(second.Start());
    ui.openFile = projectPath;
    // Cleared so the single question counted below comes from opening the project.
    ui.questions.clear();
    second.Command(ID_FILE_OPEN);
    ASSERT_EQ(second.pane->ProjectPath(), projectPath);
    EXPECT_EQ(ui.questions.size(), 1u);
    ASSERT_EQ(theProject.GetTaskList().Tasks().size(), 2u);
    // The tree is searched by the task id saved in the first session, cast to the tree's unsigned
    // id type.
    EXPECT_NE(second.pane->TasksTree()->FindTaskItem(uint32_t(taskId)), nullptr);
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), saved);
    ASSERT_TRUE(WaitFor([&] { return second.pictures->PictureCount() == saved; }, 5000))
        << second.pictures->PictureCount() << " shown of " << saved;
    const auto record = theProject.GetPictureDatabase().GetPictureList().FindPicture(rated);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->rating, '4');
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);
    EXPECT_GT(theLinkBase.QueuedCount(), 0);
    // The Queue tab lists the paused links.
    auto* queue = dynamic_cast<CQueueView*>(second.frame->View(CMainFrame::TAB_QUEUE));
    ASSERT_NE(queue, nullptr);
    // The Queue view must end with exactly as many rows as the link base holds queued.
    EXPECT_TRUE(WaitFor([&] { return queue->GetItemCount() == theLinkBase.QueuedCount(); }, 5000))
        << queue->GetItemCount() << " listed of " << theLinkBase.QueuedCount();

    // Start goes on with the queue to the end; every picture is then shown.
    second.Command(ID_TASK_START);
    ASSERT_EQ(second.monitor->Run().GetStatus().state, CRunController::RUN_RUNNING);
    // Waits up to 60 s for the resumed run to finish.
    ASSERT_TRUE(WaitFor([&] { return !second.monitor->Run().GetStatus().active; }));
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), kPages);
    EXPECT_TRUE(WaitFor([&] { return second.pictures->PictureCount() == kPages; }, 5000))
        << second.pictures->PictureCount();
    {
        // The index is fetched only once across both sessions, so the second session went on from
        // the saved queue instead of starting over; any other path may be fetched at most twice.
        std::map<std::string, int> requests = gallery.Requests();
        EXPECT_EQ(requests["/index.html"], 1);
        for (const auto& [path, count] : requests)
            EXPECT_LE(count, 2) << path;
    }

    // The maintenance passes of the Project menu reopen the project with its
    // pictures.
    for (const UINT pass : {ID_DATABASE_REBUILD_THUMBNAILS, ID_DATABASE_OPTIMIZE_THUMBNAILS,
                            ID_DATABASE_OPTIMIZE_PROJECT}) {
        // Cleared per pass so each pass's messages are counted alone. OPTIMIZE_THUMBNAILS must
        // report nothing; the other two passes must report exactly one message beginning with the
        // picture count, e.g. "16 " for 16 pages (rfind at position 0 is a starts-with test).
        ui.messages.clear();
        second.Command(pass);
        // Each pass tells how many pictures it kept, or why it failed.
        ASSERT_EQ(ui.messages.size(), pass == ID_DATABASE_OPTIMIZE_THUMBNAILS ? 0u : 1u) << pass;
        if (!ui.messages.empty()) {
            EXPECT_EQ(ui.messages[0].rfind(std::to_string(kPages) + " ", 0), 0u) << ui.messages[0];
        }
        EXPECT_EQ(second.pane->ProjectPath(), projectPath) << pass;
        EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), kPages) << pass;
        EXPECT_TRUE(WaitFor([&] { return second.pictures->PictureCount() == kPages; }, 5000))
            << pass << ": " << second.pictures->PictureCount();
    }
    // The rating set in the first session survives the resumed run and all three maintenance
    // passes.
    const auto again = theProject.GetPictureDatabase().GetPictureList().FindPicture(rated);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->rating, '4');

    // The project opened as the command line opens it, with the slide show
    // asked for at once: it starts on the project's pictures and walks them.
    theOptions.slideDelay = 0;
    theOptions.slideEffect = 0;
    // OpenProjectFile returns non-zero when the project opened.
    ASSERT_NE(second.frame->OpenProjectFile(projectPath), 0);
    // The same command toggles the show: this one turns it on, the second one below turns it off.
    second.Command(ID_PICTURE_SLIDE_SHOW);
    CFullScreen* viewer = second.preview->Viewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(WaitFor([&] { return viewer->IsSlideShow() && viewer->IsFullScreenMode(); }, 5000));
    // A selected row of 2 or more shows the show has moved through the picture list.
    EXPECT_TRUE(WaitFor([&] { return second.pictures->List()->GetSelectedRow() >= 2; }, 10000))
        << second.pictures->List()->GetSelectedRow();
    EXPECT_FALSE(second.preview->Path().empty());
    second.Command(ID_PICTURE_SLIDE_SHOW);
    EXPECT_TRUE(WaitFor([&] { return !viewer->IsSlideShow() && !viewer->IsFullScreenMode(); }, 5000));

    // The task removed with its pictures: the files go and the view empties
    // (the emptied picture folder goes too; the next start makes it again).
    second.pane->TasksTree()->setCurrentItem(second.pane->TasksTree()->FindTaskItem(uint32_t(taskId)));
    second.pane->m_runDelTask = [](CDlgDelTask& dialog) {
        dialog.m_bKeepPics = 0;
        return IDOK;
    };
    second.Command(ID_TASK_REMOVE);
    EXPECT_EQ(theProject.GetTaskList().Tasks().size(), 1u);
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), 0);
    EXPECT_TRUE(WaitFor([&] { return second.pictures->PictureCount() == 0; }, 5000))
        << second.pictures->PictureCount();
    // The exists check matters because the emptied folder may be gone, and
    // recursive_directory_iterator throws on a missing path. Only regular files are counted, so
    // leftover subfolders do not fail the check.
    size_t files = 0;
    if (std::filesystem::exists(dir.file("pictures"))) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("pictures")))
            files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 0u);

    second.Close();
    // Teardown mirrors setup; the UI is detached before the local JourneyUi goes out of scope.
    SetCoreUi(nullptr);
    theOptions = savedOptions;
    theProject.Reset();
    SetProcessSettings(nullptr);
}

// A picture that failed goes to the Report; moved back to the queue from
// there, the next Start fetches it again and it joins the pictures.
TEST(UserJourneys, AFailedPictureMovedBackToTheQueueIsFetchedByTheNextStart)
{
    PrepareBrowserEngine();
    kvtest::TestApp();
    SetProcessSettings(MakeMemorySettingsStore());
    JourneyUi ui;
    SetCoreUi(&ui);
    const CAppOptions savedOptions = theOptions;
    theOptions = CAppOptions();
    theProject.Reset();
    theLinkBase.Clear();

    // The server counts requests per path under a mutex because handlers run on server threads.
    // The index links a.jpg and late.jpg. late.jpg answers 404 on its first request and a 50 px
    // picture from the second on; a.jpg is always a 40 px picture.
    kvtest::TestServer http;
    std::mutex lock;
    std::map<std::string, int> requests;
    http.Server().Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        int count = 0;
        {
            std::lock_guard guard(lock);
            count = ++requests[req.path];
        }
        if (req.path == "/index.html") {
            res.set_content("<html><body><img src=\"a.jpg\"><img src=\"late.jpg\"></body></html>", "text/html");
        } else if (req.path == "/a.jpg" || (req.path == "/late.jpg" && count > 1)) {
            res.set_content(kvtest::EncodePicture(kvtest::MakeColorPicture(req.path == "/a.jpg" ? 40 : 50, 30),
                                                  ImageFormatJpg),
                            "image/jpeg");
        } else {
            res.status = 404;
        }
    });
    http.Start();
    kvtest::TempDir dir{"kv-journeys"};

    Program program;
    ASSERT_NO_FATAL_FAILURE(program.Start());
    program.NewProject("Site", dir.file("pictures"), dir.file("site.kvp"));
    program.NewTask(http.BaseUrl() + "/index.html");

    program.Command(ID_TASK_START);
    // First run: a.jpg is saved and the failed late.jpg is the single error row in the Report.
    ASSERT_TRUE(WaitFor([&] { return !program.monitor->Run().GetStatus().active; }));
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), 1);
    auto* report = dynamic_cast<CReportView*>(program.frame->View(CMainFrame::TAB_REPORT));
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->GetErrorList()->GetItemCount(), 1);

    // The Move all button is found by its object name, the number kMoveAll.
    auto* moveAll = report->findChild<QPushButton*>(QString::number(CReportView::kMoveAll));
    ASSERT_NE(moveAll, nullptr);
    ASSERT_TRUE(moveAll->isEnabled());
    moveAll->click();
    // Moving the error empties the Report and puts exactly one link back in the queue.
    EXPECT_EQ(report->GetErrorList()->GetItemCount(), 0);
    EXPECT_EQ(theLinkBase.QueuedCount(), 1);
    auto* queue = dynamic_cast<CQueueView*>(program.frame->View(CMainFrame::TAB_QUEUE));
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(WaitFor([&] { return queue->GetItemCount() == 1; }, 5000)) << queue->GetItemCount();

    // With "Auto select new picture" on, the new picture shows in the preview.
    if (!theOptions.autoSelect)
        program.Command(ID_VIEW_AUTO_SELECT);
    ASSERT_TRUE(theOptions.autoSelect);
    ui.messages.clear();
    program.Command(ID_TASK_START);
    // On failure the first UI message is printed to show why the run did not start.
    ASSERT_EQ(program.monitor->Run().GetStatus().state, CRunController::RUN_RUNNING) << (ui.messages.empty() ? "" : ui.messages[0]);
    ASSERT_TRUE(WaitFor([&] { return !program.monitor->Run().GetStatus().active; }));
    EXPECT_EQ(theProject.GetPictureDatabase().GetCount(), 2);
    // Source name of the picture the preview shows, or an empty string when its id is not in the
    // database.
    const auto shownSource = [&] {
        const auto r = theProject.GetPictureDatabase().GetPictureList().FindPicture(program.preview->CurrentPictureId());
        return r ? std::string(r->sourceName.view()) : std::string();
    };
    EXPECT_TRUE(WaitFor([&] { return shownSource() == "late.jpg"; }, 5000)) << shownSource();
    EXPECT_TRUE(WaitFor([&] { return program.pictures->PictureCount() == 2; }, 5000)) << program.pictures->PictureCount();
    EXPECT_EQ(report->GetErrorList()->GetItemCount(), 0);
    {
        std::lock_guard guard(lock);
        // late.jpg was fetched exactly twice, once failing and once after the move, and the second
        // start did not fetch the index again.
        EXPECT_EQ(requests["/late.jpg"], 2);
        EXPECT_EQ(requests["/index.html"], 1);
    }
    program.Close();
    SetCoreUi(nullptr);
    theOptions = savedOptions;
    theProject.Reset();
    SetProcessSettings(nullptr);
}

// A password set from the Project menu guards the project when it is opened
// again: the prompt comes up, and a refused password leaves it closed.
TEST(UserJourneys, APasswordSetFromTheMenuIsAskedWhenTheProjectOpensAgain)
{
    kvtest::TestApp();
    SetProcessSettings(MakeMemorySettingsStore());
    // Accepts only the digest of "secret", compared over 16 bytes, and counts how often it is
    // asked.
    class PasswordUi : public JourneyUi {
    public:
        bool AskPassword(const uint8_t* digest) override
        {
            ++asked;
            return std::equal(digest, digest + 16, CProject::MakePasswordDigest("secret").begin());
        }
        int asked = 0;
    } ui;
    SetCoreUi(&ui);
    theProject.Reset();
    kvtest::TempDir dir{"kv-journeys"};
    const std::string projectPath = dir.file("guarded.kvp");

    Program first;
    ASSERT_NO_FATAL_FAILURE(first.Start());
    // -1 keeps the dialog's default folder mode.
    first.NewProject("Guarded", dir.file("pictures"), projectPath, -1);
    ASSERT_EQ(first.pane->ProjectPath(), projectPath);
    bool typed = false;
    // The password dialog runs modally inside the command, so a 10 ms timer plays the user. When
    // the dialog is visible, it types the same text into both fields and clicks the button, and
    // typed records that this happened.
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "dlg364" && w->isVisible()) {
                w->findChild<QLineEdit*>("1016")->setText("secret");
                w->findChild<QLineEdit*>("1017")->setText("secret");
                QTest::mouseClick(w->findChild<QPushButton*>("1"), Qt::LeftButton);
                typed = true;
            }
    });
    typist.start(10);
    first.Command(ID_PROJECT_SET_PASSWORD);
    typist.stop();
    ASSERT_TRUE(typed);
    // No message means the password was accepted without complaint.
    EXPECT_TRUE(ui.messages.empty());
    first.Close();
    theProject.Reset();

    Program second;
    ASSERT_NO_FATAL_FAILURE(second.Start());
    ui.openFile = projectPath;
    second.Command(ID_FILE_OPEN);
    // One prompt, answered with the right password, and the project opened.
    EXPECT_EQ(ui.asked, 1);
    EXPECT_EQ(second.pane->ProjectPath(), projectPath);
    EXPECT_TRUE(theProject.IsOpen());
    second.Close();
    theProject.Reset();

    // The wrong password: the project stays closed.
    class WrongUi : public JourneyUi {
    public:
        bool AskPassword(const uint8_t*) override { return false; }
    } wrong;
    // The new UI replaces ui, so it needs its own openFile.
    wrong.openFile = projectPath;
    SetCoreUi(&wrong);
    Program third;
    ASSERT_NO_FATAL_FAILURE(third.Start());
    third.Command(ID_FILE_OPEN);
    EXPECT_TRUE(third.pane->ProjectPath().empty());
    EXPECT_FALSE(theProject.IsOpen());
    third.Close();
    SetCoreUi(nullptr);
    theProject.Reset();
    SetProcessSettings(nullptr);
}

// The profile edited in the Profiles tab filters the next run of the tasks
// that use it.
TEST(UserJourneys, AProfileEditedInTheProfilesTabFiltersTheNextRun)
{
    PrepareBrowserEngine();
    kvtest::TestApp();
    SetProcessSettings(MakeMemorySettingsStore());
    JourneyUi ui;
    SetCoreUi(&ui);
    const CAppOptions savedOptions = theOptions;
    theOptions = CAppOptions();
    theProject.Reset();
    theLinkBase.Clear();

    kvtest::TestServer http;
    // The index links two pictures, 40 and 90 pixels wide. The minimum width of 60 set below
    // should drop the 40 px one and keep the 90 px one.
    http.Server().Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/index.html") {
            res.set_content("<html><body><img src=\"narrow.jpg\"><img src=\"wide.jpg\"></body></html>", "text/html");
        } else if (req.path == "/narrow.jpg" || req.path == "/wide.jpg") {
            const int width = req.path == "/narrow.jpg" ? 40 : 90;
            res.set_content(kvtest::EncodePicture(kvtest::MakeColorPicture(width, 30), ImageFormatJpg), "image/jpeg");
        } else {
            res.status = 404;
        }
    });
    http.Start();
    kvtest::TempDir dir{"kv-journeys"};

    Program program;
    ASSERT_NO_FATAL_FAILURE(program.Start());
    program.NewProject("Site", dir.file("pictures"), dir.file("site.kvp"));
    program.NewTask(http.BaseUrl() + "/index.html");
    ASSERT_EQ(theProject.GetTaskList().Tasks().size(), 2u);
    // The profile the site task uses; its item is selected in the tree below.
    const int32_t profileId = theProject.GetTaskList().Tasks()[1].options.profileId;

    // The Profiles tab: a second profile is made (the run reads the profiles
    // only when there is more than the root, here the one the pane set up),
    // then the task's profile gets a minimum width.
    auto* paneTabs = program.pane->findChild<QTabWidget*>();
    ASSERT_NE(paneTabs, nullptr);
    // Index 1 of the pane's tabs is the Profiles tab; index 0 is restored before the run.
    paneTabs->setCurrentIndex(1);
    program.Command(ID_PROFILE_NEW);
    ASSERT_EQ(program.pane->Profiles().Profiles().size(), 2u);
    // The new profile is offered to the tasks, not given to the one shown.
    auto* choice = program.frame->View(CMainFrame::TAB_OPTION)->findChild<QComboBox*>("1043");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->count(), 1);
    EXPECT_EQ(choice->currentIndex(), -1);
    CProfileTree* tree = program.pane->ProfilesTree();
    // Compared as int64_t so the tree's id type and the task's int32_t match without sign
    // surprises. Selecting the item makes the profile editor the active view.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (int64_t(CProfileTree::ProfileId(tree->topLevelItem(i))) == int64_t(profileId))
            tree->setCurrentItem(tree->topLevelItem(i));
    auto* editor = dynamic_cast<CProfileView*>(program.frame->ActiveView());
    ASSERT_NE(editor, nullptr);
    auto* minWidth = editor->findChild<QLineEdit*>("1064");
    ASSERT_NE(minWidth, nullptr);
    minWidth->setText("60");
    paneTabs->setCurrentIndex(0);

    program.Command(ID_TASK_START);
    ASSERT_EQ(program.monitor->Run().GetStatus().state, CRunController::RUN_RUNNING) << (ui.messages.empty() ? "" : ui.messages[0]);
    ASSERT_TRUE(WaitFor([&] { return !program.monitor->Run().GetStatus().active; }));
    ASSERT_EQ(theProject.GetPictureDatabase().GetCount(), 1);
    // The one picture left, looked up by id 1, must be wide.jpg: 90 ≥ 60 kept it, while 40 < 60
    // dropped narrow.jpg.
    const auto kept = theProject.GetPictureDatabase().GetPictureList().FindPicture(1);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(std::string(kept->sourceName.view()), "wide.jpg");
    program.Close();
    SetCoreUi(nullptr);
    theOptions = savedOptions;
    theProject.Reset();
    SetProcessSettings(nullptr);
}

} // namespace
} // namespace kv
