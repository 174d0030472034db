/*
 * Builds two keyword-test dialogs, types into their widgets and clicks their buttons, then checks
 * the messages recorded in ui against what each click should report. Each test has its own dialog,
 * and its ui starts with no messages. The key-test dialog is checked for field limits, where focus
 * goes after a bad entry, and staying open. The link-information dialog is filled through its
 * members and OnInitDialog, then tested on the link's bytes and closed through DoModal.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "shell/qt/DlgKeyTest.h"
#include "shell/qt/DlgLinkInfo.h"
#include "tests/core/FakeCoreUi.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

class KeywordDialogs : public ::testing::Test {
protected:
    void SetUp() override { kvtest::TestApp(); }
    kvtest::FakeCoreUi ui;
};

TEST_F(KeywordDialogs, TestButtonAsksForMissingEntriesReportsAndNeverCloses)
{
    CDlgKeyTest dialog;
    EXPECT_EQ(dialog.windowTitle(), "Picture/Page URL keyword filter  test");
    dialog.show();
    // QWidget::hasFocus is only true inside the active window, so the focus checks below need
    // this.
    QApplication::setActiveWindow(&dialog);
    auto* url = dialog.findChild<QPlainTextEdit*>("1038");
    auto* patterns = dialog.findChild<QLineEdit*>("1015");
    auto* test = dialog.findChild<QPushButton*>("1");
    ASSERT_TRUE(url && patterns && test);
    EXPECT_EQ(test->text(), "&Test");
    EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "&Cancel");
    EXPECT_EQ(dialog.findChild<QPushButton*>("1172")->text(), "&Help");
    // 200 characters go in but the field keeps 128, its length limit.
    patterns->setText(QString(200, u'p'));
    EXPECT_EQ(patterns->text().size(), 128);

    // Each step expects exactly one message per click. focus is the field that must hold focus
    // afterwards; nullptr means focus is not checked.
    struct Step {
        const char* url;
        const char* patterns;
        const char* message;
        QWidget* focus;
    } steps[] = {
        {"", "jpg", "Please input the URL string that you want to test.", url},
        {"http://h/a.GIF", "", "Please input the keyword that you want to test.", patterns},
        {"http://h/a.GIF", "jpg;gif", "The keyword match the URL!", nullptr},
        {"http://h/a.png", "jpg;gif", "The keyword NOT match the URL!", nullptr},
        {"http://h/a.png", "(;png", "Unsupport keyword pattern!", patterns},
    };
    // The third step shows matching ignores case: "gif" matches "a.GIF". The last step shows an
    // unbalanced "(" is rejected.
    for (const Step& step : steps) {
        url->setPlainText(QString::fromUtf8(step.url));
        patterns->setText(QString::fromUtf8(step.patterns));
        // Focus starts on the button, so a field having focus afterwards means the dialog moved it
        // there.
        test->setFocus();
        ui.messages.clear();
        QTest::mouseClick(test, Qt::LeftButton);
        EXPECT_EQ(ui.messages, std::vector<std::string>{step.message}) << step.message;
        if (step.focus) {
            EXPECT_TRUE(step.focus->hasFocus()) << step.message;
        }
        // No outcome closes the dialog, not even a match.
        EXPECT_TRUE(dialog.isVisible());
    }
    // Enter presses the default button, which tests too.
    ui.messages.clear();
    patterns->setText("gif");
    url->setPlainText("http://h/a.gif");
    // Return in the line edit presses the default button, which is Test.
    QTest::keyClick(patterns, Qt::Key_Return);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The keyword match the URL!"});

    // The URL holds at most 1152 characters.
    url->setPlainText(QString(2000, u'x'));
    EXPECT_EQ(url->toPlainText().size(), 1152);
}

TEST_F(KeywordDialogs, LinkInformationShowsTheLinkReadOnlyAndTestsItsUrl)
{
    CDlgLinkInfo dialog;
    dialog.m_strNote = "Gallery";
    dialog.m_strUrl = "http://h/caf\xe9/1.JPG";  // bytes of the page, not UTF-8
    dialog.m_strReferrer = "http://h/";
    dialog.m_strPostData = "a=1";
    // Called directly, so the widgets are filled from the members without a modal loop.
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), "Link Infomation");
    auto* url = dialog.findChild<QPlainTextEdit*>("1038");
    EXPECT_TRUE(url->isReadOnly());
    // The single byte 0xE9 shows as é, so the dialog reads each byte of the URL as one character.
    EXPECT_EQ(url->toPlainText(), QString::fromUtf8("http://h/caf\xc3\xa9/1.JPG"));
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("1119")->toPlainText(), "Gallery");
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("1171")->toPlainText(), "a=1");

    auto* patterns = dialog.findChild<QLineEdit*>("1015");
    auto* test = dialog.findChild<QPushButton*>("1166");
    // The pattern is a regular expression and also ignores case: "\.jpg$" matches ".JPG".
    patterns->setText("\\.jpg$");
    QTest::mouseClick(test, Qt::LeftButton);
    // UTF-8 é is two bytes, so it does not match the link's one byte, and the result is NOT match.
    patterns->setText("caf\xc3\xa9");  // typed as UTF-8: not the link's byte
    QTest::mouseClick(test, Qt::LeftButton);
    patterns->setText("[");
    QTest::mouseClick(test, Qt::LeftButton);
    patterns->clear();
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_EQ(ui.messages, (std::vector<std::string>{"The keyword match the URL!", "The keyword NOT match the URL!",
                                                     "Unsupport keyword pattern!",
                                                     "Please input the keyword that you want to test."}));

    // OK closes.
    QTimer::singleShot(0, [&] { QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton); });
    // The queued click runs inside DoModal's own loop; without it DoModal would block.
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
} // namespace kv
