/*
 * Exercises the small folder and rating dialogs, and the folder helpers, against a scripted UI and
 * a temporary folder. Questions are answered from ui.answers in order, and folder choosers return
 * ui.folderAnswer, so each test sets the answer before the call that asks. Folder results are
 * checked both for the trailing separator added to them and for what was actually created on disk.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>

#include "browser/BrowseForFolder.h"
#include "browser/FolderField.h"
#include "browser/qt/DlgFolderSel.h"
#include "browser/qt/DlgSelRating.h"
#include "browser/qt/StaticFrame.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The question asked before a missing folder is made; the answer decides between Declined and
// Created.
constexpr const char* kAskCreate =
    "Folder doesn't exist, click OK to create it or click Cancel to select an other one.";

class SmallDialogs : public ::testing::Test {
protected:
    // Creates the application before any dialog the tests build.
    void SetUp() override { kvtest::TestApp(); }
    kvtest::ScriptedUi ui;
    kvtest::TempDir dir{"kv-folders"};
    std::string Root() const { return dir.path().string(); }
};

TEST_F(SmallDialogs, FolderFieldAddsSeparatorAndCreatesOnlyAfterYes)
{
    std::string existing = Root();
    EXPECT_EQ(ConfirmFolderField(existing), FolderFieldResult::Exists);
    // An existing folder is accepted at once, with a separator added and no question asked.
    EXPECT_EQ(existing, Root() + "/");
    EXPECT_TRUE(ui.questions.empty());

    std::string missing = Root() + "/a/b/c";
    ui.answers = {IDNO};
    EXPECT_EQ(ConfirmFolderField(missing), FolderFieldResult::Declined);
    EXPECT_EQ(ui.questions, std::vector<std::string>{kAskCreate});
    EXPECT_FALSE(fs::exists(Root() + "/a"));

    ui.answers = {IDYES};
    // After yes, every missing level of a/b/c is made, not just the last one.
    EXPECT_EQ(ConfirmFolderField(missing), FolderFieldResult::Created);
    EXPECT_EQ(missing, Root() + "/a/b/c/");
    EXPECT_TRUE(fs::is_directory(Root() + "/a/b/c"));
}

TEST_F(SmallDialogs, FolderFieldReportsAFolderThatCannotBeMade)
{
    // A file where a directory of the path should be.
    const std::string file = Root() + "/plain";
    { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
    std::string folder = file + "/sub";
    ui.answers = {IDYES};
    // Yes was given, but a plain file blocks the path, so making the folder fails and a message is
    // shown instead.
    EXPECT_EQ(ConfirmFolderField(folder), FolderFieldResult::Failed);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Can't create folder, please select an other one."});
}

TEST_F(SmallDialogs, BrowseForFolderAddsSeparatorExceptToTheRoot)
{
    struct Case { std::string chosen, folder; bool ok; } cases[] = {
        {"/home/pics", "/home/pics/", true}, {"/home/pics/", "/home/pics/", true}, {"/", "/", true}, {"", "", false}};
    for (const Case& c : cases) {
        ui.folderAnswer = c.chosen;
        CBrowseForFolder browser("title", "/start/");
        EXPECT_EQ(browser.Browse(), c.ok) << c.chosen;
        EXPECT_EQ(browser.GetFolder(), c.folder) << c.chosen;
    }
    // The browser opens the chooser at the start folder it was given.
    EXPECT_EQ(ui.chooserStarts.back(), "/start/");
}

TEST_F(SmallDialogs, FolderDialogRulesOnOk)
{
    CDlgFolderSel dlg;
    auto* edit = dlg.findChild<QLineEdit*>("1015");
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(dlg.findChild<QPushButton*>("1140"), nullptr);
    // The folder field accepts at most 255 characters.
    EXPECT_EQ(edit->maxLength(), 255);

    // Empty folder: the pictures folder (made when missing) with a separator.
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.m_strFolder.empty());
    EXPECT_EQ(dlg.m_strFolder.back(), '/');
    EXPECT_TRUE(fs::is_directory(dlg.m_strFolder));

    edit->clear();
    dlg.OnOK();
    // An empty field keeps the dialog from accepting.
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Please select the destination folder."});
    EXPECT_EQ(dlg.result(), 0);

    edit->setText(QString::fromStdString(Root() + "/new"));
    ui.answers = {IDNO};
    dlg.OnOK();
    // Answering no hides the dialog without accepting it, and nothing is created.
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_FALSE(fs::exists(Root() + "/new"));

    ui.answers = {IDYES};
    dlg.OnOK();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // With yes, the folder is made and stored with its separator.
    EXPECT_EQ(dlg.m_strFolder, Root() + "/new/");
}

TEST_F(SmallDialogs, FolderDialogBrowseStartsAtTheFolder)
{
    CDlgFolderSel dlg;
    dlg.m_strFolder = Root() + "/";
    dlg.OnInitDialog();
    ui.folderAnswer = "/srv/chosen";
    QTest::mouseClick(dlg.findChild<QPushButton*>("1140"), Qt::LeftButton);
    EXPECT_EQ(ui.chooserTitles.back(), "Please select the root folder for put pictures");
    // The chooser starts at the folder in the field, and its answer comes back with a separator
    // added.
    EXPECT_EQ(ui.chooserStarts.back(), Root() + "/");
    EXPECT_EQ(dlg.findChild<QLineEdit*>("1015")->text(), "/srv/chosen/");
}

TEST_F(SmallDialogs, RatingDialogGivesTheRatingCharacter)
{
    CDlgSelRating dlg;
    auto* list = dlg.findChild<QComboBox*>("1010");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dlg.windowTitle(), "Set checked pictures's rating ...");
    const char expected[] = {'0', '1', '2', '3', '4', '5'};
    for (int i = 0; i < 6; ++i) {
        dlg.OnInitDialog();
        list->setCurrentIndex(i);
        dlg.OnOK();
        // Each list index i gives the character '0' + i, so index 0, No Rating, gives '0'.
        EXPECT_EQ(dlg.m_cRating, expected[i]);
    }
    EXPECT_EQ(list->itemText(0), "No Rating");
    EXPECT_EQ(CDlgSelRating::RatingChar(-1), '0');
    // Indexes outside 0 to 5 fall back to '0'.
    EXPECT_EQ(CDlgSelRating::RatingChar(6), '0');
}

TEST_F(SmallDialogs, StaticFrameTipsAndBrush)
{
    CStaticFrame frame(nullptr, 1200);
    auto* child = new QPushButton(&frame);
    child->setObjectName("60069");  // any id that has a string
    frame.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(child->toolTip(), "There are no items to show in this view.");
    // The frame paints its background in this colour, checked at its top-left corner.
    EXPECT_EQ(frame.grab().toImage().pixelColor(0, 0), QColor(235, 240, 249));
}

} // namespace
} // namespace kv
