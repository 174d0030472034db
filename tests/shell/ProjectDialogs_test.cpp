/*
 * Tests the New Project and Project Properties dialogs through controls found by numeric id.
 * DialogTestUi records messages, questions and folder-chooser titles, and answers questions from
 * ui.answers; an empty answer list acts as No. OnOK checks the entries and may ask once to create
 * a missing folder. It then derives the project file and picture folder from the name and the root
 * folder, and the New Project dialog alone stores its choices in the settings. A refused OnOK
 * keeps the dialog open, creates nothing, stores nothing and focuses the control at fault.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <filesystem>

#include "platform/messages/WindowMessages.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgPProperty.h"
#include "tests/shell/DialogTestUi.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

using kvtest::Find;
namespace fs = std::filesystem;

// The one question asked before a missing folder is created.
const char kQuestion[] = "Folder doesn't exist, click OK to create it or click Cancel to select an other one.";

class NewProjectDialog : public ::testing::Test {
public:
    // Shown so that the focus and visibility checks reflect the real widget state.
    void SetUp() override
    {
        dlg = std::make_unique<CDlgNewProject>();
        dlg->Init();
        dlg->show();
    }
    // Key clicks pass through the edit's validator as user input does; SetText sets the text
    // directly.
    void Type(int id, const QString& text)
    {
        QLineEdit* e = Find<QLineEdit>(*dlg, id);
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void SetText(int id, const std::string& text) { Find<QLineEdit>(*dlg, id)->setText(QString::fromStdString(text)); }
    SettingsStore& settings() { return theSettings(); }

    // Members are destroyed in reverse order, so the dialog goes first and the recording ui
    // outlives it.
    kvtest::DialogTestUi ui;
    kvtest::TempDir tmp{"kv-newproject"};
    std::unique_ptr<CDlgNewProject> dlg;
};

TEST_F(NewProjectDialog, CreatesTheFolderPathAfterOneQuestionAndStoresTheSevenValues)
{
    // The trailing "/" is added by the dialog, as the stored LASTPICPATH shows.
    const std::string folder = tmp.file("deep/er");  // missing, no trailing "/"
    Type(1016, QStringLiteral("a/b:c"));
    SetText(1015, folder);
    Find<QRadioButton>(*dlg, 1174)->click();           // folder mode 2
    Find<QRadioButton>(*dlg, 1179)->click();           // naming mode 3
    Find<QLineEdit>(*dlg, 1186)->setText(QStringLiteral("PNAME+FNAME"));
    Find<QCheckBox>(*dlg, 1065)->setChecked(true);
    ui.answers = {IDYES};

    dlg->OnOK();

    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0], kQuestion);
    EXPECT_TRUE(fs::is_directory(folder));
    // Trace: "a/b:c" becomes the file stem "a_b_c", giving folder + "/a_b_c.kvp" and a picture
    // folder named after the same stem with ".files/".
    EXPECT_EQ(dlg->m_strProjectPath, folder + "/a_b_c.kvp");
    EXPECT_EQ(dlg->m_strPicFolder, folder + "/a_b_c.files/");
    EXPECT_EQ(dlg->m_strName, "a/b:c");  // the typed name is the project's title
    EXPECT_EQ(settings().GetString("PROJECT", "LASTPICPATH"), folder + "/");
    EXPECT_EQ(settings().GetString("PROJECT", "LASTPICFOLDER"), folder + "/a_b_c.files/");
    EXPECT_EQ(settings().GetString("PROJECT", "CUSTSTRING"), "PNAME+FNAME");
    EXPECT_EQ(settings().GetInt("PROJECT", "LASTFNAMETYPE", -1), 3);
    EXPECT_EQ(settings().GetInt("PROJECT", "LASTFOLDERTYPE", -1), 2);
    EXPECT_EQ(settings().GetInt("PROJECT", "LASTFDATETYPE", -1), 1);
    EXPECT_EQ(settings().GetInt("PROJECT", "LASTDUPETYPE", -1), 0);
}

TEST_F(NewProjectDialog, TypingDerivesThePictureFolderUnlessItIsCustomised)
{
    SetText(1015, "");
    Type(1016, QStringLiteral("Cats"));
    // While the root folder is empty, nothing is derived, rather than a folder at the filesystem
    // root.
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1017)->text(), QString()) << "no folder at the root while the folder is empty";
    Type(1015, QStringLiteral("/data/pics"));
    // Picture folder = root + "/" + name + ".files/", kept read-only while box 1007 is clear.
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1017)->text(), QStringLiteral("/data/pics/Cats.files/"));
    EXPECT_FALSE(Find<QLineEdit>(*dlg, 1017)->isEnabled());

    Find<QCheckBox>(*dlg, 1007)->click();
    EXPECT_TRUE(Find<QLineEdit>(*dlg, 1017)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(*dlg, 1141)->isEnabled());
    Type(1016, QStringLiteral("Dogs"));
    // Once 1007 is checked, the picture folder no longer follows the name.
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1017)->text(), QStringLiteral("/data/pics/Cats.files/"));
}

TEST_F(NewProjectDialog, ClearingCustomiseDerivesTheFolderAgainAtOk)
{
    SetText(1015, tmp.path().string());
    Type(1016, QStringLiteral("Birds"));
    Find<QCheckBox>(*dlg, 1007)->click();
    SetText(1017, tmp.file("elsewhere"));
    Find<QCheckBox>(*dlg, 1007)->click();
    // With 1007 cleared again, OnOK derives the folder afresh; the typed "elsewhere" is dropped,
    // never created, and no question is asked since tmp exists.
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->m_strPicFolder, tmp.path().string() + "/Birds.files/");
    EXPECT_FALSE(fs::exists(tmp.file("elsewhere")));
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(NewProjectDialog, CustomisedPictureFolderIsCreatedAfterTheQuestion)
{
    SetText(1015, tmp.path().string() + "/");
    Type(1016, QStringLiteral("Birds"));
    Find<QCheckBox>(*dlg, 1007)->click();
    SetText(1017, tmp.file("pics/birds"));
    ui.answers = {IDYES};
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(ui.questions.size(), 1u);
    EXPECT_TRUE(fs::is_directory(tmp.file("pics/birds")));
    EXPECT_EQ(dlg->m_strPicFolder, tmp.file("pics/birds") + "/");
    // The root's own trailing "/" does not double up in the project path.
    EXPECT_EQ(dlg->m_strProjectPath, tmp.file("Birds.kvp"));
}

// One refused entry: fill sets the controls, message is the expected last message and focus the id
// that should hold focus.
struct Refusal {
    const char* name;
    std::function<void(NewProjectDialog&, kvtest::TempDir&)> fill;
    std::string message;  // empty: refused without a message (the user said No)
    int focus;
};

TEST_F(NewProjectDialog, RefusalsKeepTheDialogOpenWriteNothingAndFocusTheControl)
{
    // Taken.kvp makes the "project exists" case. plainfile is a regular file, so "plainfile/sub"
    // cannot be created.
    kvtest::WriteFileBytes(tmp.file("Taken.kvp"), "x");
    kvtest::WriteFileBytes(tmp.file("plainfile"), "x");
    const std::string root = tmp.path().string();
    // The 240-character folder plus "/", 20 name characters and ".files/" exceeds 254 whatever the
    // root's length.
    const std::string longFolder = root + "/" + std::string(240, 'f');
    const Refusal cases[] = {
        {"empty name", [&](auto& t, auto&) { t.SetText(1015, root); }, "Please enter the project name.", 1016},
        {"empty folder", [&](auto& t, auto&) { t.SetText(1016, "N"); t.SetText(1015, ""); },
         "Please select the default picture destination folder.", 1015},
        {"folder declined", [&](auto& t, auto& d) { t.SetText(1016, "N"); t.SetText(1015, d.file("missing")); },
         "", 1015},
        {"folder cannot be made", [&](auto& t, auto& d) {
             t.SetText(1016, "N"); t.SetText(1015, d.file("plainfile/sub")); t.ui.answers = {IDYES}; },
         "Can't create folder, please select an other one.", 1015},
        {"project exists", [&](auto& t, auto&) { t.SetText(1016, "Taken"); t.SetText(1015, root); },
         "A project with the specified name already exists at the specified folder.", 1016},
        {"customised folder left empty", [&](auto& t, auto& d) {
             t.SetText(1016, "N"); t.SetText(1015, d.file("newroot"));
             Find<QCheckBox>(*t.dlg, 1007)->click(); t.SetText(1017, ""); },
         "Please select the default picture destination folder.", 1017},
        {"derived picture folder too long", [&](auto& t, auto&) {
             t.SetText(1016, std::string(20, 'n')); t.SetText(1015, longFolder); },
         "Please enter no more than 254 characters.", 1015},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog per case, since a refused OnOK leaves the previous case's entries in
        // place.
        dlg = std::make_unique<CDlgNewProject>();
        dlg->Init();
        dlg->show();
        ui.messages.clear();
        c.fill(*this, tmp);
        // The entries are counted before OnOK, so the equality after it shows that nothing was
        // created.
        const size_t entries = std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator());
        dlg->OnOK();
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(ui.LastMessage(), c.message);
        EXPECT_EQ(kvtest::FocusedId(*dlg), QString::number(c.focus));
        EXPECT_FALSE(settings().HasValue("PROJECT", "LASTPICPATH"));
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), entries)
            << "nothing created";
    }
}

TEST_F(NewProjectDialog, ReopensWithTheLastValuesAndClearBoxes)
{
    SetText(1015, tmp.path().string());
    Type(1016, QStringLiteral("First"));
    Find<QRadioButton>(*dlg, 1115)->click();
    Find<QRadioButton>(*dlg, 1176)->click();
    Find<QCheckBox>(*dlg, 1065)->setChecked(true);
    Find<QCheckBox>(*dlg, 1066)->setChecked(true);
    Find<QLineEdit>(*dlg, 1186)->setText(QStringLiteral("TNAME"));
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);

    CDlgNewProject again;
    again.Init();
    // The name starts empty, while root, derived folder, template and radio choices come back from
    // the settings. The check boxes always start clear.
    EXPECT_EQ(Find<QLineEdit>(again, 1016)->text(), QString());
    EXPECT_EQ(Find<QLineEdit>(again, 1015)->text(), QString::fromStdString(tmp.path().string() + "/"));
    EXPECT_EQ(Find<QLineEdit>(again, 1017)->text(), QString::fromStdString(tmp.path().string() + "/First.files/"));
    EXPECT_EQ(Find<QLineEdit>(again, 1186)->text(), QStringLiteral("TNAME"));
    EXPECT_TRUE(Find<QRadioButton>(again, 1115)->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(again, 1176)->isChecked());
    // Radio 1176 does not enable the template; only 1179 does.
    EXPECT_FALSE(Find<QLineEdit>(again, 1186)->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(again, 1065)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(again, 1066)->isChecked());
}

TEST_F(NewProjectDialog, EmptySettingsStartAtThePicturesFolder)
{
    const std::string folder = Find<QLineEdit>(*dlg, 1015)->text().toStdString();
    EXPECT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::is_directory(folder));
    // With no stored choices, radios 1173 and 1175 are the defaults.
    EXPECT_TRUE(Find<QRadioButton>(*dlg, 1173)->isChecked());
    EXPECT_TRUE(Find<QRadioButton>(*dlg, 1175)->isChecked());
}

TEST_F(NewProjectDialog, ButtonsBrowseAndEditTheTemplate)
{
    Type(1016, QStringLiteral("Cats"));
    ui.chosenFolder = "/srv/pictures";
    Find<QPushButton>(*dlg, 1140)->click();
    EXPECT_EQ(ui.chooserTitles.back(), "Please select the root folder for put project file");
    // The chosen folder gets a trailing "/" and the picture folder is derived again from it.
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1015)->text(), QStringLiteral("/srv/pictures/"));
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1017)->text(), QStringLiteral("/srv/pictures/Cats.files/"));

    Find<QCheckBox>(*dlg, 1007)->click();
    ui.chosenFolder = "/srv/other";
    SendMessage(dlg->GetSafeHwnd(), WM_COMMAND, 1141);  // a numbered click
    EXPECT_EQ(ui.chooserTitles.back(), "Please select the root folder for put pictures");
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1017)->text(), QStringLiteral("/srv/other/"));

    EXPECT_FALSE(Find<QPushButton>(*dlg, 1187)->isEnabled());
    Find<QRadioButton>(*dlg, 1179)->click();
    EXPECT_TRUE(Find<QLineEdit>(*dlg, 1186)->isEnabled());
    std::string handed;
    // The hook receives the current template text, and its changed text is written back when it
    // returns true.
    dlg->m_editTemplate = [&](std::string& text) {
        handed = text;
        text = "PNAME+DIGIT(1)";
        return true;
    };
    Find<QLineEdit>(*dlg, 1186)->setText(QStringLiteral("TNAME"));
    Find<QPushButton>(*dlg, 1187)->click();
    EXPECT_EQ(handed, "TNAME");
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1186)->text(), QStringLiteral("PNAME+DIGIT(1)"));
    Find<QRadioButton>(*dlg, 1175)->click();
    EXPECT_FALSE(Find<QLineEdit>(*dlg, 1186)->isEnabled());
}

TEST_F(NewProjectDialog, LimitsAndTexts)
{
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("New Project"));
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1016)->maxLength(), 60);
    EXPECT_EQ(Find<QLineEdit>(*dlg, 1186)->maxLength(), 511);
    EXPECT_EQ(Find<QRadioButton>(*dlg, 1173)->text(),
              QStringLiteral("Standard Project - Storing pictures into  37 subfolders, max to 700,000 pictures."));
    EXPECT_EQ(Find<QRadioButton>(*dlg, 1175)->text(), QStringLiteral("Unique Filename(Recommanded for max speed)."));
    // Button 1150 exists but stays hidden in this dialog.
    EXPECT_FALSE(Find<QPushButton>(*dlg, 1150)->isVisible());
    dlg->reject();
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    // Rejecting stores nothing in the settings.
    EXPECT_FALSE(settings().HasValue("PROJECT", "LASTPICPATH"));
}

class PropertiesDialog : public ::testing::Test {
protected:
    // Init shows these members in the controls: for example, naming 3 checks radio 1178.
    void Open(const std::string& picFolder, int naming = 0)
    {
        dlg = std::make_unique<CDlgPProperty>();
        dlg->m_strName = "Cats";
        dlg->m_strPicFolder = picFolder;
        dlg->m_nNamingMode = naming;
        dlg->m_nFolderMode = 3;
        dlg->m_bFileTime = 1;
        dlg->m_strTemplate = "PNAME";
        dlg->Init();
        dlg->show();
    }
    kvtest::DialogTestUi ui;
    kvtest::TempDir tmp{"kv-properties"};
    std::unique_ptr<CDlgPProperty> dlg;
};

TEST_F(PropertiesDialog, ShowsTheValuesAndHandsThemBackWithoutTouchingSettings)
{
    Open(tmp.path().string(), 3);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Project Properties"));
    // The root folder and its browse button are hidden and box 1007 does not exist; the picture
    // folder is always editable here.
    EXPECT_FALSE(Find<QLineEdit>(*dlg, 1015)->isVisible());
    EXPECT_FALSE(Find<QLineEdit>(*dlg, 1015)->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*dlg, 1140)->isVisible());
    EXPECT_EQ(Find<QCheckBox>(*dlg, 1007), nullptr);
    EXPECT_TRUE(Find<QLineEdit>(*dlg, 1017)->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(*dlg, 1186)->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(*dlg, 1178)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(*dlg, 1065)->isChecked());

    Find<QLineEdit>(*dlg, 1016)->setText(QStringLiteral("Cats 2"));
    Find<QRadioButton>(*dlg, 1115)->click();
    dlg->OnOK();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(ui.questions.empty()) << "an existing folder closes without a question";
    EXPECT_EQ(dlg->m_strName, "Cats 2");
    // An existing folder comes back with "/" appended, and radio 1115 sets folder mode 1.
    EXPECT_EQ(dlg->m_strPicFolder, tmp.path().string() + "/");
    EXPECT_EQ(dlg->m_nFolderMode, 1);
    EXPECT_EQ(dlg->m_nNamingMode, 3);
    EXPECT_EQ(dlg->m_strTemplate, "PNAME");
    EXPECT_FALSE(theSettings().HasValue("PROJECT", "LASTPICFOLDER"));
    EXPECT_FALSE(theSettings().HasValue("PROJECT", "LASTFNAMETYPE"));
}

TEST_F(PropertiesDialog, MissingFolderIsCreatedOnYesAndKeptOpenOnNo)
{
    Open(tmp.file("a/b"));
    // With no answers the question counts as No: the dialog stays open, 1017 takes focus and no
    // folder is made.
    dlg->OnOK();
    EXPECT_NE(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(kvtest::FocusedId(*dlg), QStringLiteral("1017"));
    EXPECT_FALSE(fs::exists(tmp.file("a")));

    ui.answers = {IDYES};
    // Yes creates both missing levels; the question has now been asked twice.
    dlg->OnOK();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(fs::is_directory(tmp.file("a/b")));
    EXPECT_EQ(ui.questions.size(), 2u);
}

TEST_F(PropertiesDialog, RefusesEmptyEntries)
{
    Open("", 3);
    dlg->OnOK();
    EXPECT_EQ(ui.LastMessage(), "Please select the default picture destination folder.");
    EXPECT_EQ(kvtest::FocusedId(*dlg), QStringLiteral("1017"));
    // The name is checked before the folder: with both empty, the name message comes last.
    Find<QLineEdit>(*dlg, 1016)->clear();
    dlg->OnOK();
    EXPECT_EQ(ui.LastMessage(), "Please enter the project name.");
    EXPECT_EQ(kvtest::FocusedId(*dlg), QStringLiteral("1016"));

}

TEST_F(PropertiesDialog, EditsTakeNoMoreThanTheirStoredFields)
{
    Open(tmp.path().string(), 3);
    struct Case {
        int id;
        QString typed;
        int bytes;  // what the edit keeps
    };
    // Limits are in UTF-8 bytes and whole characters. 40 characters of two bytes each stop at 31,
    // which is 62 bytes, because a 32nd would need 64.
    const Case cases[] = {
        {1016, QString(70, QLatin1Char('a')), 60},                          // 60 characters
        {1016, QString(40, QChar(0xE9)), 62},                               // 63 bytes, whole characters
        {1186, QString(300, QChar(0xE9)), 510},                             // 511 bytes
        {1017, QStringLiteral("/") + QString(300, QLatin1Char('p')), 253},  // 254 with its "/"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QLineEdit* e = Find<QLineEdit>(*dlg, c.id);
        e->clear();
        for (QChar ch : c.typed)  // typed one at a time; each goes through the edit's checks
            e->insert(QString(ch));
        // "/" plus 252 p's makes 253 bytes.
        EXPECT_EQ(e->text().toUtf8().size(), c.bytes);
    }
}

} // namespace
} // namespace kv
