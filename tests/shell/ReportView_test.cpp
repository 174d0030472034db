#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "browser/qt/SortListCtrl.h"
#include "core/CppSQLite3DB.h"
#include "core/CppSQLite3Sql.h"
#include "core/PictureRecord.h"
#include "core/Project.h"
#include "engine/ErrorLogText.h"
#include "engine/LinkBase.h"
#include "platform/messages/WindowMessages.h"
#include "platform/settings/SettingsStore.h"
#include "shell/qt/PrefsStatic.h"
#include "shell/qt/ReportView.h"
#include "res/Strings.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/shell/QtTestApp.h"
#include "tests/shell/TextFitChecks.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

struct ErrorRow {
    const char* url;
    const char* type;
    const char* err;  // nullptr: NULL
};

class ReportViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProcessSettings(MakeMemorySettingsStore());
        base.SetStopped(false);
        view = std::make_unique<CReportView>(project, base, nullptr);
        view->m_dataFolder = [this] { return folder; };
        view->resize(800, 500);
        view->show();
    }
    void TearDown() override
    {
        view.reset();
        base.Clear();
        SetProcessSettings(nullptr);
        QFont::removeSubstitutions(QStringLiteral("Tahoma"));
        QApplication::setFont(font_);
    }

    // A new view, with no widths stored, in `family`: the view draws in
    // Tahoma, which a Linux desktop replaces by a font of its own, here
    // `family` whatever the fonts installed.
    void NewViewIn(const QString& family)
    {
        view.reset();  // (writes its widths, fitted to the font before)
        SetProcessSettings(MakeMemorySettingsStore());
        QFont::removeSubstitutions(QStringLiteral("Tahoma"));
        QFont::insertSubstitution(QStringLiteral("Tahoma"), family);
        view = std::make_unique<CReportView>(project, base, nullptr);
        view->m_dataFolder = [this] { return folder; };
        view->resize(800, 500);
        view->show();
    }

    // Writes the error table as the run makes it; row i has id i + 1.
    void WriteErrors(const std::vector<ErrorRow>& rows)
    {
        CppSQLite3DB db;
        db.Open(folder + "Project.log");
        db.ExecuteStatement(
            "create table err(id integer primary key,url,type,tag,post,ref,site int,level int,err);");
        CppSQLite3Sql sql;
        for (const ErrorRow& row : rows) {
            db.ExecuteStatement(sql.Format(
                "insert into err (url,type,tag,post,ref,site,level,err) values (%Q,%Q,%Q,%Q,%Q,%d,%d,%Q);",
                row.url, row.type, (std::string("tag of ") + row.url).c_str(), "", "http://ref/", 3, 2,
                row.err));
        }
    }
    std::vector<long> TableIds()
    {
        CppSQLite3DB db;
        db.Open(folder + "Project.log");
        std::vector<long> ids;
        for (auto q = db.ExecuteQuery("select id from err order by id;"); !q.IsEof(); q.MoveNext())
            ids.push_back(std::strtol(q.GetFieldText(0), nullptr, 10));
        return ids;
    }
    std::vector<std::string> QueueUrls()
    {
        std::vector<std::string> urls;
        for (int32_t i = 0; i < base.QueuedCount(); ++i)
            urls.push_back(base.GetLinkUrlAt(i));
        return urls;
    }
    CSortListCtrl& List() { return *view->GetErrorList(); }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers)
    {
        QTest::mouseClick(List().viewport(), Qt::LeftButton, modifiers,
                          QPoint(30, List().rowViewportPosition(row) + List().rowHeight(row) / 2));
    }
    QString Label(const char* id)
    {
        if (auto* caption = view->findChild<CPrefsStatic*>(id))
            return caption->WindowText();
        return view->findChild<QLabel*>(id)->text();
    }
    void Command(int id) { SendMessage(view->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    bool app_ = (kvtest::TestApp(), true);  // before any widget
    kvtest::TempDir dir{"kv-report"};
    std::string folder = dir.file("p.files") + "/";
    bool made_ = std::filesystem::create_directory(folder);
    kvtest::FakeCoreUi ui;
    CProject project;
    CLinkBase base;
    std::unique_ptr<CReportView> view;
    QFont font_ = QApplication::font();
};

const std::vector<ErrorRow> kFiveErrors = {{"http://h/1.jpg", "jpg", "404"},
                                           {"http://h/2.html", "html", "500"},
                                           {"http://h/3.jpg", "jpg", "Timeout"},
                                           {"http://h/4.gif", "gif", "404"},
                                           {"http://h/5.png", "png", "403"}};

TEST_F(ReportViewTest, HeaderShowsTheDefaultTaskThePicturesLeftAndTheirSize)
{
    TaskRecord site;
    site.id = 0;
    site.name = "My Site";
    ASSERT_EQ(project.AddTask(site), 0);
    std::vector<PictureRecord> pictures(3);
    for (int i = 0; i < 3; ++i) {
        pictures[i].pictureId = i + 1;
        pictures[i].fileSize = 1048576;
    }
    pictures[1].state = PICSTATE_DELETED;
    project.GetPictureDatabase().GetPictureList().Assign(pictures);

    view->UpdateHeader();
    EXPECT_EQ(view->findChild<CPrefsStatic*>("1036")->WindowText(), "My Site");
    EXPECT_EQ(view->findChild<CPrefsStatic*>("1037")->WindowText(), "Error Reports");
    EXPECT_EQ(Label("1042"), "2");
    EXPECT_EQ(Label("1039"), "2.00 MB");
    EXPECT_EQ(Label("1040"), "");  // no creation time

    // A created project has one, shown in local time.
    setenv("TZ", "UTC", 1);
    tzset();
    CProject created;
    ASSERT_EQ(created.Create(dir.file("c.kvp")), 1);
    CReportView other(created, base, nullptr);
    char expected[32];
    const std::time_t when = created.GetCreationTime();
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M", std::localtime(&when));
    ASSERT_GT(when, 0);
    EXPECT_EQ(other.findChild<QLabel*>("1040")->text(), expected);
    created.Reset();
}

TEST_F(ReportViewTest, LoadErrorsListsCompleteRowsAndNeverCreatesADatabase)
{
    // No project: nothing opened, nothing created in the working folder.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string saved = folder;
    folder.clear();
    view->LoadErrors();
    EXPECT_FALSE(std::filesystem::exists(dir.file("Project.log")));
    folder = saved;
    std::filesystem::current_path(before);

    // A project never run has no file and gets none.
    view->LoadErrors();
    EXPECT_EQ(List().GetItemCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder + "Project.log"));

    WriteErrors({{"http://h/a.jpg", "jpg", "404"}, {"http://h/b.jpg", "jpg", nullptr}, {"http://h/c.htm", "htm", "500"}});
    view->LoadErrors();
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(List().GetItemText(1, 0), "http://h/c.htm");
    EXPECT_EQ(List().GetItemText(1, 1), "htm");
    EXPECT_EQ(List().GetItemText(1, 2), "500");
    EXPECT_EQ(List().GetItemUserData(1), 3);

    view->ClearErrors();
    EXPECT_EQ(List().GetItemCount(), 0);

    // A file that is no database: the list stays empty.
    kvtest::WriteFileBytes(folder + "Project.log", "not a database at all");
    view->LoadErrors();
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(ReportViewTest, MoveAllQueuesEveryLinkAtTheHeadAndEmptiesTableAndList)
{
    WriteErrors(kFiveErrors);
    view->LoadErrors();
    QTest::mouseClick(view->findChild<QPushButton*>("1197"), Qt::LeftButton);
    EXPECT_EQ(QueueUrls(), (std::vector<std::string>{"http://h/5.png", "http://h/4.gif", "http://h/3.jpg",
                                                     "http://h/2.html", "http://h/1.jpg"}));
    const LinkItem link = base.GetLinkAt(4);
    EXPECT_EQ(link.title, "tag of http://h/1.jpg");
    EXPECT_EQ(link.referrer, "http://ref/");
    EXPECT_EQ(link.taskId, 3);
    EXPECT_EQ(link.level, 2);
    EXPECT_TRUE(TableIds().empty());
    EXPECT_EQ(List().GetItemCount(), 0);
}

TEST_F(ReportViewTest, MoveSelectedQueuesTheSelectedIdsInIdOrderWhateverTheListOrder)
{
    std::vector<ErrorRow> rows;
    const char* types[] = {"e", "f", "g", "a", "h", "i", "b", "j", "c", "k"};
    std::vector<std::string> urls;
    for (int i = 1; i <= 10; ++i)
        urls.push_back("http://h/" + std::to_string(i) + ".jpg");
    for (int i = 0; i < 10; ++i)
        rows.push_back({urls[i].c_str(), types[i], "404"});
    WriteErrors(rows);
    view->LoadErrors();

    // Sorted by type, ids 4, 7 and 9 are the first three rows; pick them as 9, 4, 7.
    QTest::mouseClick(List().horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(List().horizontalHeader()->sectionViewportPosition(1) + 10, 5));
    ASSERT_EQ(List().GetItemUserData(0), 4);
    ASSERT_EQ(List().GetItemUserData(2), 9);
    ClickRow(2, Qt::NoModifier);
    ClickRow(0, Qt::ControlModifier);
    ClickRow(1, Qt::ControlModifier);
    QTest::mouseClick(view->findChild<QPushButton*>("1198"), Qt::LeftButton);

    // Each goes to the head in id order: 9 ends up first.
    EXPECT_EQ(QueueUrls(), (std::vector<std::string>{urls[8], urls[6], urls[3]}));
    EXPECT_EQ(TableIds(), (std::vector<long>{1, 2, 3, 5, 6, 8, 10}));
    EXPECT_EQ(List().GetItemCount(), 7);
    std::vector<long> listed;
    for (int row = 0; row < List().GetItemCount(); ++row)
        listed.push_back(static_cast<long>(List().GetItemUserData(row)));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, TableIds());
}

// The run's note (its analyst fell back) is listed for the user to read,
// first and in place of a URL, and neither button takes it to the queue.
TEST_F(ReportViewTest, TheRunsNotesAreListedButNeverMovedToTheQueue)
{
    {
        CLinkBase run;
        ASSERT_TRUE(run.OpenErrorLog(folder + "Project.log"));
        LinkItem start;
        start.url = "http://h/start.html";
        start.taskId = 3;
        run.AddError(start, ERRLOG_ANALYST_NOT_STARTED);
        LinkItem failed = start;
        failed.url = "http://h/1.jpg";
        run.AddError(failed, 404);
        failed.url = "http://h/2.jpg";
        run.AddError(failed, 404);
        run.CloseErrorLog();
    }
    const std::string note = ErrorLogTextFor(ERRLOG_ANALYST_NOT_STARTED).text;
    view->LoadErrors();
    ASSERT_EQ(List().GetItemCount(), 3);
    EXPECT_EQ(List().GetItemText(0, 0).toStdString(), note);
    EXPECT_EQ(List().GetItemText(0, 2).toStdString(), "");
    EXPECT_EQ(List().GetItemText(1, 0).toStdString(), "http://h/1.jpg");

    // The note alone selected: no URL was selected.
    ClickRow(0, Qt::NoModifier);
    Command(CReportView::kMoveSelected);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "No URLs were selected!\n");
    EXPECT_EQ(base.QueuedCount(), 0);
    EXPECT_EQ(List().GetItemCount(), 3);

    // The note and a failed link: the link moves, the note stays.
    ClickRow(1, Qt::ControlModifier);
    Command(CReportView::kMoveSelected);
    EXPECT_EQ(QueueUrls(), std::vector<std::string>{"http://h/1.jpg"});
    ASSERT_EQ(List().GetItemCount(), 2);
    EXPECT_EQ(List().GetItemText(0, 0).toStdString(), note);

    // Move All takes the failed links only; the note is still there to read.
    Command(CReportView::kMoveAll);
    EXPECT_EQ(QueueUrls(), (std::vector<std::string>{"http://h/2.jpg", "http://h/1.jpg"}));
    EXPECT_TRUE(TableIds().empty());
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().GetItemText(0, 0).toStdString(), note);
    view->LoadErrors();
    EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(ReportViewTest, AnIdGoneFromTheTableLeavesTheListAndTheIdsAfterItStillMove)
{
    WriteErrors(kFiveErrors);
    view->LoadErrors();
    {
        CppSQLite3DB db;
        db.Open(folder + "Project.log");
        db.ExecuteStatement("delete from err where id=2;");
    }
    ClickRow(1, Qt::NoModifier);  // id 2
    ClickRow(3, Qt::ControlModifier);  // id 4
    ClickRow(4, Qt::ControlModifier);  // id 5
    Command(CReportView::kMoveSelected);
    EXPECT_EQ(QueueUrls(), (std::vector<std::string>{"http://h/5.png", "http://h/4.gif"}));
    EXPECT_EQ(TableIds(), (std::vector<long>{1, 3}));
    EXPECT_EQ(List().GetItemCount(), 2);
}

TEST_F(ReportViewTest, NoSelectionIsToldAndDisabledButtonsDropTheirCommands)
{
    WriteErrors(kFiveErrors);
    view->LoadErrors();
    Command(CReportView::kMoveSelected);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"No URLs were selected!\n"});

    // A run is going: the frame disabled the buttons.
    view->EnableMoveButtons(false);
    EXPECT_FALSE(view->findChild<QPushButton*>("1197")->isEnabled());
    Command(CReportView::kMoveAll);
    EXPECT_EQ(base.QueuedCount(), 0);
    EXPECT_EQ(TableIds().size(), 5u);
    view->EnableMoveButtons(true);
    Command(CReportView::kMoveAll);
    EXPECT_EQ(base.QueuedCount(), 5);
}

TEST_F(ReportViewTest, ListFillsTheViewBelowTheHeaderAndKeepsItsColumnWidths)
{
    EXPECT_EQ(List().objectName(), "1164");
    EXPECT_EQ(List().geometry(), QRect(0, 115, 800, 385));
    EXPECT_EQ(List().horizontalHeader()->sectionSize(0), 600);
    List().horizontalHeader()->resizeSection(2, 222);
    view.reset();  // saves the widths
    CReportView again(project, base, nullptr);
    EXPECT_EQ(again.GetErrorList()->horizontalHeader()->sectionSize(2), 222);
}


TEST_F(ReportViewTest, ATableTheMoveCannotReadKeepsItsRowsShownAndSaysWhy)
{
    // A table without the columns a move reads (an older or damaged file):
    // the rows can be listed but not queued.
    {
        CppSQLite3DB db;
        db.Open(folder + "Project.log");
        db.ExecuteStatement("create table err(id integer primary key,url,type,err);");
        db.ExecuteStatement("insert into err (url,type,err) values ('http://h/1.jpg','jpg','404');");
        db.ExecuteStatement("insert into err (url,type,err) values ('http://h/2.jpg','jpg','500');");
    }
    for (int button : {1197, 1198}) {
        SCOPED_TRACE(button);
        ui.messages.clear();
        view->LoadErrors();
        ASSERT_EQ(List().GetItemCount(), 2);
        ClickRow(0, Qt::NoModifier);
        QTest::mouseClick(view->findChild<QPushButton*>(QString::number(button)), Qt::LeftButton);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].rfind(LoadString(62002), 0), 0u) << ui.messages[0];
        EXPECT_GT(ui.messages[0].size(), LoadString(62002).size());
        EXPECT_EQ(TableIds(), (std::vector<long>{1, 2}));
        EXPECT_EQ(List().GetItemCount(), 2);
        EXPECT_TRUE(QueueUrls().empty());
    }
}

// In each desktop font installed (in place of the view's Tahoma), at 100%
// and 200%: the top part shows a creation time, a count and a size of their
// longest forms whole, and the list's type and error columns their captions
// and usual texts.
TEST_F(ReportViewTest, DefaultLayoutShowsItsTextsWholeInEveryDesktopFont)
{
    const QFont before = QApplication::font();
    const QStringList fonts = kvtest::DesktopFonts();
    ASSERT_FALSE(fonts.isEmpty());
    WriteErrors({{"http://h/a.jpeg", "JPEG", "404:Object not found"},
                 {"http://h/b.html", "HTML", "Can't connect to the server"},
                 {"http://h/c.png", "PNG", "500:Internal server error"}});
    for (const QString& family : fonts) {
        SCOPED_TRACE(family.toStdString());
        QApplication::setFont(QFont(family, 11));
        NewViewIn(family);
        view->LoadErrors();
        QApplication::processEvents();
        const struct {
            const char* id;
            QString text;
        } values[] = {{"1040", "2026-12-15 04:41"}, {"1042", "1234567"}, {"1039", "123456.78 MB"}};
        for (const auto& v : values)
            for (char d = '0'; d <= '9'; ++d) {
                const QString text = kvtest::WithDigits(v.text, QChar::fromLatin1(d));
                auto* label = view->findChild<QLabel*>(v.id);
                label->setText(text);
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text)) << text.toStdString();
            }
        CSortListCtrl& list = List();
        QHeaderView* header = list.horizontalHeader();
        for (int column : {1, 2}) {
            SCOPED_TRACE(column);
            // What the view itself measures for the cells shown and the caption.
            const int width = header->sectionSize(column);
            list.resizeColumnToContents(column);
            EXPECT_GE(width, header->sectionSize(column));
            header->resizeSection(column, width);
            // The caption beside the sort arrow: a quarter of the height on
            // either side and three quarters for the arrow.
            const QString caption = list.model()->headerData(column, Qt::Horizontal).toString();
            const int room = header->sectionSize(column) - 5 * (header->height() / 4);
            EXPECT_EQ(header->fontMetrics().elidedText(caption, Qt::ElideRight, room), caption);
        }
        view.reset();
    }
    QApplication::setFont(before);
    kvtest::AlsoAtDoubleScale();
}

TEST_F(ReportViewTest, StoredColumnWidthsAreKeptUnlessTheyAreTheDesignedOnes)
{
    // A font in which the type column fits wider than the designed 40 and
    // than the user's narrower 45 below: DejaVu Sans, which the setup
    // installs.
    NewViewIn(QStringLiteral("DejaVu Sans"));
    const int fitted = List().horizontalHeader()->sectionSize(1);
    ASSERT_GT(fitted, 45);
    view.reset();  // writes the widths back
    view = std::make_unique<CReportView>(project, base, nullptr);
    EXPECT_EQ(List().horizontalHeader()->sectionSize(1), fitted);

    // The designed 40 that an earlier version wrote back gives way to the
    // fitted width; a width the user chose stays, narrower or wider.
    std::vector<uint8_t> state = {3, 0, 0, 0, 0x58, 2, 0, 0, 40, 0, 0, 0, 200, 0, 0, 0};
    theSettings().WriteBinary("ListCtrls", std::to_string(CReportView::kErrorList), state);
    view = std::make_unique<CReportView>(project, base, nullptr);
    EXPECT_EQ(List().horizontalHeader()->sectionSize(0), 600);
    EXPECT_EQ(List().horizontalHeader()->sectionSize(1), fitted);
    EXPECT_EQ(List().horizontalHeader()->sectionSize(2), 200);
    state[8] = 45;
    theSettings().WriteBinary("ListCtrls", std::to_string(CReportView::kErrorList), state);
    view = std::make_unique<CReportView>(project, base, nullptr);
    EXPECT_EQ(List().horizontalHeader()->sectionSize(1), 45);
}

} // namespace
} // namespace kv
