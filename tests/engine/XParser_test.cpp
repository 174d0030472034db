/*
 * Checks how CXParser resolves links. Each test sets a page URL, passes links to ResolveUrl, and
 * compares the returned string (or no result) with the expected absolute URL. The default port is
 * written out when none is given, except for a protocol-relative link, and credentials are
 * dropped. Unknown schemes pass through unchanged, while mail, file, news, gopher and telnet links
 * give no result, as does any result that would not fit kResultSize. ResolveUrl may rewrite the
 * link in place, decoding character references first, and it moves the base directory that
 * BaseDirectory reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/XParser.h"

namespace {

struct Case {
    std::string link;
    // A null pointer means ResolveUrl must return nullptr for this link.
    const char* expected;  // nullptr: no result
};

void ExpectResolves(const char* page, const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(page) + " + " + c.link.substr(0, 60));
        // A fresh parser for each case, since ResolveUrl changes the base directory that the next
        // case would otherwise start from.
        CXParser parser;
        parser.SetPageUrl(page);
        // ResolveUrl takes the link by non-const reference and may rewrite it, so the const case's
        // link is copied first.
        std::string link = c.link;
        const char* result = parser.ResolveUrl(link);
        if (!c.expected)
            EXPECT_EQ(result, nullptr) << result;
        else if (!result)
            ADD_FAILURE() << "no result, expected " << c.expected;
        else
            EXPECT_STREQ(result, c.expected);
    }
}

TEST(XParser, ResolvesRelativeLinksAgainstThePageWithThePortWrittenOut)
{
    // The page's query and fragment survive only for an empty link or a fragment-only link.
    // Surplus "../" steps stop at the root, and backslashes become slashes in the path but not in
    // the query.
    ExpectResolves("http://www.example.com/dir/page.html?x=1#top",
                   {
                       {"b/c.jpg", "http://www.example.com:80/dir/b/c.jpg"},
                       {"/abs/x.jpg", "http://www.example.com:80/abs/x.jpg"},
                       {"../up.jpg", "http://www.example.com:80/up.jpg"},
                       {"../../../../up.jpg", "http://www.example.com:80/up.jpg"},
                       {"./a/./b/../c.jpg", "http://www.example.com:80/dir/a/c.jpg"},
                       {"..", "http://www.example.com:80/"},
                       {"?q=2", "http://www.example.com:80/dir/page.html?q=2"},
                       {"#frag", "http://www.example.com:80/dir/page.html?x=1#frag"},
                       {"", "http://www.example.com:80/dir/page.html?x=1"},
                       {"//cdn.example.net/i.jpg", "http://cdn.example.net/i.jpg"},
                       {"sub\\pic.jpg?a\\b", "http://www.example.com:80/dir/sub/pic.jpg?a\\b"},
                       {"http:x.jpg", "http://www.example.com:80/dir/x.jpg"},
                       // Nothing is encoded or decoded.
                       {"a b.jpg", "http://www.example.com:80/dir/a b.jpg"},
                       {"%41%2F.jpg", "http://www.example.com:80/dir/%41%2F.jpg"},
                       {"b.jpg?u=../x#f", "http://www.example.com:80/dir/b.jpg?u=../x#f"},
                       // An unknown scheme is no scheme the program knows: it
                       // passes through, and link admission refuses it.
                       {"javascript:void(0)", "javascript:void(0)"},
                   });
    // An explicit port is kept and ftp gets 21 by default. The scheme comes out lowercased while
    // the host keeps its case.
    ExpectResolves("https://s.example:8443/a/b", {{"c", "https://s.example:8443/a/c"}});
    ExpectResolves("ftp://f.example/pub/dir/", {{"a.jpg", "ftp://f.example:21/pub/dir/a.jpg"}});
    ExpectResolves("HTTP://Host.Example", {{"x.jpg", "http://Host.Example:80/x.jpg"}});
}

TEST(XParser, AbsoluteLinksComeOutInTheSameFormWithoutCredentials)
{
    // Dot segments are resolved, each scheme gets its default port (80, 443 or 21), and a bare
    // host gains a trailing "/".
    ExpectResolves("http://www.example.com/dir/page.html",
                   {
                       {"http://user:pw@other.example/x/y.jpg#f", "http://other.example:80/x/y.jpg#f"},
                       {"HTTPS://Other.Example/a/../b.png", "https://Other.Example:443/b.png"},
                       {"ftp://ftp.example/pub/a.jpg", "ftp://ftp.example:21/pub/a.jpg"},
                       {"http://h:8080", "http://h:8080/"},
                       {"http://h\\a\\b.jpg", "http://h:80/a/b.jpg"},
                   });
    // Absolute links need no base page.
    ExpectResolves("", {{"http://h/x.jpg", "http://h:80/x.jpg"}});
}

TEST(XParser, GivesNoResultForOtherKinds)
{
    // Known but unsupported schemes give no result. A relative or protocol-relative link needs an
    // ftp, http or https page.
    ExpectResolves("http://www.example.com/dir/page.html",
                   {
                       {"mailto:someone@example.com", nullptr},
                       {"file:///etc/passwd", nullptr},
                       {"news:comp.lang.c", nullptr},
                       {"gopher://g.example/1", nullptr},
                       {"telnet://t.example", nullptr},
                   });
    // A relative link on a page that is not ftp, http or https.
    for (const char* page : {"", "file:///home/u/page.html", "about:blank", "dir/page.html"})
        ExpectResolves(page, {{"b.jpg", nullptr}, {"//h/x.jpg", nullptr}});
}

TEST(XParser, ResultLongerThanItsBufferIsNoResult)
{
    const std::string base = "http://h/";
    const std::string prefix = "http://h:80/";
    // The prefix is 12 characters, so `fits` gives a result of exactly kResultSize - 1 characters
    // plus the terminating NUL, and one more 'a' overflows.
    const size_t room = CXParser::kResultSize - 1 - prefix.size();
    const std::string fits(room, 'a'), tooLong(room + 1, 'a');
    CXParser parser;
    parser.SetPageUrl(base);
    std::string link = fits;
    ASSERT_NE(parser.ResolveUrl(link), nullptr);
    EXPECT_EQ(std::string(parser.ResolveUrl(link)), prefix + fits);
    link = tooLong;
    EXPECT_EQ(parser.ResolveUrl(link), nullptr);
    // An absolute link is held to the same bound.
    link = "http://h/" + tooLong;
    EXPECT_EQ(parser.ResolveUrl(link), nullptr);
}

TEST(XParser, HostileLinks)
{
    CXParser parser;
    parser.SetPageUrl("http://h/d/p.html");
    std::string climb;
    // 30000 steps up, far past the root: each surplus step stays at "/", so only x.jpg is appended
    // to the host.
    for (int i = 0; i < 30000; ++i)
        climb += "../";
    climb += "x.jpg";
    ASSERT_NE(parser.ResolveUrl(climb), nullptr);
    EXPECT_STREQ(parser.ResolveUrl(climb), "http://h:80/x.jpg");

    // The length of 15 keeps the embedded NUL and the text after it. Resolution stops at the NUL,
    // so "../../etc" has no effect.
    std::string withNul("a.jpg\0../../etc", 15);
    ASSERT_NE(parser.ResolveUrl(withNul), nullptr);
    EXPECT_STREQ(parser.ResolveUrl(withNul), "http://h:80/d/a.jpg");

    // 1 << 20 = 1048576 slashes, far beyond the result buffer.
    std::string huge(1 << 20, '/');
    EXPECT_EQ(parser.ResolveUrl(huge), nullptr);  // far too long, no crash
}

TEST(XParser, CharacterReferenceLinksAreDecodedInPlace)
{
    CXParser parser;
    parser.SetPageUrl("http://page.example/dir/p.html");
    std::string link = "&#104;&#116;&#116;&#112;&#58;&#47;&#47;&#104;&#47;&#120;";
    const char* result = parser.ResolveUrl(link);
    // The link itself is decoded before it is resolved, and the decoded text keeps the last
    // reference's semicolon.
    EXPECT_EQ(link, "http://h/x;");
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "http://h:80/x;");

    // A reference to 0 (here a hexadecimal one, read as decimal 0) ends the link.
    link = "&#120;&#x68;.jpg";
    // "&#x68;" reads no decimal digits, which gives 0. That NUL cuts the link to "x", so ".jpg"
    // never reaches resolution.
    result = parser.ResolveUrl(link);
    EXPECT_EQ(link, "x");
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "http://page.example:80/dir/x");
}

TEST(XParser, DecodeCharRefs)
{
    // For a reference followed by another, its text up to the next "&" is dropped, while the last
    // reference keeps its trailing text, as in "&#104;&#116;tp" giving "ht;tp".
    struct DecodeCase {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"&#104;&#116;tp", "ht;tp"},
        {"&#104", "h"},
        {"&#360;", "h;"},                        // low byte of 360
        {"&#104abc&#105;", "hi;"},              // text after the digits of a middle one goes
        {"&#x68;", std::string("\0x68;", 5)},   // no hexadecimal form
        {"&#", std::string("\0", 1)},
        {"&#99999999999999999999;", "\xFF;"},  // (10^20 - 1) mod 256
        {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CXParser::DecodeCharRefs(c.text), c.decoded) << c.text;
}

// BaseDirectory keeps everything up to and including the last '/', even one inside the query. When
// there is none it appends '/', so "" gives "/" and "abc" gives "abc/".
TEST(XParser, BaseDirectory)
{
    struct DirCase {
        const char* url;
        const char* directory;
    } cases[] = {
        {"", "/"},
        {"http://h:80/dir/page.html?x=/y", "http://h:80/dir/page.html?x=/"},
        {"http://h:80/", "http://h:80/"},
        {"abc", "abc/"},
    };
    for (const auto& c : cases) {
        CXParser parser;
        parser.SetBaseUrl(c.url);
        EXPECT_EQ(parser.BaseDirectory(), c.directory) << c.url;
    }

    CXParser parser;
    parser.SetPageUrl("http://h/dir/page.html");
    std::string link = "sub/x.jpg";
    // Each resolved link, relative or absolute, replaces the base directory with its own, with the
    // port written out.
    parser.ResolveUrl(link);
    EXPECT_EQ(parser.BaseDirectory(), "http://h:80/dir/");
    link = "https://o.example/a/b/c.jpg";
    parser.ResolveUrl(link);
    EXPECT_EQ(parser.BaseDirectory(), "https://o.example:443/a/b/");
}

} // namespace
