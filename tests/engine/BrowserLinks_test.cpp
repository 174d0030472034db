// The browser host's link rules: escaping, about: prefixes, resolution
// against the page URL, message-box answers and the login caption.
#include <gtest/gtest.h>

#include "engine/BrowserLinks.h"

namespace {

TEST(BrowserLinks, UrlEscapeKeepsUnreservedAndEscapesTheRest)
{
    std::string out;
    ASSERT_TRUE(UrlEscape("a=1&b=x y/z", out));
    EXPECT_EQ(out, "a=1&b=x%20y%2Fz");
    ASSERT_TRUE(UrlEscape("!$%&'()*+,-.=@\\_~Az09", out));
    EXPECT_EQ(out, "!$%&'()*+,-.=@\\_~Az09");
    ASSERT_TRUE(UrlEscape("\xE9?#:;", out));
    EXPECT_EQ(out, "%E9%3F%23%3A%3B");

    EXPECT_TRUE(UrlEscape(std::string(4095, 'a'), out));
    EXPECT_TRUE(UrlEscape(std::string(1365, '/'), out));   // escapes to 4,095 characters
    EXPECT_FALSE(UrlEscape(std::string(1366, '/'), out));  // to more
    EXPECT_TRUE(out.empty());
}

TEST(BrowserLinks, StripAboutPrefix)
{
    EXPECT_EQ(StripAboutPrefix("about:blankpage.html"), "page.html");
    EXPECT_EQ(StripAboutPrefix("about:page.html"), "page.html");
    EXPECT_EQ(StripAboutPrefix("about:blank"), "");
    EXPECT_EQ(StripAboutPrefix("http://h/about:x"), "http://h/about:x");
}

TEST(BrowserLinks, CollectedUrlsResolveAndEscapeTheirQuery)
{
    struct Case {
        const char* page;
        const char* raw;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:8080/dir/p.html", "b/c.jpg", "http://127.0.0.1:8080/dir/b/c.jpg"},
        {"http://h/dir/p.html", "about:blank#top", "http://h:80/dir/p.html#top"},
        {"http://h/dir/p.html", "about:x.jpg", "http://h:80/dir/x.jpg"},
        {"http://h/dir/p.html", "show.php?a=b c/d", "http://h:80/dir/show.php?a=b%20c%2Fd"},
        {"http://h/dir/p.html", "show.php?", "http://h:80/dir/show.php?"},  // "?" last: kept
        {"http://h/", "https://u:p@other/x.jpg", "https://other:443/x.jpg"},
        {"h/dir/p.html", "x.jpg", "http://h:80/dir/x.jpg"},  // page URL without scheme
        {"http://h/", "javascript:void(0)", "javascript:void(0)"},  // left for the link base to refuse
        {"http://h/", "mailto:a@b", ""},
        // White space as a browser reads an address: tabs and line ends go
        // wherever they stand, spaces and controls around it are trimmed.
        {"http://h/dir/p.html", "w2\n.html", "http://h:80/dir/w2.html"},
        {"http://h/dir/p.html", "\tw\r\n3.html", "http://h:80/dir/w3.html"},
        {"http://h/dir/p.html", "  w4.html \n", "http://h:80/dir/w4.html"},
        {"http://h/dir/p.html", "\x01 http://other/x.jpg", "http://other:80/x.jpg"},
        {"http://h/", "java\nscript:x()", "javascript:x()"},
        {"http://h/dir/p.html", "show.php?a=b c", "http://h:80/dir/show.php?a=b%20c"},  // inner spaces stay
    };
    for (const auto& c : cases) {
        CBrowserLinkResolver resolver;
        resolver.SetPageUrl(c.page);
        EXPECT_EQ(resolver.CollectedUrl(c.raw), c.expected) << c.page << " + " << c.raw;
    }

    CBrowserLinkResolver resolver;
    resolver.SetPageUrl("h/p.html");
    resolver.Resolve("a.jpg");
    resolver.Resolve("b.jpg");
    EXPECT_EQ(resolver.PageUrl(), "http://h/p.html");  // the scheme is put in front once

    EXPECT_EQ(resolver.CollectedUrl("q.php?" + std::string(2000, ' ') + "x"), "");  // query too long to escape
}

TEST(BrowserLinks, HiddenMessageBoxAnswers)
{
    struct Case {
        int buttons, defaultButton, answer;
    } cases[] = {
        {0, 0, kIdOk},       {1, 0, kIdCancel},   {5, 0, kIdCancel}, {2, 0, kIdAbort},
        {3, 0, kIdYes},      {3, 1, kIdNo},       {3, 2, kIdCancel}, {4, 0, kIdYes},
        {4, 1, kIdNo},       {6, 0, kIdContinue}, {7, 0, kNoAnswer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HiddenMessageBoxAnswer(c.buttons, c.defaultButton), c.answer) << c.buttons << "/" << c.defaultButton;
}

TEST(BrowserLinks, LoginFormCaption)
{
    EXPECT_EQ(LoginFormCaption("http://h/login", "http://h/"), "Login Form-http://h/login");
    EXPECT_EQ(LoginFormCaption("about:blank", "http://h/"), "Login Form-http://h/");
    EXPECT_EQ(LoginFormCaption("", "http://h/"), "Login Form-http://h/");
}

} // namespace
