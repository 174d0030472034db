// The help says what the program does: each test reads a statement of the
// help pages beside the behaviour or the value it names (an option's range
// and first value, a field's limit, a command's key, what a box shows, the
// state a new task comes in).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "browser/PictureSearch.h"
#include "browser/qt/ThumbView.h"
#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "engine/LinkBase.h"
#include "engine/RunController.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/file/CoreFile.h"
#include "platform/help/HelpSearch.h"
#include "platform/image/ImageFormat.h"
#include "platform/messages/Pumps.h"
#include "platform/shellops/Wallpaper.h"
#include "res/CommandIds.h"
#include "res/CommandTable.h"
#include "shell/qt/AboutDlg.h"
#include "shell/qt/DlgDelTask.h"
#include "shell/qt/DlgKeyTest.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/KeywordTestPrompt.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/PasswordForm.h"
#include "shell/qt/SetPasswd.h"
#include "shell/qt/StateTreeCtrl.h"
#include "tests/shell/DialogTestUi.h"
#include "tests/shell/RealFrame.h"
#include "tests/shell/TaskFormFixtures.h"
#include "tests/support/HelpPages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace kv {
namespace {

std::vector<kvtest::HelpRow> Rows(const char* page)
{
    return kvtest::HelpTableRows(kvtest::ReadFileBytes(kvtest::SourceHelpFolder() + page));
}

std::string Page(const char* page) { return HelpPlainText(kvtest::ReadFileBytes(kvtest::SourceHelpFolder() + page)); }

// The cell `column` of the row that `first` names, or "" with a failure.
std::string Cell(const std::vector<kvtest::HelpRow>& rows, const std::string& first, size_t column)
{
    const kvtest::HelpRow* row = kvtest::FindHelpRow(rows, first);
    if (!row || row->cells.size() <= column) {
        ADD_FAILURE() << "no cell " << column << " in the row of " << first;
        return {};
    }
    return row->cells[column];
}

bool Says(const std::string& text, const std::string& words) { return text.find(words) != std::string::npos; }

// The Options dialog's fields as the help's tables name them.
struct OptionRow {
    const char* label;
    uint32_t CAppOptions::*number;
    std::string CAppOptions::*text;
};
const OptionRow kOptionRows[] = {
    {"Connect to the Internet using a proxy server", &CAppOptions::useProxy, nullptr},
    {"Port:", &CAppOptions::proxyPort, nullptr},
    {"Username:", nullptr, &CAppOptions::proxyUser},
    {"Password:", nullptr, &CAppOptions::proxyPassword},
    {"Identiry as:", nullptr, &CAppOptions::agent},
    {"Max connections(1~50):", &CAppOptions::threadCount, nullptr},
    {"Timeout(1~999): seconds", &CAppOptions::timeout, nullptr},
    {"Pause between connections(0~999): seconds", &CAppOptions::delay, nullptr},
    {"Max retries(0~99):", &CAppOptions::retry, nullptr},
    {"Don't use IE cookie", &CAppOptions::noCookie, nullptr},
    {"Pause when disk free space less than(0~9999): MB", &CAppOptions::freeSpace, nullptr},
    {"Pause when download(0~999999): Pictures", &CAppOptions::maxPicture, nullptr},
    {"Auto save queue every(0~999): Minutes", &CAppOptions::autoSaveQueue, nullptr},
    {"Thumbnails per page(1~500):", &CAppOptions::picPerPage, nullptr},
    {"Auto select new picture", &CAppOptions::autoSelect, nullptr},
    {"Store thumbnails", &CAppOptions::saveThumb, nullptr},
    {"Hide to system tray icon when minimized", &CAppOptions::trayIcon, nullptr},
    {"Repeat", &CAppOptions::slideRepeat, nullptr},
    {"Slide Effect", &CAppOptions::slideEffect, nullptr},
    {"Hide Cursor", &CAppOptions::slideHideCursor, nullptr},
    {"Delay(Second):", &CAppOptions::slideDelay, nullptr},
    {"Show Tip of the day at StartUp.", &CAppOptions::showTips, nullptr},
    {"Show welcome dialog at StartUp.", &CAppOptions::startupDialog, nullptr},
    {"Show splash screen window at StartUp.", &CAppOptions::showSplash, nullptr},
};

TEST(HelpStatements, OptionsPagesStateEachFieldsRangeAndFirstValue)
{
    const auto rows = Rows("optionsdialogbox.htm");
    for (const OptionRow& o : kOptionRows) {
        const COptionField& f = o.number ? AppOptionField(o.number) : AppOptionField(o.text);
        const std::string limits = Cell(rows, o.label, 2);
        if (f.kind == COptionField::Text || f.kind == COptionField::Password) {
            EXPECT_TRUE(Says(limits, "Up to " + std::to_string(f.pageMax) + " characters")) << o.label << ": " << limits;
            if (*f.defaultText) {
                EXPECT_TRUE(Says(limits, "At first \"" + std::string(f.defaultText) + "\"")) << o.label;
            }
        } else if (f.pageMax == 0) {  // a check box
            EXPECT_TRUE(Says(limits, f.defaultNumber ? "On at first" : "Off at first")) << o.label << ": " << limits;
        } else {
            EXPECT_TRUE(Says(limits, std::to_string(f.pageMin) + " to " + std::to_string(f.pageMax)))
                << o.label << ": " << limits;
            if (f.kind == COptionField::Number) {
                EXPECT_TRUE(Says(limits, std::to_string(f.defaultNumber) + " at first")) << o.label << ": " << limits;
            }
            if (f.maximum != 0 && f.maximum < f.pageMax) {
                EXPECT_TRUE(Says(limits, "at most " + std::to_string(f.maximum))) << o.label << ": " << limits;
            }
        }
    }
    // The radio groups: the choice the help calls the first is the default.
    EXPECT_EQ(Cell(rows, AppOptionField(&CAppOptions::fitPage).defaultNumber ? "Full Size" : "Fit Picture", 2),
              "The choice at first.");
    const char* slideOrders[] = {"Forward", "Reverse", "Random"};
    EXPECT_EQ(Cell(rows, slideOrders[AppOptionField(&CAppOptions::slideType).defaultNumber], 2), "The choice at first.");
}

// 20000 as the pages write it: "20,000".
std::string WithThousands(int n)
{
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

TEST(HelpStatements, TheLiteProjectStatesTheLimitTheRunKeeps)
{
    // The Lite choice, as the page shows it, and what the help says of it
    // name the count above which the run controller aborts a one-folder run.
    const std::string limit = WithThousands(CRunLimits::kOneFolderLimit);
    const auto rows = Rows("optionsdialogbox.htm");
    const std::string choice = "Lite Project (Save all pictures into one folder, up to " + limit + " pictures.)";
    EXPECT_TRUE(Says(Cell(rows, choice, 1), "aborted when the project holds more than " + limit + " pictures"));
}

TEST(HelpStatements, TheCommandsPageGivesTheKeysThatWork)
{
    const auto rows = Rows("commands.htm");
    for (const CommandInfo& c : Commands()) {
        if (!c.menuText)
            continue;
        const std::string key = Cell(rows, "id" + std::to_string(c.id), 1);
        if (c.key) {
            EXPECT_EQ(key, c.key) << c.name;
            continue;
        }
        if (key.empty())
            continue;
        // A key without an accelerator is the one the menu shows, which the
        // window that offers the command handles itself (Space, Del, Enter).
        const std::string menu = c.menuText;
        const size_t tab = menu.find('\t');
        ASSERT_NE(tab, std::string::npos) << c.name << " shows no key, the help gives " << key;
        const std::string shown = menu.substr(tab + 1);
        EXPECT_TRUE(QString::fromStdString(shown).compare(QString::fromStdString(key), Qt::CaseInsensitive) == 0)
            << c.name << ": the menu shows " << shown << ", the help gives " << key;
        // ... and never a key that the accelerators give a command without
        // a handler.
        for (const Accelerator& a : Accelerators()) {
            if (key == a.key) {
                EXPECT_NE(FindCommand(a.id)->handler, CommandHandler::None) << c.name << ": " << key;
            }
        }
    }
}

TEST(HelpStatements, F1IsNotPromisedSinceTheKeyHasNoHandler)
{
    const CommandInfo* f1 = nullptr;
    for (const Accelerator& a : Accelerators())
        if (std::string(a.key) == "F1")
            f1 = FindCommand(a.id);
    ASSERT_NE(f1, nullptr);
    ASSERT_EQ(f1->handler, CommandHandler::None);
    // The menu still shows "Contents F1": the help says the key does nothing.
    ASSERT_TRUE(Says(FindCommand(ID_HELP_FINDER)->menuText, "\tF1"));
    const auto rows = Rows("commands.htm");
    EXPECT_EQ(Cell(rows, "id" + std::to_string(ID_HELP_FINDER), 1), "");
    EXPECT_TRUE(Says(Cell(rows, "id" + std::to_string(ID_HELP_FINDER), 2), "the F1 key does nothing"));
    EXPECT_TRUE(Says(Page("index.htm"), "The F1 key opens no help."));
}

TEST(HelpStatements, TheProjectPasswordRowStatesTheFieldsLimit)
{
    kvtest::DialogTestUi ui;
    CSetPasswd dialog;
    for (const int id : {1016, 1017}) {
        auto* edit = kvtest::Find<QLineEdit>(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        EXPECT_EQ(edit->maxLength(), kPasswordChars) << id;
    }
    const std::string row = Cell(Rows("commands.htm"), "id" + std::to_string(ID_PROJECT_SET_PASSWORD), 2);
    EXPECT_TRUE(Says(row, "up to " + std::to_string(kPasswordChars) + " characters")) << row;
}

// Where a picture folder is chosen and where deleted pictures' files go, the
// help says that a folder two projects share lets one delete the other's
// pictures; and Optimize keeps a file only for a name in the same letters.
TEST(HelpStatements, ASharedPictureFolderIsWarnedOfWhereItIsChosenAndEmptied)
{
    const auto rows = Rows("commands.htm");
    for (const uint32_t id : {ID_FILE_NEW, ID_PROJECT_PROPERTIES, ID_DATABASE_OPTIMIZE_PROJECT}) {
        const std::string row = Cell(rows, "id" + std::to_string(id), 2);
        EXPECT_TRUE(Says(row, "a picture folder shared by two projects lets one project's")) << id << ": " << row;
        EXPECT_TRUE(Says(row, "delete pictures the other records")) << id << ": " << row;
    }
    const std::string optimize = Cell(rows, "id" + std::to_string(ID_DATABASE_OPTIMIZE_PROJECT), 2);
    EXPECT_TRUE(Says(optimize, "in the same letters or as the same file")) << optimize;
    EXPECT_TRUE(Says(optimize, "a picture that only has such a name goes as any other")) << optimize;
    EXPECT_FALSE(Says(optimize, "in any case of its letters")) << optimize;
}

TEST(HelpStatements, TheAboutRowSaysWhatTheBoxShows)
{
    kvtest::DialogTestUi ui;
    CAboutDlg about;
    std::string shown;
    for (const QLabel* label : about.findChildren<QLabel*>())
        shown += label->text().toStdString() + "\n";
    EXPECT_TRUE(Says(shown, "Kestrovane"));
    EXPECT_TRUE(Says(shown, "Copyright"));
    const bool showsVersion = QString::fromStdString(shown).contains(QRegularExpression("\\d+\\.\\d+"));
    const std::string row = Cell(Rows("commands.htm"), "id" + std::to_string(ID_APP_ABOUT), 2);
    EXPECT_EQ(Says(row, "version"), showsVersion) << row;
    EXPECT_TRUE(Says(row, "name")) << row;
    EXPECT_TRUE(Says(row, "copyright")) << row;
}

// A field's limit as the help states it in its table: the first number after
// "Up to" or "takes up to".
std::optional<int> StatedLimit(const std::string& cell)
{
    const QRegularExpressionMatch m = QRegularExpression("[Uu]p to (\\d+)").match(QString::fromStdString(cell));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

TEST(HelpStatements, TheNewTaskFieldsTakeWhatTheHelpSays)
{
    kvtest::DialogTestUi ui;
    const CProfileList profiles = kvtest::MakeProfiles();
    CDlgTaskWizard wizard;
    wizard.AddTaskPages(&profiles);
    wizard.FillPages(TaskRecord());
    wizard.OnInitDialog();
    const auto rows = Rows("picturetab2.htm");
    const struct {
        const char* label;
        int page;
        int id;
    } fields[] = {{"Task name:", 0, 1151}, {"Starting address(URL):", 0, 1038}, {"Account:", 0, 1078},
                  {"Password:", 0, 1016},  {"Manual Login URL:", 0, 1182},      {"This page and ... level(s)", 1, 1051}};
    for (const auto& f : fields) {
        wizard.SelectPage(f.page);
        auto* edit = wizard.Page(f.page)->GetSafeHwnd()->findChild<QLineEdit*>(QString::number(f.id));
        ASSERT_NE(edit, nullptr) << f.label;
        const std::string cell = Cell(rows, f.label, 2);
        EXPECT_EQ(StatedLimit(cell), edit->maxLength()) << f.label << ": " << cell;
    }
}

TEST(HelpStatements, TheKeywordTestAndSearchFieldsTakeWhatTheHelpSays)
{
    kvtest::DialogTestUi ui;
    CDlgKeyTest dialog;
    const auto keyRows = Rows("regularexpression.htm");
    EXPECT_EQ(StatedLimit(Cell(keyRows, "URL:", 2)), CDlgKeyTest::kMaxUrl);
    EXPECT_EQ(StatedLimit(Cell(keyRows, "Keyword:", 2)), kvtest::Find<QLineEdit>(dialog, 1015)->maxLength());
    const auto searchRows = Rows("searchpictures.htm");
    for (const char* label : {"Filename include:", "Local filename include:", "Referrer URL include:", "Notes include:"})
        EXPECT_EQ(StatedLimit(Cell(searchRows, label, 2)), int(SearchCriteria::kMaxText)) << label;
}

TEST(HelpStatements, TheKeywordTestQuotesItsAnswersAsTheProgramGivesThem)
{
    const std::string page = Page("regularexpression.htm");
    for (const char* text : {kMatchText, kNoMatchText, kBadPatternText, kAskUrlText, kAskKeywordText})
        EXPECT_TRUE(Says(page, std::string("\"") + text + "\"")) << text;
}

TEST(HelpStatements, ANewTaskComesCheckedAsTheHelpSays)
{
    kvtest::DialogTestUi ui;
    kvtest::TempDir dir{"kv-help-task"};
    theProject.Reset();
    theLinkBase.Clear();
    {
        CDockingWnd pane(nullptr, nullptr, dir.file("profiles.prf"));
        pane.m_runNewProject = [&](CDlgNewProject& dialog) {
            dialog.m_strName = "Help";
            dialog.m_strPicFolder = dir.file("pics") + "/";
            dialog.m_nFolderMode = 1;
            dialog.m_strProjectPath = dir.file("help.kvp");
            return IDOK;
        };
        pane.m_runTaskWizard = [](CDlgTaskWizard&) { return IDOK; };
        ASSERT_EQ(pane.NewProject(), 1);
        ASSERT_EQ(pane.NewTask(), 1);
        const int32_t id = pane.SelectedTaskId();
        ASSERT_NE(theProject.FindTask(id), nullptr);
        EXPECT_EQ(theProject.FindTask(id)->checkState, 0);  // 0: taken into the next run
        QTreeWidgetItem* item = pane.TasksTree()->currentItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(pane.TasksTree()->GetState(item), CStateTreeCtrl::STATE_ENABLED);
    }
    const std::string page = Page("picturetab2.htm");
    EXPECT_TRUE(Says(page, "A new task comes checked in the Tasks tree, so the next Start runs it")) << page;
    EXPECT_FALSE(Says(page, "not checked"));
    theRunningTaskList.FreeRecords();
    theLinkBase.Clear();
    theProject.Reset();
}

TEST(HelpStatements, TheWallpaperRowNamesTheDesktopsWhoseBackgroundItSets)
{
    const std::string row = Cell(Rows("commands.htm"), "id" + std::to_string(ID_WALLPAPER_CENTERED), 2);
    // The name a desktop gives itself, and the name the help gives it.
    const struct {
        const char* xdg;
        const char* named;
    } handled[] = {{"GNOME", "GNOME"},   {"Unity", "Unity"},           {"Budgie", "Budgie"},
                   {"Pantheon", "Pantheon"}, {"X-Cinnamon", "Cinnamon"}, {"MATE", "MATE"},
                   {"XFCE", "Xfce"},     {"KDE", "KDE Plasma"}};
    for (const auto& d : handled) {
        EXPECT_NE(DesktopFromXdg(d.xdg), DesktopKind::None) << d.xdg;
        EXPECT_TRUE(Says(row, d.named)) << d.named << ": " << row;
    }
    for (const char* other : {"LXQt", "LXDE", "openbox", ""})
        EXPECT_EQ(DesktopFromXdg(other), DesktopKind::None) << other;
    EXPECT_TRUE(Says(row, "On another desktop the wallpaper commands leave the background as it is")) << row;
}

// Optimize project data deletes the deleted pictures' files, those Remove
// Task kept included, and never one of the project's own files; Show/Hide
// never hides a window that no tray icon could bring back. Each statement is
// read beside what the program's window does when the command is given.
TEST(HelpStatements, TheRowsSayWhatOptimizeRemoveTaskAndShowHideDo)
{
    const auto rows = Rows("commands.htm");
    const auto states = [&](uint32_t id, const char* says) {
        const std::string row = Cell(rows, "id" + std::to_string(id), 2);
        EXPECT_TRUE(Says(row, says)) << id << ": " << row;
    };
    PrepareBrowserEngine();
    kvtest::DialogTestUi ui;
    const CAppOptions savedOptions = theOptions;
    theOptions = CAppOptions();
    theProject.Reset();
    theLinkBase.Clear();
    kvtest::TempDir dir{"kv-help-rows"};
    std::unique_ptr<CMainFrame> frame;
    CDockingWnd* pane = nullptr;
    ASSERT_NO_FATAL_FAILURE(kvtest::ShowRealFrame(frame, pane));
    const auto command = [&](UINT id) { SendMessage(frame->FrameHandle(), WM_COMMAND, id, 0); };
    const auto serve = [](const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                PumpThreadMessage();
                return done();
            },
            5000);
    };

    // A project with a task and two of its pictures on the disk, a deleted
    // picture whose record names a project file ("Other.kvp") that holds a
    // picture, a deleted picture that only has a project file's name, and a
    // deleted picture in a site folder moved to another disk (a link in the
    // picture folder).
    const std::string pictures = dir.file("pictures") + "/";
    const std::string projectPath = dir.file("rows.kvp");
    pane->m_runNewProject = [&](CDlgNewProject& dialog) {
        dialog.m_strName = "Rows";
        dialog.m_strPicFolder = pictures;
        dialog.m_nFolderMode = 1;
        dialog.m_strProjectPath = projectPath;
        return IDOK;
    };
    command(ID_FILE_NEW);
    ASSERT_EQ(pane->ProjectPath(), projectPath);
    QGuiApplication::clipboard()->setText(QStringLiteral("http://127.0.0.1/"));
    pane->m_runTaskWizard = [](CDlgTaskWizard&) { return IDOK; };
    command(ID_TASK_NEW);
    ASSERT_EQ(theProject.GetTaskList().Tasks().size(), 2u);
    const int32_t taskId = theProject.GetTaskList().Tasks()[1].id;
    const std::string jpeg = kvtest::EncodePicture(kvtest::MakeColorPicture(40, 30), ImageFormatJpg);
    CPictureDatabase& db = theProject.GetPictureDatabase();
    const std::string folder = pictures + "task/";
    std::filesystem::create_directories(folder);
    const std::string moved = dir.file("disk2/moved") + "/";
    std::filesystem::create_directories(moved);
    ASSERT_EQ(::symlink(moved.c_str(), (pictures + "moved").c_str()), 0);
    // "Other.kvp" lies beside the project file, where a project file is
    // one; "Project.log.jpg" in the picture folder only looks like one.
    const std::string projectFolder = dir.path().string() + "/";
    const struct {
        std::string folder;
        std::string name;
        bool deleted;
    } records[] = {{folder, "a.jpg", false},
                   {folder, "b.jpg", false},
                   {projectFolder, "Other.kvp", true},
                   {folder, "Project.log.jpg", true},
                   {pictures + "moved/", "away.jpg", true}};
    for (const auto& r : records) {
        ASSERT_TRUE(kvtest::WriteFileBytes(r.folder + r.name, jpeg));
        NewPicture p;
        p.taskId = taskId;
        p.localFolder = r.folder;
        p.localName = r.name;
        const auto added = db.AddPicture(p, nullptr);
        ASSERT_TRUE(added.has_value());
        if (r.deleted) {
            ASSERT_EQ(db.SetState(taskId, added->pictureId, PICSTATE_DELETED), 1);
        }
    }
    pane->SaveProject();
    ASSERT_EQ(pane->OpenProject(projectPath), 1);
    pane->TasksTree()->setCurrentItem(pane->TasksTree()->FindTaskItem(uint32_t(taskId)));
    auto* view = dynamic_cast<CThumbView*>(frame->View(CMainFrame::TAB_PICTURES));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(serve([&] { return view->PictureCount() == 2; })) << view->PictureCount();

    // Remove Task with "Keep downloaded pictures" checked: the files stay.
    states(ID_TASK_REMOVE, "stay on the disk until the next Optimize project data");
    pane->m_runDelTask = [](CDlgDelTask& dialog) {
        dialog.m_bKeepPics = 1;
        return IDOK;
    };
    command(ID_TASK_REMOVE);
    ASSERT_EQ(theProject.GetTaskList().Tasks().size(), 1u);
    EXPECT_TRUE(kv::FileExists(folder + "a.jpg"));
    EXPECT_TRUE(kv::FileExists(folder + "b.jpg"));

    // Optimize project data deletes them, and leaves the project's own file.
    states(ID_TASK_REMOVE, "which deletes them");
    states(ID_DATABASE_OPTIMIZE_PROJECT, "their files are deleted from the disk");
    states(ID_DATABASE_OPTIMIZE_PROJECT, "removed with \"Keep downloaded pictures\" checked are deleted pictures too");
    states(ID_DATABASE_OPTIMIZE_PROJECT, "is none of the project's own files");
    EXPECT_FALSE(Says(Cell(rows, "id" + std::to_string(ID_DATABASE_OPTIMIZE_PROJECT), 2), "checks the others"));
    command(ID_DATABASE_OPTIMIZE_PROJECT);
    EXPECT_EQ(ui.LastMessage(), "0 pictures and thumbnails saved.");
    EXPECT_FALSE(kv::FileExists(folder + "a.jpg"));
    EXPECT_FALSE(kv::FileExists(folder + "b.jpg"));
    EXPECT_TRUE(kv::FileExists(projectFolder + "Other.kvp"));
    states(ID_DATABASE_OPTIMIZE_PROJECT, "a picture that only has such a name goes as any other");
    EXPECT_FALSE(kv::FileExists(folder + "Project.log.jpg"));
    states(ID_DATABASE_OPTIMIZE_PROJECT, "a picture folder that is a link works as the folder it led to");
    states(ID_DATABASE_OPTIMIZE_PROJECT,
           "a deleted picture in a folder that is a link inside the picture folder (a site's folder moved to another "
           "disk) stays on the disk");
    EXPECT_TRUE(kv::FileExists(moved + "away.jpg"));

    // Without a tray icon (the offscreen platform has none) Show/Hide leaves
    // a shown window shown and brings a minimized one up.
    states(ID_TRAY_SHOW_HIDE, "it never hides the window");
    states(ID_TRAY_SHOW_HIDE, "it only brings it up");
    const std::string page = Page("mainwindow.htm");
    EXPECT_TRUE(Says(page, "with no tray icon it only brings the main window up")) << page;
    ASSERT_FALSE(frame->TrayIconInUse());
    command(ID_TRAY_SHOW_HIDE);
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    frame->showMinimized();
    QApplication::processEvents();
    command(ID_TRAY_SHOW_HIDE);
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());

    frame->close();
    frame.reset();
    kvtest::DrainQuit();
    theRunningTaskList.FreeRecords();
    theLinkBase.Clear();
    theProject.Reset();
    theOptions = savedOptions;
}

} // namespace
} // namespace kv
