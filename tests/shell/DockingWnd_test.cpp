#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTreeWidgetItem>

#include <functional>
#include <string>
#include <vector>

#include "core/CoreUi.h"
#include "core/ImageInfo.h"
#include "core/NewPicture.h"
#include "core/PictureList.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/RunStart.h"
#include "platform/file/CoreFile.h"
#include "platform/image/ImageFormat.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/progress/IProgress.h"
#include "platform/settings/SettingsStore.h"
#include "res/Strings.h"
#include "shell/qt/DlgDelTask.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/DroppedLink.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/ProfileView.h"
#include "tests/shell/QtTestApp.h"
#include "tests/shell/TaskFormFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace kv {
namespace {

// Answers the questions as told and records what was shown.
class PaneUi final : public CoreUi {
public:
    PaneUi() { SetCoreUi(this); }
    ~PaneUi() override { SetCoreUi(nullptr); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    int Ask(const std::string& text, AskButtons) override
    {
        questions.push_back(text);
        return answer;
    }
    bool AskPassword(const uint8_t* digest) override
    {
        ++passwordPrompts;
        return CProject::PasswordMatches(digest, typedPassword);
    }
    std::unique_ptr<IProgress> CreateProgress(const std::string&) override { return nullptr; }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    int answer = IDNO;
    int passwordPrompts = 0;
    std::string typedPassword;
};

// The Pictures view as the pane talks to it.
class FakePictures : public MessageTarget {
public:
    FakePictures() : hwnd(CreateWindowHandle(this)) {}
    ~FakePictures() override { DestroyWindowHandle(hwnd); }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_DELETE_TASK_PICTURES)
            deletes.push_back(int(wParam));
        return 1;
    }
    const HWND hwnd;
    std::vector<int> deletes;
};

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        theProject.Reset();
        theLinkBase.Clear();
        pane = std::make_unique<CDockingWnd>(nullptr, nullptr, dir.file("profiles.prf"));
        pane->m_picturesWindow = [this] { return pictures.hwnd; };
        pane->m_runNewProject = [this](CDlgNewProject& dialog) {
            dialog.m_strName = "Holiday";
            dialog.m_strPicFolder = dir.file("pics") + "/";
            dialog.m_nFolderMode = 1;
            dialog.m_strProjectPath = dir.file("holiday.kvp");
            return IDOK;
        };
        pane->m_runDelTask = [this](CDlgDelTask& dialog) {
            ++deleteDialogs;
            dialog.m_bKeepPics = 0;
            return IDOK;
        };
    }
    void TearDown() override
    {
        pane.reset();
        theRunningTaskList.FreeRecords();
        theLinkBase.Clear();
        theProject.Reset();
        theProjectReadOnly = false;
        thePartialFiles.Clear();
    }
    int32_t AddTask(const std::string& name, const std::string& url)
    {
        TaskRecord task;
        task.id = 1;
        task.name = name;
        task.startUrl = url;
        return theProject.AddTask(task);
    }

    // The pause state of the project "holiday.kvp".
    std::string PauseBase() const { return CProject::DataFolderOf(dir.file("holiday.kvp")) + "Pause"; }
    // A queue of no link, as a Pause of a run that has fetched every link
    // but the pictures it cut short leaves it.
    void WriteEmptyQueue(const std::string& base)
    {
        CreateDirs(kv::FolderOf(base));
        ASSERT_TRUE(kvtest::WriteFileBytes(base + ".m01", ""));
        ASSERT_TRUE(kvtest::WriteFileBytes(base + ".m02", std::string("\0\0\0\0\xff\xff\xff\xff", 8)));
    }
    // A picture of "holiday.kvp" cut short by a Pause at `name` in its
    // picture folder ("pics"), listed beside its pause files; its path.
    std::string KeepPartialPicture(const std::string& name)
    {
        const std::string folder = dir.file("pics") + "/";
        const std::string picture = kvtest::EncodePicture(kvtest::MakeColorPicture(200, 150), kv::ImageFormatBmp);
        const std::string partial = folder + name;
        CreateDirs(folder);
        CreateDirs(kv::FolderOf(PauseBase()));
        kvtest::WriteFileBytes(partial, picture.substr(0, 20000));
        thePartialFiles.Kept(partial,
                             CImageInfo().MakeUniqueString(int32_t(picture.size()), picture.data(), picture.size()),
                             int32_t(picture.size()));
        EXPECT_TRUE(thePartialFiles.Save(PauseBase() + ".m03", folder));
        thePartialFiles.Clear();
        return partial;
    }

    kvtest::TempDir dir{"kv-pane"};
    PaneUi ui;
    FakePictures pictures;
    std::unique_ptr<CDockingWnd> pane;
    int deleteDialogs = 0;
};

TEST_F(PaneTest, NewProjectMakesTheFileTheRootAndTheCaption)
{
    ASSERT_EQ(pane->NewProject(), 1);
    EXPECT_EQ(pane->ProjectPath(), dir.file("holiday.kvp"));
    EXPECT_EQ(pane->Caption(), "Kestrovane-" + dir.file("holiday.kvp"));
    EXPECT_TRUE(FileExists(dir.file("holiday.kvp")));
    ASSERT_NE(pane->TasksTree()->topLevelItem(0), nullptr);
    EXPECT_EQ(pane->TasksTree()->topLevelItem(0)->text(0).toStdString(), "Holiday");
    const TaskRecord* defaults = theProject.FindTask(0);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->options.profileId, 2);

    // Cancelled: no project is open and the caption is the base alone.
    pane->m_runNewProject = [](CDlgNewProject&) { return IDCANCEL; };
    EXPECT_EQ(pane->NewProject(), 1);
    EXPECT_EQ(pane->ProjectPath(), "");
    EXPECT_EQ(pane->Caption(), "Kestrovane-");
}

TEST_F(PaneTest, NewProjectThatCannotBeWrittenLeavesNoCaptionOfTheOldProject)
{
    ASSERT_EQ(pane->NewProject(), 1);
    ASSERT_EQ(pane->Caption(), "Kestrovane-" + dir.file("holiday.kvp"));
    // The second project goes into a folder that is a file: it cannot be made.
    ASSERT_TRUE(kvtest::WriteFileBytes(dir.file("plain"), "x"));
    pane->m_runNewProject = [this](CDlgNewProject& dialog) {
        dialog.m_strName = "Trip";
        dialog.m_strPicFolder = dir.file("pics2") + "/";
        dialog.m_strProjectPath = dir.file("plain/trip.kvp");
        return IDOK;
    };
    ui.messages.clear();
    EXPECT_EQ(pane->NewProject(), 0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't create project file!"});
    EXPECT_EQ(pane->ProjectPath(), "");
    EXPECT_EQ(pane->Caption(), "Kestrovane-");
}

TEST_F(PaneTest, RemovingTheRootNeverTouchesPictures)
{
    ASSERT_EQ(pane->NewProject(), 1);
    const int32_t id = AddTask("one", "http://127.0.0.1/");
    pane->SaveProject();
    ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);

    pane->TasksTree()->setCurrentItem(pane->TasksTree()->topLevelItem(0));
    EXPECT_EQ(pane->RemoveTask(), 0);
    EXPECT_EQ(deleteDialogs, 0);
    EXPECT_TRUE(pictures.deletes.empty());

    pane->TasksTree()->setCurrentItem(pane->TasksTree()->FindTaskItem(uint32_t(id)));
    EXPECT_EQ(pane->RemoveTask(), 1);
    EXPECT_EQ(pictures.deletes, std::vector<int>{0});
    EXPECT_EQ(theProject.FindTask(id), nullptr);
    EXPECT_EQ(pane->TasksTree()->FindTaskItem(uint32_t(id)), nullptr);
}

TEST_F(PaneTest, OpeningAsksAboutThePausedQueueOnlyWithBothFiles)
{
    ASSERT_EQ(pane->NewProject(), 1);
    AddTask("one", "http://127.0.0.1/");
    pane->CloseProject();
    const std::string base = PauseBase();
    kvtest::WriteFileBytes(base + ".m01", "");
    ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
    EXPECT_TRUE(ui.questions.empty());

    const std::string partial = KeepPartialPicture("cut.bmp");
    WriteEmptyQueue(base);
    // No, at two openings: nothing is loaded and nothing goes; the question
    // comes again.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
        EXPECT_EQ(ui.questions, std::vector<std::string>(size_t(opening), LoadString(60020)));
        EXPECT_FALSE(theRunController.GetStatus().resumeQueue);
        for (const char* ext : {".m01", ".m02", ".m03"})
            EXPECT_TRUE(FileExists(base + ext)) << ext;
        EXPECT_TRUE(FileExists(partial));
    }
    // Yes: the queue is loaded, and the partial picture is listed for it to
    // continue.
    ui.answer = IDYES;
    ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
    EXPECT_EQ(ui.questions.size(), 3u);
    EXPECT_TRUE(theRunController.GetStatus().resumeQueue);
    ASSERT_EQ(thePartialFiles.Entries().size(), 1u);
    EXPECT_EQ(thePartialFiles.Entries()[0].path, partial);
    EXPECT_TRUE(FileExists(partial));

    // No, then Start: the run starts over, nothing will continue the partial
    // picture, and it goes with its list.
    ui.answer = IDNO;
    ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
    EXPECT_GT(PrepareRunQueue(false, RunStartHooks()), 0);
    EXPECT_FALSE(FileExists(partial));
    EXPECT_FALSE(FileExists(base + ".m03"));

    ui.messages.clear();
    EXPECT_EQ(pane->OpenProject(dir.file("missing.kvp")), 0);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Project file not found: " + dir.file("missing.kvp")});
    EXPECT_EQ(pane->ProjectPath(), "");
}

// The list of partial pictures is the open project's: a project that shares
// the picture folder never deletes another's partial pictures, and no close,
// new project or other opening keeps a list that is not the open project's.
TEST_F(PaneTest, ThePartialPicturesListedAreTheOpenProjectsOnly)
{
    ASSERT_EQ(pane->NewProject(), 1);
    AddTask("one", "http://127.0.0.1/");
    pane->CloseProject();
    const std::string partial = KeepPartialPicture("cut.bmp");
    WriteEmptyQueue(PauseBase());
    ui.answer = IDYES;
    auto openPaused = [&] {
        ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
        ASSERT_EQ(thePartialFiles.Entries().size(), 1u);
    };

    // A second project on the same picture folder, and its run's start.
    ASSERT_NO_FATAL_FAILURE(openPaused());
    pane->m_runNewProject = [this](CDlgNewProject& dialog) {
        dialog.m_strName = "Trip";
        dialog.m_strPicFolder = dir.file("pics") + "/";
        dialog.m_nFolderMode = 1;
        dialog.m_strProjectPath = dir.file("trip.kvp");
        return IDOK;
    };
    ASSERT_EQ(pane->NewProject(), 1);
    ASSERT_EQ(theProject.GetPictureFolder(), dir.file("pics") + "/");
    AddTask("two", "http://127.0.0.1/");
    EXPECT_TRUE(thePartialFiles.Entries().empty());
    EXPECT_GT(PrepareRunQueue(false, RunStartHooks()), 0);
    EXPECT_TRUE(FileExists(partial));
    pane->SaveProject();

    // Opened for reading only (open for update elsewhere): no list either.
    ASSERT_NO_FATAL_FAILURE(openPaused());
    {
        CoreFile other;
        ASSERT_TRUE(other.Open(dir.file("trip.kvp"), CoreFile::Mode::Update));
        ASSERT_TRUE(other.TryLockExclusive());
        ASSERT_EQ(pane->OpenProject(dir.file("trip.kvp")), 1);
        EXPECT_TRUE(theProjectReadOnly);
        EXPECT_TRUE(thePartialFiles.Entries().empty());
    }
    // A close, a failed opening, a cancelled new project.
    const std::pair<const char*, std::function<void()>> leaves[] = {
        {"close", [&] { pane->CloseProject(); }},
        {"failed opening", [&] { pane->OpenProject(dir.file("missing.kvp")); }},
        {"new project cancelled",
         [&] {
             pane->m_runNewProject = [](CDlgNewProject&) { return IDCANCEL; };
             pane->NewProject();
         }},
    };
    for (const auto& [name, leave] : leaves) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(openPaused());
        leave();
        EXPECT_TRUE(thePartialFiles.Entries().empty());
    }
    EXPECT_TRUE(FileExists(partial));
}

TEST_F(PaneTest, AProtectedProjectOpensOnlyWithItsPassword)
{
    ASSERT_EQ(pane->NewProject(), 1);
    const int32_t id = AddTask("one", "http://127.0.0.1/");
    pane->SaveProject();
    const auto digest = CProject::MakePasswordDigest("s3cret");
    ASSERT_EQ(theProject.WritePassword("s3cret", digest.data()), 1);
    pane->CloseProject();

    // Cancelled or wrong: no project is open, and nothing is said about a
    // missing file.
    ui.messages.clear();
    ui.typedPassword = "wrong";
    EXPECT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 0);
    EXPECT_EQ(ui.passwordPrompts, 1);
    EXPECT_EQ(pane->ProjectPath(), "");
    EXPECT_EQ(pane->Caption(), "Kestrovane-");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(pane->TasksTree()->topLevelItemCount(), 0);

    ui.typedPassword = "s3cret";
    EXPECT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
    EXPECT_EQ(ui.passwordPrompts, 2);
    EXPECT_NE(pane->TasksTree()->FindTaskItem(uint32_t(id)), nullptr);
}

TEST_F(PaneTest, NewTaskTakesADroppedLinkAndAlwaysLetsItGo)
{
    std::vector<std::pair<std::string, std::string>> shown;  // start URL, name
    int answer = IDOK;
    pane->m_runTaskWizard = [&](CDlgTaskWizard& wizard) {
        TaskRecord values;
        wizard.ReadPages(values);
        shown.emplace_back(values.startUrl.str(), values.name.str());
        return answer;
    };
    // Refused (no project open): the held link is let go, so the next drop
    // is taken.
    StoreDroppedUrl("http://127.0.0.1/refused/", "");
    EXPECT_EQ(pane->NewTask(), 0);
    EXPECT_TRUE(g_droppedUrl.empty());
    EXPECT_FALSE(DroppedUrlTaken());
    EXPECT_TRUE(shown.empty());

    ASSERT_EQ(pane->NewProject(), 1);
    StoreDroppedUrl("http://127.0.0.1/gallery/", "  Gallery  ");
    ASSERT_EQ(pane->NewTask(), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(std::string("http://127.0.0.1/gallery/"), std::string("Gallery")));
    EXPECT_TRUE(g_droppedUrl.empty());
    EXPECT_FALSE(DroppedUrlTaken());
    const int32_t id = pane->SelectedTaskId();
    ASSERT_GT(id, 0);
    ASSERT_NE(theProject.FindTask(id), nullptr);
    EXPECT_EQ(theProject.FindTask(id)->startUrl.str(), "http://127.0.0.1/gallery/");

    // Cancelled: nothing added, the link let go.
    answer = IDCANCEL;
    StoreDroppedUrl("http://127.0.0.1/other/", "");
    EXPECT_EQ(pane->NewTask(), 1);
    EXPECT_TRUE(g_droppedUrl.empty());
    EXPECT_EQ(theProject.GetTaskList().Tasks().size(), 2u);
}

TEST_F(PaneTest, SortingKeepsTheSelectionAndARefusedStartMarksNothing)
{
    ASSERT_EQ(pane->NewProject(), 1);
    AddTask("b", "http://127.0.0.1/b");
    const int32_t a = AddTask("a", "http://127.0.0.1/a");
    AddTask("c", "http://127.0.0.1/c");
    pane->SaveProject();
    ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
    pane->TasksTree()->setCurrentItem(pane->TasksTree()->FindTaskItem(uint32_t(a)));
    pane->SortTasks(1, 1);
    pane->SortTasks(1, 1);
    EXPECT_EQ(pane->SelectedTaskId(), a);
    QTreeWidgetItem* root = pane->TasksTree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0).toStdString(), "a");

    // No monitor view: the start is refused and leaves no task running.
    EXPECT_EQ(pane->StartProject(), 0);
    EXPECT_EQ(theRunningTaskList.Size(), 0u);
    pane->MarkRunningTasks();
    for (int i = 0; i < root->childCount(); ++i)
        EXPECT_NE(pane->TasksTree()->GetState(root->child(i)), CStateTreeCtrl::STATE_RUNNING);
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// The profile editor follows the Profiles tree: what is typed into it goes
// back into the profile it shows, whichever way the user leaves it.
TEST_F(PaneTest, TheProfileEditorShowsTheSelectedProfileAndKeepsItsEdits)
{
    CProfileView editor;
    editor.OnInitialUpdate();
    pane->m_profileEditor = [&editor] { return &editor; };
    auto minWidth = [&editor] { return kvtest::Ctl<QLineEdit>(&editor, 1064); };
    auto stored = [this](int32_t id) { return pane->Profiles().FindProfile(id); };
    CProfileTree* tree = pane->ProfilesTree();

    pane->FillProfilesTree();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(editor.CaptionText(), "Profile");
    EXPECT_FALSE(root->icon(0).isNull());

    // A new profile is selected: the root keeps what was typed for it.
    minWidth()->setText("640");
    ASSERT_EQ(pane->NewProfile(), 1);
    QTreeWidgetItem* added = tree->currentItem();
    ASSERT_NE(added, root);
    const int32_t addedId = CProfileTree::ProfileId(added);
    EXPECT_FALSE(added->icon(0).isNull());
    EXPECT_EQ(stored(0)->minWidth, 640);
    EXPECT_EQ(editor.CaptionText(), stored(addedId)->name.str());
    tree->OnEndLabelEdit(added, QStringLiteral("Wallpapers"));
    EXPECT_EQ(editor.CaptionText(), "Wallpapers");

    // Removing the selected profile leaves the editor on one that is still
    // there.
    ASSERT_EQ(pane->NewProfile(), 1);
    const int32_t doomedId = CProfileTree::ProfileId(tree->currentItem());
    ASSERT_EQ(pane->RemoveProfile(), 1);
    EXPECT_EQ(stored(doomedId), nullptr);
    ASSERT_NE(tree->currentItem(), nullptr);
    ASSERT_NE(stored(CProfileTree::ProfileId(tree->currentItem())), nullptr);
    EXPECT_EQ(editor.CaptionText(), stored(CProfileTree::ProfileId(tree->currentItem()))->name.str());

    // Saving the project stores the profile on show.
    tree->setCurrentItem(added);
    minWidth()->setText("1024");
    ASSERT_EQ(pane->NewProject(), 1);
    ASSERT_EQ(pane->SaveProject(), 1);
    EXPECT_EQ(stored(addedId)->minWidth, 1024);
    EXPECT_EQ(stored(addedId)->name.str(), "Wallpapers");

    // Back on the root: its own values come back, and nothing of the other
    // profile leaks into it.
    tree->setCurrentItem(root);
    EXPECT_EQ(minWidth()->text(), "640");
    EXPECT_EQ(editor.CaptionText(), "Profile");
    EXPECT_EQ(stored(addedId)->minWidth, 1024);
}

} // namespace
} // namespace kv

namespace kv {
namespace {

// A project that goes takes its pictures and the search results with it: a
// new project starts with none, an opened one with its own only.
TEST_F(PaneTest, NewAndOpenedProjectsShowNoPicturesOrResultsOfTheOldOne)
{
    ASSERT_EQ(pane->NewProject(), 1);
    NewPicture p;
    p.taskId = AddTask("one", "http://127.0.0.1/");
    p.localName = "a.jpg";
    p.sourceName = "a.jpg";
    p.SetUniqueString("UQa.jpgxxxxxxxxxxxxxxxxxx");
    const auto stored = theProject.GetPictureDatabase().AddPicture(p, nullptr);
    ASSERT_TRUE(stored.has_value());
    pane->SaveProject();
    theSearchPictureList.Add(*stored);

    pane->m_runNewProject = [](CDlgNewProject&) { return IDCANCEL; };
    ASSERT_EQ(pane->NewProject(), 1);
    EXPECT_EQ(theProject.GetPictureDatabase().GetPictureList().Size(), 0u);
    EXPECT_EQ(theSearchPictureList.Size(), 0u);

    theSearchPictureList.Add(*stored);
    ASSERT_EQ(pane->OpenProject(dir.file("holiday.kvp")), 1);
    EXPECT_EQ(theProject.GetPictureDatabase().GetPictureList().Size(), 1u);
    EXPECT_EQ(theSearchPictureList.Size(), 0u);
}

} // namespace
} // namespace kv
