// The frame's search command: criteria dialog, the pass over the open
// project's pictures, then the Search tab showing all results.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/AppOptions.h"
#include "core/PictureList.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "platform/messages/UserMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"
#include "tests/shell/MainFrameFakes.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// A real frame whose views and panes come from fakes, over a new picture database of four pictures
// in task 1; the search runs over this shared project and fills the shared search list.
class SearchCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
        SetCoreUi(&ui);
        // The options and the read-only flag are globals, reset here so another test's values do
        // not leak in.
        theOptions = CAppOptions();
        theOptions.saveThumb = 0;
        theProjectReadOnly = false;
        CPictureDatabase& db = theProject.GetPictureDatabase();
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
        // Searching for "cat" in any case matches BigCat.jpg and cathedral.png, and neither of the
        // others.
        for (const char* name : {"BigCat.jpg", "dog.jpg", "cathedral.png", "bird.gif"}) {
            NewPicture p;
            p.taskId = 1;
            p.localName = name;
            p.sourceName = name;
            p.SetUniqueString(std::string("UQ") + name + "xxxxxxxxxxxxxxxxxx");
            ASSERT_TRUE(db.AddPicture(p, nullptr).has_value());
        }
        FrameWindowFactory factory;
        // Each made view is kept by its tab so a test can read the messages it received.
        factory.view = [this](int tab, QWidget* parent) { return views[tab] = new kvtest::FakeView(tab, parent); };
        factory.projectPane = [this](QWidget* parent) { return pane = new kvtest::FakeProjectPane(parent); };
        factory.previewPane = [](QWidget* parent) { return new kvtest::FakePreviewPane(parent); };
        SetFrameWindowFactory(std::move(factory));
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame());
        // The fake pane exists only once LoadFrame has called the factory, so its path is set
        // after.
        pane->path = dir.file("p.kvp");
        // Starting on the Pictures tab lets a test see whether the search switched tabs.
        frame->ActivateTab(CMainFrame::TAB_PICTURES);
    }
    void TearDown() override
    {
        frame.reset();
        SetFrameWindowFactory({});
        SetCoreUi(nullptr);
        // The database and the search list are process-wide, so both are emptied for the next
        // test.
        theProject.GetPictureDatabase().Close();
        theSearchPictureList.Clear();
        SetProcessSettings(nullptr);
    }

    // Answers the criteria dialog once it is up: `name` as file name, then OK
    // or Cancel.
    void AnswerCriteria(const char* name, const char* button)
    {
        // A zero timer fires once an event loop runs, here the criteria dialog's own, so the
        // answer arrives while Command is still waiting inside the dialog.
        QTimer::singleShot(0, [name, button] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() == "359" && w->isVisible()) {
                    w->findChild<QLineEdit*>("1138")->setText(QString::fromUtf8(name));
                    QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
                }
            }
        });
    }
    LRESULT Command(UINT id) { return SendMessage(frame->FrameHandle(), WM_COMMAND, id, 0); }

    kvtest::RecordingUi ui;
    kvtest::TempDir dir{"kv-searchcmd"};
    std::unique_ptr<CMainFrame> frame;
    kvtest::FakeView* views[CMainFrame::kTabCount] = {};
    kvtest::FakeProjectPane* pane = nullptr;
};

TEST_F(SearchCommandTest, FoundPicturesShowInTheSearchTab)
{
    AnswerCriteria("cat", "1");
    Command(ID_PICTURE_SEARCH);
    EXPECT_EQ(theSearchPictureList.Size(), 2u);
    EXPECT_EQ(frame->CurrentTab(), CMainFrame::TAB_SEARCH);
    // The message may be anywhere in what view 1 received, not only last.
    const kvtest::Received show{WM_SHOW_TASK, 1, 0};
    EXPECT_NE(std::find(views[1]->received.begin(), views[1]->received.end(), show), views[1]->received.end());
}

TEST_F(SearchCommandTest, CancelledCriteriaChangeNothing)
{
    // A result from before: Cancel must leave it, so the size stays 1.
    theSearchPictureList.Add(PictureRecord{});
    AnswerCriteria("cat", "2");
    Command(ID_PICTURE_SEARCH);
    EXPECT_EQ(theSearchPictureList.Size(), 1u);
    EXPECT_EQ(frame->CurrentTab(), CMainFrame::TAB_PICTURES);
}

} // namespace
