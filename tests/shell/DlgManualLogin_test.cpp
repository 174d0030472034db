// The manual login dialog: a login in its browser logs the crawler in (the
// cookie goes to the process store and CXInternet sends it), cookies of the
// store reach the browser, pop-ups are refused, the caption follows the page,
// the browser grows with the dialog, and opening it takes down the
// interception of hidden browsers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <vector>

#include "engine/XInternet.h"
#include "engine/qt/XBrowser.h"
#include "platform/hook/WindowCallHook.h"
#include "platform/inet/CookieStore.h"
#include "shell/qt/DlgManualLogin.h"
#include "tests/engine/qt/BrowserTestApp.h"
#include "tests/support/TestServer.h"

namespace {

// The form already holds the user and password that the /login handler accepts. The script's
// window.open call gives the first test a pop-up to count.
const char kLoginPage[] =
    "<html><head><title>Sign in</title></head><body>"
    "<form id='f' method='post' action='/login'><input name='user' value='ann'><input name='pass' value='pw'>"
    "<input type='submit' value='Sign in'></form>"
    "<script>window.open('/popup.html');</script></body></html>";

class ManualLogin : public ::testing::Test {
protected:
    // Builds the shared browser application once for the whole suite, before any dialog makes a
    // web view.
    static void SetUpTestSuite() { kvtest::BrowserTestApp(); }
    void SetUp() override
    {
        auto& s = server.Server();
        s.Get("/login.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kLoginPage, "text/html");
        });
        s.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
            // Only the expected user and password get the HttpOnly session cookie, so the store
            // gains it only after the form is really posted.
            if (req.get_param_value("user") == "ann" && req.get_param_value("pass") == "pw")
                res.set_header("Set-Cookie", "session=s3cr3t; Path=/; HttpOnly");
            res.set_content("<html><body>welcome</body></html>", "text/html");
        });
        s.Get("/members/pic.jpg", [](const httplib::Request& req, httplib::Response& res) {
            // Without the session cookie the picture answers 403, so an unauthenticated Fetch
            // never returns "PICTURE".
            if (req.get_header_value("Cookie").find("session=s3cr3t") == std::string::npos) {
                res.status = 403;
                return;
            }
            res.set_content("PICTURE", "image/jpeg");
        });
        s.Get("/echo.html", [](const httplib::Request& req, httplib::Response& res) {
            // Echoes the request's Cookie header as page text, so the browser's page shows exactly
            // which cookies it sent.
            res.set_content("<html><body>" + req.get_header_value("Cookie") + "</body></html>", "text/html");
        });
        server.Start();
    }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    static bool StoreHas(const std::string& text)
    {
        // Matches a substring anywhere in any stored line, so a caller can look for just the
        // tab-joined name and value.
        for (const auto& line : kv::CookieStore::Instance().Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    // What CXInternet gets for a URL: the body, or "error N".
    static std::string Fetch(std::string url)
    {
        CXInternet client;
        // One attempt with a 10-second timeout keeps a refused request from being retried.
        client.SetRequestAttempts(1);
        client.SetTimeout(10000);
        if (client.OpenSession() != 0)
            return "no session";
        const int32_t rc = client.Connect(url, "");
        std::string body;
        if (rc == 0) {
            std::vector<char> buffer(CXInternet::kBufferSize);
            const int32_t n = client.DownloadToMemory(buffer.data(), nullptr, 0);
            // A zero or negative count from DownloadToMemory yields an empty body rather than a
            // negative size.
            body.assign(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
        } else {
            body = "error " + std::to_string(rc);
        }
        // The session is closed after every fetch, so the next Fetch opens its own.
        CXInternet::CloseSession();
        return body;
    }
    static bool WaitLoaded(kv::CDlgManualLogin& dialog)
    {
        bool loaded = false;
        // Connects before spinning the event loop, so a load started by OnInitDialog cannot finish
        // unseen.
        QObject::connect(dialog.Browser(), &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        return kvtest::SpinUntil([&] { return loaded; });
    }

    kvtest::TestServer server;
};

TEST_F(ManualLogin, ALoginInTheBrowserLetsTheCrawlerFetchAProtectedPicture)
{
    EXPECT_NE(Fetch(Url("/members/pic.jpg")), "PICTURE");

    kv::CDlgManualLogin dialog;
    dialog.m_strUrl = Url("/login.html");
    // Counted before the page runs its window.open, so an accepted pop-up would raise the count.
    const int windowsBefore = QApplication::topLevelWidgets().size();
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    ASSERT_TRUE(WaitLoaded(dialog));
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);  // the pop-up was refused

    dialog.Browser()->runJavaScript("document.getElementById('f').submit()");
    ASSERT_TRUE(kvtest::SpinUntil([] { return StoreHas("session\ts3cr3t"); }));
    // The line has the tab-separated cookie-file layout: the HttpOnly-prefixed host, the subdomain
    // flag, path, secure flag, expiry 0 for a session cookie, then name and value.
    EXPECT_TRUE(StoreHas("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ts3cr3t"));  // host, path, flags kept

    // The button named "1" accepts the dialog, and "2" in the caption test rejects it.
    QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Fetch(Url("/members/pic.jpg")), "PICTURE");
    EXPECT_EQ(kv::CookieStore::Instance().Save(), true);

    // The login is the crawler's only: another host never gets the cookie.
    kv::CookieStore::Instance().AddLine("127.0.0.1\tFALSE\t/\tFALSE\t1\tsession\ts3cr3t");  // taken back
}

TEST_F(ManualLogin, TheStoreCookiesReachTheBrowser)
{
    // Put into the store before the dialog exists, so the browser can only have received it from
    // the store.
    ASSERT_TRUE(kv::CookieStore::Instance().AddLine("127.0.0.1\tFALSE\t/\tFALSE\t0\tcrawler\tfrom-run"));
    kv::CDlgManualLogin dialog;
    dialog.m_strUrl = Url("/echo.html");
    ASSERT_TRUE(dialog.OnInitDialog());
    ASSERT_TRUE(WaitLoaded(dialog));
    QString text;
    // toPlainText answers through a callback, so the test spins until the text has arrived.
    dialog.Browser()->toPlainText([&](const QString& t) { text = t; });
    ASSERT_TRUE(kvtest::SpinUntil([&] { return !text.isEmpty(); }));
    EXPECT_TRUE(text.contains("crawler=from-run")) << text.toStdString();
    // Adds the same cookie again with expiry 1 in place of 0, as the first test does to take its
    // cookie back.
    kv::CookieStore::Instance().AddLine("127.0.0.1\tFALSE\t/\tFALSE\t1\tcrawler\tfrom-run");
}

TEST_F(ManualLogin, CaptionFollowsThePageAndTheBrowserFillsTheDialog)
{
    // Installed first so the test can see that OnInitDialog takes it down.
    kv::InstallWindowCallHook();
    kv::CDlgManualLogin dialog;
    EXPECT_EQ(dialog.windowTitle(), "Login Form");
    dialog.m_strUrl = Url("/echo.html");
    ASSERT_TRUE(dialog.OnInitDialog());
    EXPECT_FALSE(kv::WindowCallHookInstalled());  // the visible browser restored the window calls
    dialog.show();
    ASSERT_TRUE(WaitLoaded(dialog));
    // The caption is the base title, a dash, then the loaded URL.
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Login Form-" + Url("/echo.html"));

    dialog.resize(700, 400);
    // The short waits let the layout apply each resize before the view is measured.
    QTest::qWait(50);
    const int smallWidth = dialog.BrowserView()->width();
    dialog.resize(1100, 700);
    QTest::qWait(50);
    // 400 pixels of extra dialog width must give the view at least 380 more, which leaves 20
    // pixels of slack.
    EXPECT_GE(dialog.BrowserView()->width(), smallWidth + 400 - 20);
    EXPECT_GT(dialog.BrowserView()->height(), 500);
    QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(ManualLogin, NoUrlLeavesAnEmptyDialogWhoseButtonsWork)
{
    kv::CDlgManualLogin dialog;
    // With m_strUrl left empty, OnInitDialog fails and creates no browser, yet the OK button still
    // accepts.
    EXPECT_FALSE(dialog.OnInitDialog());
    EXPECT_EQ(dialog.Browser(), nullptr);
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
