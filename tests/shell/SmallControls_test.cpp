/*
 * Checks several small shell widgets and helpers one at a time: the remembered choice of the
 * delete-task dialog, CPrefsStatic's gradient and caption painting, the hyperlink control's click
 * and cursor rules, the Enter-as-Tab filter, and conversions between the palette and COLORREF. The
 * fixture starts the test application and installs a new store from MakeMemorySettingsStore before
 * each test, so every test begins with its own settings. TearDown resets the URL launcher because
 * one test replaces it with a recorder.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "platform/messages/WindowMessages.h"
#include "platform/settings/SettingsStore.h"
#include "platform/shellops/qt/DesktopOpen.h"
#include "platform/ui/qt/EnterAsTab.h"
#include "platform/ui/qt/SysColor.h"
#include "shell/qt/DlgDelTask.h"
#include "shell/qt/HyperlinkStatic.h"
#include "shell/qt/PrefsStatic.h"
#include "shell/qt/ToolBarEx.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

class SmallControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        SetProcessSettings(MakeMemorySettingsStore());
    }
    // Clears the recorder installed by the link test, whose lambda captures a local vector, so it
    // cannot be called after that vector is gone.
    void TearDown() override { SetDesktopUrlLauncher({}); }
};

TEST_F(SmallControls, DelTaskRemembersOnlyConfirmedChoice)
{
    {
        CDlgDelTask dlg;
        dlg.OnInitDialog();
        auto* keep = dlg.findChild<QCheckBox*>("1065");
        ASSERT_NE(keep, nullptr);
        EXPECT_TRUE(keep->isChecked());  // default 1
        keep->setChecked(false);
        // OnOK is what writes the box to settings; the read after the scope ends sees 0.
        dlg.OnOK();
        EXPECT_EQ(dlg.m_bKeepPics, 0);
    }
    EXPECT_EQ(theSettings().GetInt("default", "keeppics", 1), 0);
    {
        CDlgDelTask dlg;
        dlg.OnInitDialog();
        auto* keep = dlg.findChild<QCheckBox*>("1065");
        EXPECT_FALSE(keep->isChecked());
        keep->setChecked(true);
        dlg.reject();  // Cancel writes nothing
    }
    // Section and key are written here in upper case and still read 0, so lookups in the store
    // ignore case; the checked box from the cancelled dialog was not stored.
    EXPECT_EQ(theSettings().GetInt("DEFAULT", "KEEPPICS", 1), 0);
}

TEST_F(SmallControls, GradientBandsFollowTheQuadraticRule)
{
    const QColor face(212, 208, 200);
    struct Case { int w; } cases[] = {{640}, {100}, {3000}, {1}};
    for (const Case& c : cases) {
        const QImage img = CPrefsStatic::MakeGradient(c.w, 4, face);
        // Band width b is w/128 but at least 1: w = 640 gives b = 5, and w = 100 gives b = 1.
        const int64_t w = c.w, b = std::max<int64_t>(1, w / 128);
        int64_t k = 1;
        // Band k is sampled at x = w - k*b, and its red is reduced by 212*(k*b)^2/w^2: at w = 640,
        // band 64 sits at x = 320 and gives 212 - 212*102400/409600 = 159.
        for (; w - (k - 1) * b > b; ++k) {
            const int64_t kb2 = (k * b) * (k * b);
            const QColor px = img.pixelColor(static_cast<int>(w - k * b), 1);
            EXPECT_EQ(px.red(), 212 - 212 * kb2 / (w * w)) << c.w << " band " << k;
            EXPECT_EQ(px.blue(), 200 - 200 * kb2 / (w * w)) << c.w << " band " << k;
        }
        // What is left at the left edge is dark grey.
        if (w - (k - 1) * b > 0) {
            EXPECT_EQ(img.pixelColor(0, 1), QColor(64, 64, 64)) << c.w;
        }
    }
    // The right-most pixel is nearly the face colour, the left dark.
    const QImage img = CPrefsStatic::MakeGradient(640, 2, face);
    EXPECT_GT(img.pixelColor(639, 0).red(), 200);
    EXPECT_LT(img.pixelColor(6, 0).red(), 80);
}

TEST_F(SmallControls, CaptionBarStylesAndText)
{
    QWidget host;
    host.resize(300, 60);
    auto* bar = new CPrefsStatic(&host, 1162);
    bar->m_style = 1;
    bar->m_textColor = QColor(255, 255, 255);
    bar->setGeometry(0, 0, 300, 30);
    // Attach returns a handle, so text can be set with SendMessage and WM_SETTEXT as a window
    // message.
    const HWND h = bar->Attach(1162);
    ASSERT_NE(h, nullptr);
    SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Task & options"));
    EXPECT_EQ(bar->WindowText(), "Task & options");
    QImage img = bar->grab().toImage();
    // The top and bottom of the right edge differ, so style 1 shades from top to bottom.
    EXPECT_EQ(img.pixelColor(299, 2), QColor(30, 60, 123));
    EXPECT_EQ(img.pixelColor(299, 27), QColor(81, 125, 191));

    // Style 0 keeps its first gradient when the bar grows.
    auto* grad = new CPrefsStatic(&host);
    grad->setGeometry(0, 30, 200, 20);
    const QImage first = grad->grab().toImage();
    // After growing to 280 pixels, x = 100 must keep the colour it had at 200.
    grad->resize(280, 20);
    const QImage later = grad->grab().toImage();
    EXPECT_EQ(later.pixelColor(100, 10), first.pixelColor(100, 10));
}

TEST_F(SmallControls, LinkOpensOnlyWebAddressesAndOnlyOnItsText)
{
    std::vector<QUrl> opened;
    // The recorder stores each URL instead of opening it and reports success.
    SetDesktopUrlLauncher([&](const QUrl& u) { opened.push_back(u); return true; });
    QWidget host;
    host.resize(400, 40);
    auto* link = new CHyperlinkStatic(&host, 1038);
    link->setGeometry(0, 0, 400, 30);
    link->SetLinkText("http://example.com");
    link->SetLinkTarget("http://example.com/a b");
    host.show();
    const QRect text = link->TextExtent();
    // The miss point 20 pixels right of the text must still lie inside the 400-pixel control.
    ASSERT_LT(text.right() + 20, 400);

    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(text.right() + 20, 5));
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(link, Qt::LeftButton, {}, text.center());
    ASSERT_EQ(opened.size(), 1u);
    // The space in the target reaches the launcher percent-encoded.
    EXPECT_EQ(opened[0].toString(QUrl::FullyEncoded), "http://example.com/a%20b");

    // File URLs, bare paths and plain file names are refused; only the ftp address is passed on.
    for (const char* target : {"file:///etc/passwd", "/usr/bin/xterm", "evil.desktop", "ftp://host/x"}) {
        link->SetLinkTarget(target);
        QTest::mouseClick(link, Qt::LeftButton, {}, text.center());
    }
    ASSERT_EQ(opened.size(), 2u);  // only the ftp address
    EXPECT_EQ(opened[1].scheme(), "ftp");

    QTest::mouseMove(link, text.center());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(link, QPoint(text.right() + 20, 5));
    EXPECT_EQ(link->cursor().shape(), Qt::ArrowCursor);
    const QImage img = link->grab().toImage();
    bool blue = false;
    // Some pixel inside the text's extent must be pure blue.
    for (int x = 0; x < text.width() && !blue; ++x)
        for (int y = 0; y < text.height() && !blue; ++y)
            blue = img.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_TRUE(blue);
}

TEST_F(SmallControls, EnterMovesFocusLikeTab)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* a = new QLineEdit(&form);
    auto* b = new QCheckBox("b", &form);
    auto* script = new QPlainTextEdit(&form);
    auto* c = new QLineEdit(&form);
    for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(script),
                       static_cast<QWidget*>(c)})
        layout->addWidget(w);
    // The script edit is listed as an exception, so Return inserts a line there instead of moving
    // the focus.
    InstallEnterAsTab(&form, {script});
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_TRUE(b->hasFocus());
    // The keypad Enter key moves the focus just as Return does.
    QTest::keyClick(b, Qt::Key_Enter);
    EXPECT_TRUE(script->hasFocus());
    QTest::keyClick(script, Qt::Key_Return);  // a new line, focus stays
    EXPECT_TRUE(script->hasFocus());
    EXPECT_EQ(script->toPlainText(), "\n");
    c->setFocus();
    // Shift+Return moves backwards, from c to the script edit before it.
    QTest::keyClick(c, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(script->hasFocus());
}

TEST_F(SmallControls, SystemColoursFollowThePalette)
{
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Highlight, QColor(10, 80, 160));
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    EXPECT_EQ(SysColor(COLOR_WINDOW, dark), QColor(30, 30, 30));
    EXPECT_EQ(SysColor(COLOR_HIGHLIGHT, dark), QColor(10, 80, 160));
    EXPECT_EQ(SysColor(COLOR_BTNFACE, dark), QColor(50, 50, 50));
    // COLORREF is 0x00BBGGRR.
    EXPECT_EQ(FromColorRef(0xFF0000), QColor(0, 0, 255));
    // 0xBF7D51 has RR = 51, GG = 7D and BB = BF, which gives 81, 125, 191.
    EXPECT_EQ(FromColorRef(0xBF7D51), QColor(81, 125, 191));
    EXPECT_EQ(ToColorRef(QColor(235, 240, 249)), 0xF9F0EBu);

    CToolBarEx bar;
    EXPECT_EQ(bar.objectName(), "59392");
}

} // namespace
} // namespace kv
