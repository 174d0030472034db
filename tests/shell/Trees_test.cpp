/*
 * Tests the task tree and the tree that carries progress bars through items, state changes, mouse
 * and keys, the context menu and scrolling. The fixture registers a host widget with a message
 * target that acts as the parent window. It then builds the task tree with id 1001, gives it an
 * owner that logs callbacks, and adds a "Project" item holding tasks 1 to 3 keyed by id. A task's
 * state change reaches both the owner callback and the parent as WM_NOTIFY, so tests read both
 * logs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "browser/qt/XProgress.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/CommandActions.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "shell/qt/ProgressTree.h"
#include "shell/qt/StateTreeCtrl.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

// Records each callback in call order, so a test can count the reports and read their arguments.
struct OwnerLog : IStateTreeOwner {
    struct Change { uint32_t id; int oldState, newState; };
    std::vector<Change> changes;
    std::vector<std::pair<uint32_t, QString>> renames;
    std::vector<std::pair<uint32_t, uint32_t>> selections;
    void OnTaskStateChanged(uint32_t id, int o, int n) override { changes.push_back({id, o, n}); }
    void OnTaskRenamed(uint32_t d, const QString& t) override { renames.emplace_back(d, t); }
    void OnTaskSelChanged(uint32_t o, uint32_t n) override { selections.emplace_back(o, n); }
};

// The window above the tree: collects its WM_NOTIFY codes.
struct NotifyParent : MessageTarget {
    std::vector<NMSTATETREE> notes;
    LRESULT WndProc(UINT message, WPARAM, LPARAM lParam) override
    {
        // A copy of each notification is kept; other messages are ignored, and every message
        // returns 0.
        if (message == WM_NOTIFY)
            notes.push_back(*LParamToPtr<NMSTATETREE>(lParam));
        return 0;
    }
};

class Trees : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        host.resize(300, 400);
        // The host is registered before the tree is made, giving the tree's notifications a
        // receiver; 1001 comes back as their idFrom.
        RegisterWidget(&host, &parent, 0);
        tree = new CStateTreeCtrl(&host, 1001);
        tree->setGeometry(0, 0, 300, 400);
        tree->Attach(1001);
        tree->SetOwner(&owner);
        project = tree->InsertItemWithChildren("Project", nullptr, true, 4, 4);
        for (uint32_t id = 1; id <= 3; ++id) {
            QTreeWidgetItem* item = tree->AddTaskItem(id, QString("Task %1").arg(id), project, 0);
            CStateTreeCtrl::SetItemData(item, id);
        }
    }
    void TearDown() override { UnregisterWidget(&host); }

    // Returns a point inside the item's icon: half the icon width plus 4 pixels in from the row's
    // left edge, at the row's vertical middle.
    QPoint IconPoint(QTreeWidgetItem* item)
    {
        const QRect r = tree->visualItemRect(item);
        return QPoint(r.left() + tree->iconSize().width() / 2 + 4, r.center().y());
    }

    // Members are built in declaration order, so this initializer creates the application before
    // host is constructed.
    bool app_ = (kvtest::TestApp(), true);  // before the widgets below
    QWidget host;
    NotifyParent parent;
    OwnerLog owner;
    CStateTreeCtrl* tree = nullptr;
    QTreeWidgetItem* project = nullptr;
};

TEST_F(Trees, TaskItemsAreMappedOnceAndForgottenOnDelete)
{
    // Id 0 and an id already in the tree are both refused with null, so the project still has
    // three children.
    EXPECT_EQ(tree->AddTaskItem(0, "zero", project, 0), nullptr);
    EXPECT_EQ(tree->AddTaskItem(2, "again", project, 0), nullptr);
    EXPECT_EQ(project->childCount(), 3);
    EXPECT_EQ(project->child(0)->text(0), "Task 1");  // added last by default
    EXPECT_EQ(project->child(2)->text(0), "Task 3");
    QTreeWidgetItem* two = tree->FindTaskItem(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->text(0), "Task 2");
    tree->DeleteItem(two);
    EXPECT_EQ(tree->FindTaskItem(2), nullptr);
    // Once deleted, id 2 can be added again. Deleting the project then drops its children's ids
    // from the lookup.
    EXPECT_NE(tree->AddTaskItem(2, "back", project, 1), nullptr);
    tree->DeleteItem(project);  // children go with it
    EXPECT_EQ(tree->FindTaskItem(1), nullptr);
    EXPECT_EQ(tree->FindTaskItem(3), nullptr);
}

TEST_F(Trees, StateChangesReachOwnerAndParent)
{
    tree->SetState(tree->FindTaskItem(1), 1);
    tree->SetState(tree->FindTaskItem(1), 1);  // no change, no report
    tree->SetState(project, 0);                // not a task item
    ASSERT_EQ(owner.changes.size(), 1u);
    EXPECT_EQ(owner.changes[0].id, 1u);
    EXPECT_EQ(owner.changes[0].newState, 1);
    ASSERT_EQ(parent.notes.size(), 1u);
    // There is only one report, since the repeated state and the non-task item give none. The
    // parent's copy carries code -489, the tree's id, the item and the old state.
    EXPECT_EQ(parent.notes[0].code, -489);
    EXPECT_EQ(parent.notes[0].idFrom, 1001u);
    EXPECT_EQ(parent.notes[0].item, tree->FindTaskItem(1));
    EXPECT_EQ(parent.notes[0].oldState, 0);

    // A run marks enabled tasks running; enable/disable all leave them alone.
    tree->MarkRunning();
    // MarkRunning moves tasks 2 and 3 from 0 to 2 and leaves task 1 at 1. EnableAll returns only
    // task 1 to 0. UnmarkRunning returns the running tasks to 0, and the project stays at 4.
    EXPECT_EQ(tree->GetState(tree->FindTaskItem(1)), 1);
    EXPECT_EQ(tree->GetState(tree->FindTaskItem(2)), 2);
    tree->DisableAll();
    EXPECT_EQ(tree->GetState(tree->FindTaskItem(2)), 2);
    EXPECT_EQ(tree->GetState(tree->FindTaskItem(3)), 2);
    tree->EnableAll();
    EXPECT_EQ(tree->GetState(tree->FindTaskItem(1)), 0);
    tree->UnmarkRunning();
    EXPECT_EQ(tree->GetState(tree->FindTaskItem(2)), 0);
    EXPECT_EQ(tree->GetState(project), 4);
}

TEST_F(Trees, IconClickAndSpaceToggleOnlyEnabledAndDisabled)
{
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTreeWidgetItem* one = tree->FindTaskItem(1);
    QTreeWidgetItem* two = tree->FindTaskItem(2);
    // A click on the icon toggles task 1 from 0 to 1 and makes it current; Space toggles it back.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, IconPoint(one));
    EXPECT_EQ(tree->GetState(one), 1);
    EXPECT_EQ(tree->currentItem(), one);
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(tree->GetState(one), 0);

    tree->SetState(two, 2);
    owner.changes.clear();
    // An icon click on a task in state 2 changes nothing and reports nothing to the owner.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, IconPoint(two));
    EXPECT_EQ(tree->GetState(two), 2);
    EXPECT_TRUE(owner.changes.empty());
    // A click on the label of a running task only selects it.
    const QRect label = tree->visualItemRect(two);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(label.right() - 5, label.center().y()));
    EXPECT_EQ(tree->currentItem(), two);
    EXPECT_EQ(tree->GetState(two), 2);
    // Moving between items tells the owner the old and new data.
    ASSERT_FALSE(owner.selections.empty());
    // The pair is the old item's data, then the new one's: task 1's id, then task 2's.
    EXPECT_EQ(owner.selections.back(), std::make_pair(1u, 2u));
}

TEST_F(Trees, DarkBackgroundSwitchesImagesAndMenuHasTheTaskCommands)
{
    EXPECT_FALSE(tree->UsesDarkImages());
    tree->SetBkColor(QColor(40, 40, 40));
    EXPECT_TRUE(tree->UsesDarkImages());
    tree->SetBkColor(QColor(120, 120, 120));  // 360: light
    EXPECT_FALSE(tree->UsesDarkImages());
    EXPECT_EQ(tree->AddBitmaps(QIcon()), 4);

    std::unique_ptr<QMenu> menu(tree->CreateContextMenu(nullptr));
    EXPECT_EQ(menu->title(), "Task");
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    // There are three commands, with New Task as the default, then a submenu of three sort
    // commands.
    EXPECT_EQ(actions[0]->text(), "&New Task\tCtrl+T");
    EXPECT_EQ(ActionCommandId(actions[0]), 32821u);
    EXPECT_EQ(menu->defaultAction(), actions[0]);
    EXPECT_EQ(ActionCommandId(actions[1]), 32822u);
    EXPECT_EQ(ActionCommandId(actions[2]), 32803u);
    ASSERT_NE(actions[3]->menu(), nullptr);
    EXPECT_EQ(actions[3]->text(), "Sort Tasks");
    const QList<QAction*> sort = actions[3]->menu()->actions();
    ASSERT_EQ(sort.size(), 3);
    EXPECT_EQ(ActionCommandId(sort[0]), 32915u);
    EXPECT_EQ(ActionCommandId(sort[1]), 32917u);
    EXPECT_EQ(ActionCommandId(sort[2]), 32918u);
}

TEST_F(Trees, ALongTaskNameShowsWholeAndTheTreeScrollsSideways)
{
    const QString name = QStringLiteral("A gallery of mountain photographs from the summer of 2026");
    QTreeWidgetItem* item = tree->AddTaskItem(9, name, project, 0);
    host.show();
    QApplication::processEvents();
    const QRect shown = tree->visualItemRect(item);
    // The row is at least as wide as the icon plus the whole text, so the name is not cut; the
    // 300-pixel tree then needs a sideways scroll range.
    EXPECT_GE(shown.width(), tree->iconSize().width() + tree->fontMetrics().horizontalAdvance(name));
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);
}

TEST_F(Trees, ProgressBarsStayOnTheirItemsWhileScrolling)
{
    CProgressTree connections;
    // Thirty rows in a view 120 pixels high leave rows outside the viewport once the view scrolls.
    connections.resize(300, 120);
    QTreeWidgetItem* root = new QTreeWidgetItem(&connections, QStringList{"Connections"});
    root->setExpanded(true);
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < 30; ++i) {
        auto* item = new QTreeWidgetItem(root);
        auto* bar = new CXProgress;
        bar->SetWindowText("Connection " + std::to_string(i));
        connections.SetItemBar(item, bar);
        items.push_back(item);
    }
    connections.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&connections));
    // A visible row's bar must be shown with its top on the row's top. An off-screen row's bar may
    // stay shown only outside the viewport. A failed ASSERT_NE leaves only the lambda.
    auto check = [&] {
        for (QTreeWidgetItem* item : items) {
            CXProgress* bar = connections.GetItemBar(item);
            ASSERT_NE(bar, nullptr);
            const QRect r = connections.visualItemRect(item);
            const bool inView = r.intersects(connections.viewport()->rect());
            if (inView) {
                EXPECT_TRUE(bar->isVisible());
                EXPECT_EQ(bar->geometry().top(), r.top());
            } else {
                EXPECT_FALSE(bar->isVisible() && bar->geometry().intersects(connections.viewport()->rect()));
            }
        }
    };
    check();
    // The check runs at the top, then scrolled to the bottom, then after the view grows to 300
    // pixels; processEvents lets pending events run before each check.
    connections.verticalScrollBar()->setValue(connections.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    check();
    connections.resize(300, 300);
    QCoreApplication::processEvents();
    check();
}

} // namespace
} // namespace kv
