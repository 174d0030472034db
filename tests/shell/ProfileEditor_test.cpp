/*
 * Tests the profile editor view and the profile tree. The view side loads a sample record with
 * LoadProfile, checks what each edit and check box shows, and reads the controls back with
 * ReadProfile. The tree side builds a small tree whose items carry profile ids in Qt::UserRole and
 * records, through an Owner object, the selection changes and renames the tree reports. Both
 * fixtures need the test application; the tree is shown and made active because editing, focus and
 * popup menus depend on an active window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>

#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "res/CommandIds.h"
#include "shell/qt/PrefsStatic.h"
#include "shell/qt/ProfileTree.h"
#include "shell/qt/ProfileView.h"
#include "tests/shell/TaskFormFixtures.h"

namespace kv {
namespace {

using kvtest::Ctl;

// Each field gets a value that differs from a default record, so a field lost on the way through
// the view would show up in the round trip below.
ProfileRecord SampleProfile()
{
    ProfileRecord p;
    p.id = 4;
    p.name = "Wallpapers";
    p.minSize = 10 * 1024;
    p.maxSize = 1536;  // shown as 1 KB, read back as 1024
    p.minDepth = 8;
    p.maxDepth = 32;
    p.minWidth = 800;
    p.maxWidth = 4000;
    p.minHeight = 600;
    p.maxHeight = 3000;
    p.minResolution = 72;
    p.maxResolution = 1200;
    // GIF off together with only-animated on is the case the first test checks: the animated box
    // is disabled but still checked.
    p.getGif = 0;
    p.onlyAnimatedGif = 1;
    p.getJpg = 1;
    p.getBmp = 0;
    p.getTif = 1;
    p.getWmf = 0;
    p.getPcx = 1;
    p.getPng = 1;
    p.getMpg = 1;  // video flags: hidden boxes, kept all the same
    p.getAvi = 0;
    p.getRm = 1;
    p.getAsf = 1;
    return p;
}

class ProfileViewTest : public ::testing::Test, kvtest::WithApp {
protected:
    // Every view test starts after OnInitialUpdate, before any LoadProfile call.
    void SetUp() override { view.OnInitialUpdate(); }
    // Controls are found by their numeric id; a missing id gives null, which the tests dereference
    // directly.
    QLineEdit* Edit(int id) { return Ctl<QLineEdit>(&view, id); }
    QCheckBox* Check(int id) { return Ctl<QCheckBox>(&view, id); }
    CProfileView view;
};

TEST_F(ProfileViewTest, ShowsAndReadsBackAProfile)
{
    const ProfileRecord p = SampleProfile();
    view.LoadProfile(p);
    EXPECT_EQ(Ctl<CPrefsStatic>(&view, 1088)->WindowText(), "Wallpapers");
    // Sizes appear in kilobytes, cut down to whole ones: minSize 10240 shows "10" and maxSize 1536
    // shows "1". The other limits show as plain numbers.
    const std::pair<int, const char*> shown[] = {{1062, "10"}, {1063, "1"},  {1061, "8"},    {1066, "32"},
                                                 {1064, "800"}, {1017, "4000"}, {1002, "600"}, {1018, "3000"},
                                                 {1003, "72"}, {1019, "1200"}};
    for (const auto& [id, text] : shown)
        EXPECT_EQ(Edit(id)->text(), text) << id;
    EXPECT_FALSE(Check(1007)->isEnabled());  // GIF off
    EXPECT_TRUE(Check(1007)->isChecked());
    EXPECT_FALSE(Check(1084)->isVisibleTo(&view));

    // The id is copied back before Equals, so the comparison covers only what the view holds, with
    // maxSize restored from its rounded 1024.
    ProfileRecord back = view.ReadProfile();
    EXPECT_EQ(back.maxSize, 1024);  // whole kilobytes only
    back.maxSize = p.maxSize;
    back.id = p.id;
    EXPECT_TRUE(back.Equals(p));
    // Flags the user cannot change (the hidden boxes and the disabled animated box) still come
    // back as loaded.
    EXPECT_EQ(back.getMpg, 1);
    EXPECT_EQ(back.getRm, 1);
    EXPECT_EQ(back.onlyAnimatedGif, 1);
}

TEST_F(ProfileViewTest, EditsTakeDigitsUpToTheirCounts)
{
    view.LoadProfile(ProfileRecord());
    const std::pair<int, int> digits[] = {{1062, 6}, {1063, 6}, {1061, 2}, {1066, 2}, {1064, 5},
                                          {1017, 5}, {1002, 5}, {1018, 5}, {1003, 4}, {1019, 4}};
    for (const auto& [id, count] : digits) {
        // The typed text holds ten nines mixed with a letter, a minus and a space. Each edit drops
        // the non-digits and keeps only as many nines as its limit allows, for example six for
        // 1062 and two for 1061.
        kvtest::Type(Edit(id), "9a9-9 9999999");
        EXPECT_EQ(Edit(id)->text(), QString(count, QLatin1Char('9'))) << id;
    }
    Edit(1064)->clear();
    const ProfileRecord back = view.ReadProfile();
    EXPECT_EQ(back.minWidth, 0);  // empty gives 0
    // Six nines in a kilobyte edit read back as 999999 * 1024 bytes.
    EXPECT_EQ(back.maxSize, 999999 << 10);
    EXPECT_EQ(back.minDepth, 99);
    EXPECT_EQ(back.maxResolution, 9999);
}

TEST_F(ProfileViewTest, GifBoxEnablesOnlyAnimationAndEnterMovesOn)
{
    ProfileRecord p = SampleProfile();
    p.getGif = 1;
    view.LoadProfile(p);
    EXPECT_TRUE(Check(1007)->isEnabled());
    kvtest::Click(Check(1067));  // clearing GIF disables, but does not clear, "Only Animation GIF"
    EXPECT_FALSE(Check(1007)->isEnabled());
    EXPECT_EQ(view.ReadProfile().onlyAnimatedGif, 1);
    EXPECT_EQ(view.ReadProfile().getGif, 0);

    // The key test needs an active window, or focus and the Return key would not reach the edits.
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    Edit(1062)->setFocus();
    // Return moves focus to the next edit instead of ending the view.
    QTest::keyClick(Edit(1062), Qt::Key_Return);
    EXPECT_TRUE(Edit(1063)->hasFocus());
    view.hide();

    // A 70-character caption reads back as a name of 63 characters.
    view.SetCaptionText(std::string(70, 'x'));
    EXPECT_EQ(view.ReadProfile().name.size(), 63u);
}

// Each callback is stored as a short string ("id=text", "old>new"), so a whole sequence can be
// compared in one expectation.
class RecordingOwner : public CProfileTree::Owner {
public:
    void OnProfileRenamed(int32_t id, const std::string& text) override
    {
        renames.push_back(std::to_string(id) + "=" + text);
    }
    void OnProfileSelChanged(int32_t oldId, int32_t newId) override
    {
        changes.push_back(std::to_string(oldId) + ">" + std::to_string(newId));
    }
    std::vector<std::string> renames, changes;
};

class ProfileTreeTest : public ::testing::Test, kvtest::WithApp {
protected:
    void SetUp() override
    {
        tree.SetOwner(&owner);
        // The root carries id 0 and its children ids 1 and 2; the owner receives these ids, not
        // item positions.
        root = new QTreeWidgetItem(&tree, {QStringLiteral("Default")});
        root->setData(0, Qt::UserRole, 0);
        for (int id = 1; id <= 2; ++id) {
            auto* item = new QTreeWidgetItem(root, {QStringLiteral("profile %1").arg(id)});
            item->setData(0, Qt::UserRole, id);
        }
        tree.expandAll();
        tree.resize(300, 200);
        tree.show();
        tree.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    }
    void TearDown() override
    {
        // The menu test can leave a popup open, and that popup would otherwise catch input in the
        // next test.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }

    RecordingOwner owner;
    CProfileTree tree;
    QTreeWidgetItem* root = nullptr;
};

TEST_F(ProfileTreeTest, SelectionChangesBetweenTwoItemsReachTheOwner)
{
    tree.setCurrentItem(root);  // from no item: nobody told
    tree.setCurrentItem(root->child(1));
    tree.setCurrentItem(root->child(0));
    // Only changes between two items are reported: root (0) to child(1) (id 2), then to child(0)
    // (id 1).
    EXPECT_EQ(owner.changes, (std::vector<std::string>{"0>2", "2>1"}));
}

TEST_F(ProfileTreeTest, ConfirmedRenamesReachTheOwnerCancelledOnesDoNot)
{
    QTreeWidgetItem* item = root->child(0);
    tree.setCurrentItem(item);
    // The second argument caps the editor at 63 characters, which the 80 typed characters show.
    tree.EditLabel(item, 63);
    auto* editor = tree.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    kvtest::Type(editor, QString(80, QLatin1Char('r')));
    EXPECT_EQ(editor->text().size(), 63);
    QTest::keyClick(editor, Qt::Key_Escape);
    // Deleting the cancelled editor now keeps the next findChild from returning it instead of the
    // new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(item->text(0), "profile 1");
    EXPECT_TRUE(owner.renames.empty());

    tree.EditLabel(item, 63);
    editor = tree.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->clear();  // an empty name is a name too
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets the committed edit reach the item and the owner before the checks.
    QApplication::processEvents();
    EXPECT_EQ(item->text(0), "");
    EXPECT_EQ(owner.renames, (std::vector<std::string>{"1="}));
}

TEST_F(ProfileTreeTest, RightButtonSelectsTheItemAndOpensTheMenu)
{
    tree.setCurrentItem(root);
    const QRect r = tree.visualItemRect(root->child(1));
    QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, r.center());
    EXPECT_EQ(tree.currentItem(), root->child(1));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "&New Profile");
    EXPECT_EQ(menu->actions()[1]->text(), "&Remove Profile");
    EXPECT_EQ(menu->actions()[2]->text(), "Re&name Profile");
    // Enter or a default click picks New Profile; each action's data holds its command id.
    EXPECT_EQ(menu->defaultAction(), menu->actions()[0]);
    EXPECT_EQ(menu->actions()[2]->data().toUInt(), ID_PROFILE_RENAME);
    // The menu is closed first, so the next right click opens a fresh one.
    menu->close();

    // On empty space: the menu opens and the selection stays.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, tree.viewport()->height() - 3));
    EXPECT_EQ(tree.currentItem(), root->child(1));
    EXPECT_NE(qobject_cast<QMenu*>(QApplication::activePopupWidget()), nullptr);
}

} // namespace
} // namespace kv
