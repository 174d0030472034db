/*
 * Tests for the password prompt and the set-password dialog, each built directly and driven
 * without showing it. A test puts the expected digest in place, calls Init, types into the edits
 * found by id 1016 (and 1017 for the confirmation), then presses OK or Cancel. It then checks the
 * dialog's result, what it hands back and the messages the recording UI caught. In every test the
 * digest is set before Init is called.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "core/MD5.h"
#include "core/Project.h"
#include "platform/messages/WindowMessages.h"
#include "shell/qt/PassWDDlg.h"
#include "shell/qt/SetPasswd.h"
#include "tests/shell/DialogTestUi.h"

namespace kv {
namespace {

using kvtest::Find;

// Digests exactly the given bytes, with no terminator, so each case can build the digest the
// prompt must match from its stored text.
std::array<uint8_t, 16> Md5(std::string_view bytes)
{
    std::array<uint8_t, 16> out{};
    CMD5().Digest(bytes.data(), bytes.size(), out.data());
    return out;
}

TEST(PasswordPrompt, AcceptsOnlyTheExactPassword)
{
    kvtest::DialogTestUi ui;
    // One attempt: the stored bytes, what the user types, and whether the prompt must accept it.
    struct Case {
        const char* stored;  // the bytes whose digest the project keeps
        QString typed;
        bool accepted;
    };
    const Case cases[] = {
        {"Secret", QStringLiteral("Secret"), true},
        {"Secret", QStringLiteral("secret"), false},    // case counts
        {"Secret", QStringLiteral("Secret "), false},
        {"", QString(), true},                          // the digest of no bytes
        {"\xC3\xA9t\xC3\xA9", QStringLiteral("\u00E9t\u00E9"), true},  // UTF-8
        {"\xE9t\xE9", QStringLiteral("\u00E9t\u00E9"), true},          // a Windows program's project
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A fresh dialog per case, so nothing typed or shown in an earlier case is carried over.
        CPassWDDlg dlg;
        dlg.m_digest = Md5(c.stored);
        dlg.Init();
        // Cleared after Init, so the check below counts only what OnOK itself reports.
        ui.messages.clear();
        Find<QLineEdit>(dlg, 1016)->setText(c.typed);
        dlg.OnOK();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        // A refusal shows exactly one message and leaves the typed text in place.
        if (!c.accepted) {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0], "Invalidate Password");
            EXPECT_EQ(Find<QLineEdit>(dlg, 1016)->text(), c.typed) << "the text stays for another try";
        }
    }
}

TEST(PasswordPrompt, MaskedEditsTakeNoThirtyThirdCharacter)
{
    kvtest::DialogTestUi ui;
    CPassWDDlg prompt;
    CSetPasswd set;
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Kestrovane Project Password"));
    EXPECT_EQ(set.windowTitle(), QStringLiteral("Set Password"));
    // The prompt's single edit and both edits of the set dialog are masked, and 33 typed
    // characters leave 32.
    for (QLineEdit* e : {Find<QLineEdit>(prompt, 1016), Find<QLineEdit>(set, 1016), Find<QLineEdit>(set, 1017)}) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        QTest::keyClicks(e, QString(33, QLatin1Char('x')));
        EXPECT_EQ(e->text().size(), 32);
    }
    // A 32-character password is accepted.
    prompt.m_digest = Md5(std::string(32, 'x'));
    prompt.Init();
    // Sending WM_COMMAND with IDOK runs OK through the dialog's message handling rather than
    // calling OnOK directly.
    SendMessage(prompt.GetSafeHwnd(), WM_COMMAND, IDOK);
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
}

TEST(SetPassword, ConfirmationMustMatchAndEmptyMeansNoPassword)
{
    kvtest::DialogTestUi ui;
    struct Case {
        QString password, confirm;
        bool accepted;
    };
    // A mismatch is refused, including when only one side is empty, and two empty fields are
    // accepted.
    const Case cases[] = {
        {QStringLiteral("Cats"), QStringLiteral("Cats"), true},
        {QStringLiteral("Cats"), QStringLiteral("cats"), false},
        {QStringLiteral("Cats"), QString(), false},
        {QString(), QStringLiteral("Cats"), false},
        {QString(), QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString() + "/" + c.confirm.toStdString());
        CSetPasswd dlg;
        dlg.Init();
        ui.messages.clear();
        Find<QLineEdit>(dlg, 1016)->setText(c.password);
        Find<QLineEdit>(dlg, 1017)->setText(c.confirm);
        dlg.OnOK();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(ui.LastMessage(), "Password is not same");
            continue;
        }
        EXPECT_EQ(dlg.m_strPassword, c.password.toStdString());
        // An empty password must give an all-zero digest, and any other password the project's
        // digest of the returned text.
        const std::array<uint8_t, 16> none{};
        EXPECT_EQ(dlg.m_digest, c.password.isEmpty() ? none : CProject::MakePasswordDigest(dlg.m_strPassword));
    }
}

TEST(SetPassword, CancelHandsNothingBack)
{
    kvtest::DialogTestUi ui;
    CSetPasswd dlg;
    dlg.Init();
    Find<QLineEdit>(dlg, 1016)->setText(QStringLiteral("x"));
    // Cancel is refused without a message, even with text typed, and hands back no password.
    SendMessage(dlg.GetSafeHwnd(), WM_COMMAND, IDCANCEL);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.m_strPassword.empty());
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
} // namespace kv
