/*
 * Checks CURLParser by parsing URLs with ParseURL and reading each part back through its
 * accessors, mostly from tables of cases run in a loop. A parse returns 0, NETERR_BAD_URL for
 * kinds it refuses or input it cannot split, or NETERR_BUFFER_SMALL when a part passes its length
 * limit. Other tests cover what a parser still reports after a failed parse, what copies carry,
 * where a URL ends at a NUL byte, and the static DirectoryOf rule that derives a directory from an
 * object.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/NetErrors.h"
#include "engine/URLParser.h"

using kv::InetService;

namespace {

// Object is the decoded path with its query and fragment; request is what goes to the server, with
// the URL's own escapes kept and the fragment dropped; directory comes from the object, so
// "/x#a/b" gives "/x#a/".
struct GoodCase {
    const char* url;
    InetService service;
    const char* host;
    uint16_t port;
    const char* object;
    const char* request;
    const char* directory;
    const char* origin;
};

// Origin is scheme, host and port with the scheme in lower case and the host as written; for ftp
// the expected origin has no scheme, and for file it is ":0".
TEST(URLParser, SplitsUrlsIntoTheirParts)
{
    const GoodCase cases[] = {
        {"http://www.example.com/a/b/c.jpg?x=/y", InetService::Http, "www.example.com", 80,
         "/a/b/c.jpg?x=/y", "/a/b/c.jpg?x=/y", "/a/b/", "http://www.example.com:80"},
        {"https://h.example/p/q.html#top", InetService::Https, "h.example", 443, "/p/q.html#top",
         "/p/q.html", "/p/", "https://h.example:443"},
        {"http://h", InetService::Http, "h", 80, "/", "/", "/", "http://h:80"},
        {"http://h/a", InetService::Http, "h", 80, "/a", "/a", "/", "http://h:80"},
        {"http://h/a/", InetService::Http, "h", 80, "/a/", "/a/", "/a/", "http://h:80"},
        {"http://h?x=1/2", InetService::Http, "h", 80, "/?x=1/2", "/?x=1/2", "/", "http://h:80"},
        {"http://h:8080/x#a/b", InetService::Http, "h", 8080, "/x#a/b", "/x", "/x#a/", "http://h:8080"},
        {"HTTP://Host.Example:8081/X.JPG", InetService::Http, "Host.Example", 8081, "/X.JPG", "/X.JPG",
         "/", "http://Host.Example:8081"},
        {"ftp://ftp.example.org/pub/f.zip", InetService::Ftp, "ftp.example.org", 21, "/pub/f.zip",
         "/pub/f.zip", "/pub/", "ftp.example.org:21"},
        {"file:///home/u/pic.jpg", InetService::File, "", 0, "/home/u/pic.jpg", "/home/u/pic.jpg",
         "/home/u/", ":0"},
        {"http://[::1]:8080/x", InetService::Http, "[::1]", 8080, "/x", "/x", "/", "http://[::1]:8080"},
        // Dot segments go and backslashes separate, as in a browser.
        {"http://h/a/./b/../c.jpg", InetService::Http, "h", 80, "/a/c.jpg", "/a/c.jpg", "/a/",
         "http://h:80"},
        {"http://h/../../x.jpg", InetService::Http, "h", 80, "/x.jpg", "/x.jpg", "/", "http://h:80"},
        {"http://h\\a\\b.jpg?q=\\", InetService::Http, "h", 80, "/a/b.jpg?q=\\", "/a/b.jpg?q=\\", "/a/",
         "http://h:80"},
        // The object is decoded; the request keeps the URL's own escapes, so
        // the server is asked for the resource the URL names.
        {"http://h/a%20b.jpg", InetService::Http, "h", 80, "/a b.jpg", "/a%20b.jpg", "/", "http://h:80"},
        {"http://h/a%2Fb%3Fc%23d%25e.jpg?q=%26#f", InetService::Http, "h", 80, "/a/b?c#d%e.jpg?q=&#f",
         "/a%2Fb%3Fc%23d%25e.jpg?q=%26", "/a/", "http://h:80"},
        {"http://h/my pic\t\xC3\xA9.jpg?a b", InetService::Http, "h", 80, "/my pic\t\xC3\xA9.jpg?a b",
         "/my%20pic%09%C3%A9.jpg?a%20b", "/", "http://h:80"},
        // Encoded dot segments are not removed (they are data, not structure)
        // and %00 is never decoded into a NUL byte.
        {"http://h/a/%2e%2e/b%00c.jpg", InetService::Http, "h", 80, "/a/../b%00c.jpg",
         "/a/%2e%2e/b%00c.jpg", "/a/../", "http://h:80"},
        {"http://h/100%.jpg", InetService::Http, "h", 80, "/100%.jpg", "/100%.jpg", "/", "http://h:80"},
    };
    // A fresh parser for each case, so no case sees state left by another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CURLParser p;
        ASSERT_EQ(p.ParseURL(c.url), 0);
        EXPECT_EQ(p.ServiceType(), c.service);
        EXPECT_EQ(p.Host(), c.host);
        EXPECT_EQ(p.Port(), c.port);
        EXPECT_EQ(p.Object(), c.object);
        EXPECT_EQ(p.RequestObject(), c.request);
        EXPECT_EQ(p.Directory(), c.directory);
        EXPECT_EQ(p.Origin(), c.origin);
        // Url() gives back the input as passed, even where the origin lowercases its scheme.
        EXPECT_EQ(p.Url(), c.url);
    }
}

// User name and password are split at the first ':' of the part before '@' and then decoded, so
// "p%40ss:w" becomes "p@ss:w".
TEST(URLParser, UserNameAndPasswordAreDecoded)
{
    CURLParser p;
    ASSERT_EQ(p.ParseURL("ftp://an%20ne:p%40ss:w@ftp.example.org:2121/"), 0);
    EXPECT_EQ(p.UserName(), "an ne");
    EXPECT_EQ(p.Password(), "p@ss:w");
    EXPECT_EQ(p.Host(), "ftp.example.org");
    EXPECT_EQ(p.Port(), 2121);

    // A second parse on the same object: the empty password shows the earlier one is not kept.
    ASSERT_EQ(p.ParseURL("http://only@h/"), 0);
    EXPECT_EQ(p.UserName(), "only");
    EXPECT_EQ(p.Password(), "");
}

TEST(URLParser, HttpIsAddedOnlyWithoutSchemeAndWithoutDoubleSlash)
{
    struct Case {
        const char* url;
        int32_t code;
        const char* storedUrl;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"www.example.com/pics/a.jpg", 0, "http://www.example.com/pics/a.jpg", "www.example.com", 80},
        {"localhost:8080/x", 0, "http://localhost:8080/x", "localhost", 8080},
        {"example.com", 0, "http://example.com", "example.com", 80},
        {"//h/x.jpg", NETERR_BAD_URL, "//h/x.jpg", "", 0},
        {"h/a?u=http://x", NETERR_BAD_URL, "h/a?u=http://x", "", 0},
        {"javascript:alert(1)", NETERR_BAD_URL, "http://javascript:alert(1)", "", 0},
        {"", NETERR_BAD_URL, "http://", "", 0},
    };
    // On these fresh parsers a failure leaves host empty and port 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CURLParser p;
        EXPECT_EQ(p.ParseURL(c.url), c.code);
        EXPECT_EQ(p.Url(), c.storedUrl);
        EXPECT_EQ(p.Host(), c.host);
        EXPECT_EQ(p.Port(), c.port);
    }
}

// Besides unkept schemes: ports out of range, zero or not all digits, an empty host, an unclosed
// bracket, and credentials with no host after them.
TEST(URLParser, RefusesKindsItDoesNotKeepAndUrlsThatCannotBeSplit)
{
    for (const char* url : {"mailto:someone@example.com", "news:comp.lang.c", "news:80",
                            "gopher://gopher.example/1", "telnet://h:23", "data:image/png;base64,AA",
                            "http://h:99999/", "http://h:0/", "http://h:8o/", "http:///x", "http://",
                            "http:h/x", "http://[::1/x", "http://u:p@/x"}) {
        CURLParser p;
        EXPECT_EQ(p.ParseURL(url), NETERR_BAD_URL) << url;
    }
}

// Each limit is tried at its largest passing length and one past it.
TEST(URLParser, LimitsOfTheParts)
{
    const std::string host255(255, 'h'), host256(256, 'h');
    const std::string name255(255, 'u'), name256(256, 'u');
    // "/" + 1139 characters is an object of exactly 1140.
    const std::string object1140 = "/" + std::string(1139, 'o');
    // Worked sums: "/%41" plus 1138 decodes to "/A" plus 1138, 1140 characters; "/#" plus 1139 is
    // 1141, so the fragment counts toward the object too; "/" plus 253 plus "/" makes a
    // 255-character directory.
    struct Case {
        std::string url;
        int32_t code;
    } cases[] = {
        {"http://" + host255 + "/", 0},
        {"http://" + host256 + "/", NETERR_BUFFER_SMALL},
        {"http://h" + object1140, 0},
        {"http://h" + object1140 + "o", NETERR_BUFFER_SMALL},
        // The limit is on the decoded object: 3 bytes of "%41" count as one.
        {"http://h/%41" + std::string(1138, 'x'), 0},
        {"http://h/?" + std::string(1138, 'q'), 0},
        {"http://h/#" + std::string(1139, 'f'), NETERR_BUFFER_SMALL},
        {"http://" + name255 + ":p@h/", 0},
        {"http://" + name256 + ":p@h/", NETERR_BUFFER_SMALL},
        {"http://u:" + name255 + "@h/", 0},
        {"http://u:" + name256 + "@h/", NETERR_BUFFER_SMALL},
        // Directory: 255 is the most it may hold.
        {"http://h/" + std::string(253, 'd') + "/x.jpg", 0},
        {"http://h/" + std::string(254, 'd') + "/x.jpg", NETERR_BUFFER_SMALL},
        // A long query does not make a long directory.
        {"http://h/d/x.jpg?" + std::string(1000, '/'), 0},
    };
    // The failure message shows only the first 40 characters and the length, since whole URLs here
    // run past a thousand characters.
    for (const auto& c : cases) {
        CURLParser p;
        EXPECT_EQ(p.ParseURL(c.url), c.code) << c.url.substr(0, 40) << " (" << c.url.size() << ")";
    }

    // The longest passing directory is read back at exactly 255.
    CURLParser p;
    ASSERT_EQ(p.ParseURL("http://h/" + std::string(253, 'd') + "/x.jpg"), 0);
    EXPECT_EQ(p.Directory().size(), 255u);
}

// The referrer is set once and must survive every later parse, failed or not.
TEST(URLParser, PartsAfterAFailureKeepWhatCallersSee)
{
    CURLParser p;
    p.SetReferrer("http://ref/");
    ASSERT_EQ(p.ParseURL("https://old.example:8443/old/x.jpg"), 0);

    // Refused kind: nothing but the stored URL changes.
    EXPECT_EQ(p.ParseURL("mailto:a@b"), NETERR_BAD_URL);
    EXPECT_EQ(p.Url(), "mailto:a@b");
    EXPECT_EQ(p.Host(), "old.example");
    EXPECT_EQ(p.Object(), "/old/x.jpg");
    EXPECT_EQ(p.Directory(), "/old/");
    EXPECT_EQ(p.Port(), 8443);

    // A part too long for its buffer: the same.
    EXPECT_EQ(p.ParseURL("http://" + std::string(300, 'n') + "/"), NETERR_BUFFER_SMALL);
    EXPECT_EQ(p.Host(), "old.example");
    EXPECT_EQ(p.Object(), "/old/x.jpg");

    // A directory too long: host, object, user, password and origin are the
    // new URL's; service, port, directory and request object the old one's.
    const std::string longDir = "/" + std::string(300, 'd') + "/y.jpg";
    // This failure comes after the host, object, user, password and origin were stored but before
    // the rest, so the parser holds a mix of the two URLs, as checked below.
    EXPECT_EQ(p.ParseURL("http://nu:np@new.example" + longDir), NETERR_BUFFER_SMALL);
    EXPECT_EQ(p.Host(), "new.example");
    EXPECT_EQ(p.Object(), longDir);
    EXPECT_EQ(p.UserName(), "nu");
    EXPECT_EQ(p.Password(), "np");
    EXPECT_EQ(p.Origin(), "http://new.example:80");
    EXPECT_EQ(p.ServiceType(), InetService::Https);
    EXPECT_EQ(p.Port(), 8443);
    EXPECT_EQ(p.Directory(), "/old/");
    EXPECT_EQ(p.RequestObject(), "/old/x.jpg");
    EXPECT_EQ(p.Referrer(), "http://ref/");
}

// Copy assignment must carry the referrer too, which SetReferrer stored apart from the parsed URL.
TEST(URLParser, ConstructorParsesAndCopiesCarryEveryPart)
{
    CURLParser p("https://u:pw@h.example/a/b.jpg");
    p.SetReferrer("https://h.example/");
    CURLParser q;
    q = p;
    EXPECT_EQ(q.Host(), "h.example");
    EXPECT_EQ(q.UserName(), "u");
    EXPECT_EQ(q.Password(), "pw");
    EXPECT_EQ(q.Directory(), "/a/");
    EXPECT_EQ(q.Port(), 443);
    EXPECT_EQ(q.Referrer(), "https://h.example/");

    // SetUserName cuts a name of 300 characters down to the 255 the parse limit allows.
    q.SetUserName(std::string(300, 'x'));
    EXPECT_EQ(q.UserName().size(), 255u);
}

// The view is 20 bytes long and includes the NUL and "/evil"; the parse stops at the NUL, and
// Url() is cut there as well.
TEST(URLParser, UrlEndsAtANulByte)
{
    CURLParser p;
    ASSERT_EQ(p.ParseURL(std::string_view("http://h/a.jpg\0/evil", 20)), 0);
    EXPECT_EQ(p.Object(), "/a.jpg");
    EXPECT_EQ(p.Url(), "http://h/a.jpg");
}

// A directory runs up to and including the last '/' before the first '?'; with no '/' there it is
// "/", but a relative "a" gets "a/", and "/a?/b/" gives "/" because slashes in the query are
// ignored.
TEST(URLParser, DirectoryRule)
{
    struct Case {
        const char* object;
        const char* directory;
    } cases[] = {
        {"/a/b/c.jpg?x=/y", "/a/b/"}, {"/", "/"}, {"/a", "/"}, {"/a/", "/a/"},
        {"?x", "/"},                  {"", "/"},  {"a", "a/"}, {"/a?/b/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CURLParser::DirectoryOf(c.object), c.directory) << c.object;
}

} // namespace
