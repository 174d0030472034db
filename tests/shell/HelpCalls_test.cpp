// Every way the program opens its help lands on a page and a section that
// the help shipped beside the program has: the Help menu, context help on
// every command of every menu and the toolbar, the main window's own topic,
// and the Help button of every dialog that has one, on each of its pages.
// Then the help window itself: it shows the section asked for, searches the
// pages, and a help that cannot be opened says why.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser/qt/SearchOption.h"
#include "core/AppOptions.h"
#include "core/ProfileList.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/help/Help.h"
#include "platform/help/qt/HelpWindow.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/CommandTable.h"
#include "shell/qt/DlgKeyTest.h"
#include "shell/qt/DlgSchedule.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "shell/qt/OptionsDialog.h"
#include "shell/qt/SettingsDialog.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/HelpPages.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

// The help as the program finds it: beside the executable.
const std::string kShippedHelp = (std::filesystem::path(KV_KESTROVANE_EXE).parent_path() / "help").string() + "/";

void CollectCommandIds(const QList<QAction*>& actions, std::set<UINT>& ids)
{
    for (QAction* a : actions) {
        if (QMenu* sub = a->menu())
            CollectCommandIds(sub->actions(), ids);
        else if (const UINT id = ActionCommandId(a))
            ids.insert(id);
    }
}

// Every command a popup or tray menu or the toolbar can offer, and the nine
// places of the recent-project list, filled or not.
std::set<UINT> MenuAndToolbarCommandIds()
{
    std::set<UINT> ids;
    for (const int menuId : MenuIds())
        for (const MenuItem& item : Menu(menuId))
            if (item.kind == MenuItem::Command)
                ids.insert(item.id);
    for (const uint32_t id : ToolbarButtons())
        if (id)
            ids.insert(id);
    for (UINT i = 0; i < 9; ++i)
        ids.insert(ID_FILE_MRU_FILE1 + i);
    return ids;
}

class HelpCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareBrowserEngine();
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        savedOptions = theOptions;
        theOptions = CAppOptions();
        theProject.Reset();
        theLinkBase.Clear();
        dataHome.emplace("XDG_DATA_HOME", dir.path().string());
        SetFrameWindowFactory({});
        SetHelpFolder(kShippedHelp);

        HelpDisplay display;
        display.show = [this](const HelpPlace& place, std::string&) -> bool {
            EXPECT_EQ(place.file.compare(0, kShippedHelp.size(), kShippedHelp), 0) << place.file;
            const std::string page = place.file.substr(kShippedHelp.size());
            opened.push_back(place.anchor.empty() ? page : page + "#" + place.anchor);
            return true;
        };
        display.fail = [this](const std::string& why) { failures.push_back(why); };
        SetHelpDisplay(std::move(display));
    }

    void TearDown() override
    {
        SetHelpDisplay({});
        SetHelpFolder({});
        if (frame) {
            frame->close();
            frame.reset();
        }
        SetCoreUi(nullptr);
        theOptions = savedOptions;
        theProject.Reset();
        theLinkBase.Clear();
        dataHome.reset();
        kvtest::DrainQuit();
    }

    void MakeFrame()
    {
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        frame->show();
        QApplication::processEvents();
    }

    // The topic the last help call opened ("" when none).
    std::string Last() const { return opened.empty() ? std::string() : opened.back(); }

    // Presses the Help button `id` of `dialog` and returns the topic opened.
    std::string PressHelp(QWidget& dialog, const char* id)
    {
        auto* help = dialog.findChild<QPushButton*>(QString::fromLatin1(id));
        EXPECT_NE(help, nullptr) << id;
        if (!help)
            return {};
        EXPECT_FALSE(help->isHidden()) << id;
        const size_t before = opened.size();
        help->click();
        EXPECT_EQ(opened.size(), before + 1) << "the Help button " << id << " opened nothing";
        return Last();
    }

    // Opens a dialog of pages and presses Help on each page in turn.
    std::vector<std::string> PressHelpOnEachPage(CSettingsDialog& dialog)
    {
        dialog.OnInitDialog();
        std::vector<std::string> topics;
        for (int i = 0; i < dialog.PageCount(); ++i) {
            dialog.SelectPage(i);
            topics.push_back(PressHelp(dialog, "1150"));
        }
        dialog.DestroyPages();
        return topics;
    }

    void ExpectAllShipped()
    {
        EXPECT_TRUE(failures.empty()) << failures.front();
        for (const std::string& topic : opened)
            EXPECT_EQ(kvtest::HelpTopicProblem(kShippedHelp, topic), "") << topic;
    }

    kvtest::TempDir dir{"kv-help-calls"};
    kvtest::RecordingUi ui;
    CAppOptions savedOptions;
    std::optional<kvtest::ScopedEnv> dataHome;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::string> opened;
    std::vector<std::string> failures;
};

TEST_F(HelpCalls, TheHelpMenuOpensTheShippedPages)
{
    MakeFrame();
    const struct {
        UINT command;
        const char* topic;
    } menu[] = {
        {ID_HELP_FINDER, "index.htm"},      {ID_HELP_SEARCH, "search.htm"},  {ID_HELP_SHOW_INDEX, "keywords.htm"},
        {ID_HELP_TUTORIAL, "index.htm"},    {ID_HELP_HOMEPAGE, "index.htm"},
    };
    for (const auto& m : menu) {
        SendMessage(frame->FrameHandle(), WM_COMMAND, m.command, 0);
        EXPECT_EQ(Last(), m.topic) << m.command;
    }
    EXPECT_EQ(opened.size(), std::size(menu));
    ExpectAllShipped();
}

TEST_F(HelpCalls, ContextHelpOfEveryCommandAndOfTheWindowExists)
{
    MakeFrame();
    // Every command a menu (the frame's own, with its recent projects, and
    // every popup and tray menu) or the toolbar can offer.
    std::set<UINT> ids = MenuAndToolbarCommandIds();
    CollectCommandIds(frame->menuBar()->actions(), ids);
    ASSERT_GE(ids.size(), 98u);

    constexpr unsigned kCommandData = 0x10000;  // what context help hands the frame
    for (const UINT id : ids) {
        frame->WinHelp(kCommandData + id);
        EXPECT_EQ(Last(), "commands.htm#id" + std::to_string(id));
    }

    // A click on anything but a command gives the main window's page.
    SendMessage(frame->FrameHandle(), WM_COMMAND, ID_CONTEXT_HELP, 0);
    QTest::mouseClick(frame->statusBar(), Qt::LeftButton);
    EXPECT_EQ(Last(), "mainwindow.htm");
    ExpectAllShipped();
}

TEST_F(HelpCalls, EveryDialogHelpButtonOpensTheSectionOfThePageOnShow)
{
    CSettingsDialog options;
    AddOptionsPages(options);
    EXPECT_EQ(PressHelpOnEachPage(options),
              (std::vector<std::string>{"optionsdialogbox.htm#page260", "optionsdialogbox.htm#page268",
                                        "optionsdialogbox.htm#page321", "optionsdialogbox.htm#page385",
                                        "optionsdialogbox.htm#page387"}));

    CProfileList profiles;
    CDlgTaskWizard wizard;
    wizard.AddTaskPages(&profiles);
    EXPECT_EQ(PressHelpOnEachPage(wizard),
              (std::vector<std::string>{"picturetab2.htm#page107", "picturetab2.htm#page381",
                                        "picturetab2.htm#page382", "picturetab2.htm#page383",
                                        "picturetab2.htm#page440"}));
    {
        CDlgKeyTest keyTest;
        EXPECT_EQ(PressHelp(keyTest, "1172"), "regularexpression.htm");
    }
    {
        CSearchOption search;
        EXPECT_EQ(PressHelp(search, "9"), "searchpictures.htm");
    }
    {
        CDlgSchedule schedule;
        EXPECT_EQ(PressHelp(schedule, "1150"), "schedule.htm");
    }
    ExpectAllShipped();
}

// Whether the help window's page shows the section `anchor` (an element's
// id or an <a name>): the first line of the text it marks lies within the
// page's visible area.
::testing::AssertionResult AnchorInView(CHelpWindow& window, const QString& anchor)
{
    QTextBrowser& page = *window.Browser();
    QTextDocument& doc = *page.document();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().anchorNames().contains(anchor))
                continue;
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            const QRect line = page.cursorRect(cursor);
            const int height = page.viewport()->height();
            if (line.top() >= 0 && line.bottom() <= height)
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << anchor.toStdString() << " is at " << line.top() << " to "
                                                 << line.bottom() << ", the page shows 0 to " << height;
        }
    }
    return ::testing::AssertionFailure() << "the page has no text marked " << anchor.toStdString();
}

// Gives the help window a set font and size, so that what it shows does not
// depend on the machine's fonts or screen. The pages are long enough that
// most sections lie below the first screenful.
void SetUpHelpWindow(CHelpWindow& window)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    window.setFont(font);
    window.Browser()->document()->setDefaultFont(font);
    window.resize(640, 360);
    QApplication::processEvents();
}

// The program's own display: the help window and the failure message.
class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        InstallHelpWindow();
    }
    void TearDown() override
    {
        if (CHelpWindow* w = CHelpWindow::Current())
            w->close();
        QApplication::processEvents();
        SetHelpDisplay({});
        SetHelpFolder({});
    }

    // Runs `call` and returns the help failure message it brought up (closed
    // at once), or "" when none came.
    template <class Call>
    std::string FailureMessage(Call call)
    {
        std::string seen;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == "HelpFailure") {
                    seen = (box->text() + "\n" + box->informativeText()).toStdString();
                    box->accept();
                }
            }
        });
        call();
        return seen;
    }
};

TEST_F(HelpWindowTest, ShowsTheSectionAskedForAndSearchesThePages)
{
    SetHelpFolder(kShippedHelp);
    ASSERT_TRUE(ShowHelpTopic("index.htm"));
    CHelpWindow* window = CHelpWindow::Current();
    ASSERT_NE(window, nullptr);
    SetUpHelpWindow(*window);
    ASSERT_TRUE(ShowHelpTopic("optionsdialogbox.htm#page268"));
    EXPECT_EQ(CHelpWindow::Current(), window);
    EXPECT_EQ(window->objectName(), "aux");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->Browser()->source().fileName(), "optionsdialogbox.htm");
    EXPECT_EQ(window->Browser()->source().fragment(), "page268");
    EXPECT_EQ(window->windowTitle(), "System options");
    EXPECT_TRUE(AnchorInView(*window, "page268"));  // scrolled down to "Download"

    // The same window serves the next request.
    ASSERT_TRUE(ShowHelpTopic(HelpCommandTopic(HelpCommand::Search)));
    EXPECT_EQ(CHelpWindow::Current(), window);
    EXPECT_EQ(window->Browser()->source().fileName(), "search.htm");

    window->SearchField()->setText("proxy port");
    QTest::keyClick(window->SearchField(), Qt::Key_Return);
    const QString results = window->Browser()->toHtml();
    EXPECT_TRUE(results.contains("optionsdialogbox.htm#page260")) << results.toStdString();
    EXPECT_FALSE(results.contains("picturetab2.htm")) << results.toStdString();
}

// What's This on a command opens the commands page at that command's row:
// for every command of the menus and the toolbar, the help window shows it.
TEST_F(HelpWindowTest, WhatsThisOnEveryCommandShowsItsRow)
{
    SetHelpFolder(kShippedHelp);
    const std::set<UINT> ids = MenuAndToolbarCommandIds();
    ASSERT_GE(ids.size(), 98u);

    ASSERT_TRUE(ShowHelpTopic(HelpContextTopic(*ids.begin())));
    CHelpWindow* window = CHelpWindow::Current();
    ASSERT_NE(window, nullptr);
    SetUpHelpWindow(*window);
    // The page must be far longer than the window for the walk to tell
    // anything.
    ASSERT_GT(window->Browser()->document()->size().height(), 4 * window->Browser()->viewport()->height());

    int below = 0;  // rows that lie below the page's first screenful
    for (const UINT id : ids) {
        const std::string topic = HelpContextTopic(id);
        ASSERT_TRUE(ShowHelpTopic(topic)) << topic;
        ASSERT_EQ(CHelpWindow::Current(), window);
        EXPECT_TRUE(AnchorInView(*window, QStringLiteral("id%1").arg(id))) << topic;
        below += window->Browser()->verticalScrollBar()->value() > 0;
    }
    EXPECT_GT(below, static_cast<int>(ids.size()) / 2);
}

TEST_F(HelpWindowTest, AHelpThatCannotBeOpenedSaysWhy)
{
    kvtest::TempDir dir("kv-help-missing");
    SetHelpFolder(dir.file("help"));
    std::string message = FailureMessage([] { EXPECT_FALSE(ShowHelpTopic("index.htm")); });
    EXPECT_NE(message.find("The help could not be opened."), std::string::npos) << message;
    EXPECT_NE(message.find(dir.file("help")), std::string::npos) << message;

    std::filesystem::create_directory(dir.file("help"));
    message = FailureMessage([] { EXPECT_FALSE(ShowHelpTopic("mainwindow.htm#pictures")); });
    EXPECT_NE(message.find("\"mainwindow.htm\" is missing"), std::string::npos) << message;
    EXPECT_EQ(CHelpWindow::Current(), nullptr);
}

} // namespace
} // namespace kv
