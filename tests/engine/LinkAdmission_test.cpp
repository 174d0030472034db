/*
 * Tests the pieces that decide whether a found link is admitted, ending with CLinkBase::CheckLink,
 * which combines them. GetPathPart splits paths, UrlTypeIndex looks up the extension,
 * UrlPathExtension is compared against the full URL cracker, HostInDomain applies the domain rule,
 * and PatternCache splits and caches pattern lists. The CheckLink cases each register one running
 * task, number 7, with the given scopes, depth and lists. Each case then expects 0 for a refused
 * link, 1 for a page or 2 for a picture. A kvtest::RunningTasks object holds the tasks for the
 * case, and CheckLink finds a task's options by its number.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/LinkItem.h"
#include "engine/LinkBase.h"
#include "engine/LinkScope.h"
#include "engine/PathPart.h"
#include "engine/PatternCache.h"
#include "engine/UrlType.h"
#include "platform/inet/UrlCrack.h"
#include "tests/engine/LinkTestSupport.h"

namespace {

constexpr const char* kStart = "http://www.example.com/gallery/index.html";
constexpr const char* kRef = "http://www.example.com/gallery/index.html";

TEST(PathPart, SplitsLikeTheCLibraryAndDropsFarDots)
{
    struct Case {
        const char* path;
        unsigned parts;
        const char* want;
    };
    // The cases show the limit: a dot with 56 or more characters after it, or a dotless path of 56
    // or more characters, makes every part empty. At 55 the split still happens, so far55 yields
    // the name "a" and noDot55 yields the directory "/".
    const std::string far56 = "/a." + std::string(56, 'x');  // 56 characters behind the dot
    const std::string far55 = "/a." + std::string(55, 'x');
    const std::string noDot56 = "/" + std::string(55, 'x');
    const std::string noDot55 = "/" + std::string(54, 'x');
    // The drive-letter rows split on backslashes, so both separators are accepted.
    const Case cases[] = {
        {"/a/b/c.jpg", PATHPART_EXT, ".jpg"},
        {"/a/b/c.jpg", PATHPART_DIR | PATHPART_NAME, "/a/b/c"},
        {"C:\\dir\\name.tar.gz", PATHPART_DRIVE | PATHPART_DIR, "C:\\dir\\"},
        {"C:\\dir\\name.tar.gz", PATHPART_NAME | PATHPART_EXT, "name.tar.gz"},
        {"/dir.d/name", PATHPART_EXT, ""},       // a dot in a folder is no extension
        {"/dir/", PATHPART_NAME | PATHPART_EXT, ""},
        {"", PATHPART_EXT, ""},
        {far55.c_str(), PATHPART_NAME, "a"},
        {far56.c_str(), PATHPART_DIR | PATHPART_NAME | PATHPART_EXT, ""},
        {noDot55.c_str(), PATHPART_DIR, "/"},
        {noDot56.c_str(), PATHPART_DIR, ""},
    };
    // The path and the part mask are streamed so a failing row can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(GetPathPart(c.path, c.parts), c.want) << c.path << " parts " << c.parts;
}

TEST(UrlType, IndexesTheExtensionTable)
{
    struct Case {
        const char* url;
        int want;
    };
    // UrlTypeIndex returns 0 for an extension not in the table and for text that is not a URL. It
    // returns 1 when there is no extension at all, as for a bare host or a folder. Case does not
    // change the index. The query, the fragment and a ;parameter never supply the extension, so
    // a.php3?x=1.jpg is indexed by its php3.
    const Case cases[] = {
        {"http://h/", 1},
        {"http://h", 1},
        {"http://h/dir/", 1},
        {"http://h/a.msnw", 2},
        {"http://h/a.htm", 3},
        {"http://h/a.php3?x=1.jpg", 24},
        {"http://h/a.jpg", 25},
        {"http://h/a.JPG", 25},
        {"http://h/a.Jpeg#x.gif", 26},
        {"http://h/a.dcx", 39},
        {"http://h/a.gif;jsessionid=1.zip", 30},
        {"http://h/a.zip", 0},
        {"http://h/a.jpgx", 0},
        {"http://h/a%2Ejpg", 1},  // not decoded, so the name has no dot
        {"not a url", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlTypeIndex(c.url), c.want) << c.url;
    // A dot more than 55 characters before the end counts as no extension.
    EXPECT_EQ(UrlTypeIndex("http://h/pic.jpg" + std::string(60, 'x')), 1);
    // The previous line leaves 63 characters after the dot, past the limit, so it counts as no
    // extension and gives 1. This one leaves 43, so the extension is read, but "jpg" followed by
    // forty x's is not in the table, so it gives 0.
    EXPECT_EQ(UrlTypeIndex("http://h/pic.jpg" + std::string(40, 'x')), 0);
}

// The extension as the cracker gives it, for comparison with the quick path
// plain URLs take.
std::string CrackedExtension(std::string_view url)
{
    // The fragment is cut before cracking. The ;parameter and the query are cut from the object
    // afterwards, so this reference side ignores the same parts as UrlPathExtension is expected
    // to.
    kv::UrlParts parts;
    if (!kv::CrackUrl(url.substr(0, url.find('#')), false, parts))
        return "<none>";
    std::string_view object = parts.object;
    object = object.substr(0, object.find(';'));
    object = object.substr(0, object.find('?'));
    return GetPathPart(object, PATHPART_EXT);
}

TEST(UrlType, PlainUrlsGiveWhatTheCrackerGives)
{
    // longName puts seventy characters before a near dot. farDot puts sixty characters after the
    // dot, past the 55-character limit shown for GetPathPart.
    const std::string longName = "http://h/" + std::string(70, 'n') + ".jpg";
    const std::string farDot = "http://h/a.jpg" + std::string(57, 'x');
    // The list covers backslashes, ports, user info, IPv6 hosts, dot segments, an encoded dot,
    // trailing spaces, a single-slash scheme, an empty host and another scheme, where a quick path
    // could differ from the cracker.
    const char* urls[] = {
        "http://h", "http://h/", "http://h?x=1/2.jpg", "http://h/a.jpg", "HTTPS://h/a.GIF?b.png",
        "http://h/a;b/c.jpg", "http://h/a/b.jpg;s=1", "http://h/a.jpg?x;y.gif", "http://h/a/..",
        "http://h/a/.", "http://h/a/../b.png", "http://h/a;/../b.jpg", "http://h/a\\b.jpg",
        "http://h\\a.jpg", "http://h:81/a.jpg", "http://u@h/a.jpg", "http://[::1]/a.jpg",
        "http://h/.hidden", "http://h/a.b/c", "http://h//a.jpg", "http://h/a.jpg#frag.gif",
        "http://h/a%2Ejpg", "http://h/sp ace.jpg ", "http://h/a.jpg/", "http://h_1.x-y/z.php3",
        "http:/h/a.jpg", "http://", "ftp://h/a.jpg", longName.c_str(), farDot.c_str(),
    };
    for (const char* url : urls) {
        std::string ext;
        const bool ok = UrlPathExtension(url, ext);
        // The two sides must agree either on a refusal or on the same extension text.
        EXPECT_EQ(ok ? ext : std::string("<none>"), CrackedExtension(url)) << url;
    }
}

TEST(LinkScope, DomainRuleComparesSuffixesFromTheFirstDot)
{
    struct Case {
        const char* link;
        const char* start;
        bool picture;
        bool want;
    };
    const Case cases[] = {
        {"img.example.com", "www.example.com", false, true},
        {"img.example.com", "www.example.com", true, true},
        {"x.ample.com", "www.example.com", false, true},   // no label boundary for pages
        {"x.ample.com", "www.example.com", true, false},   // pictures keep the dot
        {"b.com", "www.example.com", false, true},         // leaves "com"
        {"b.com", "www.example.com", true, true},          // ".com"
        {"localhost", "www.example.com", true, true},      // no dot: empty part
        {"www.other.org", "www.example.com", false, false},
        {"img.Example.com", "www.example.com", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostInDomain(c.link, c.start, c.picture), c.want)
            << c.link << " in " << c.start << (c.picture ? " (picture)" : " (page)");
}

TEST(PatternCache, SplitsAtSemicolonsIntoAtMostAHundredPatterns)
{
    EXPECT_EQ(PatternCache::Split("a;b"), (std::vector<std::string>{"a", "b"}));
    // A trailing ';' closes the last pattern without opening an empty one.
    EXPECT_EQ(PatternCache::Split("a;"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(PatternCache::Split("a;;b"), (std::vector<std::string>{"a", "", "b"}));
    // The text before a lone ';' is still a pattern, here an empty one.
    EXPECT_EQ(PatternCache::Split(";"), (std::vector<std::string>{""}));

    // Builds p0;p1;...;p149; which is 150 patterns, each followed by a separator.
    std::string list;
    for (int i = 0; i < 150; ++i)
        list += "p" + std::to_string(i) + ";";
    const std::vector<std::string> split = PatternCache::Split(list);
    // Splitting stops at 100 patterns. The hundredth holds the whole rest of the list, separators
    // and the trailing ';' included, so p99 through p149 form one pattern.
    ASSERT_EQ(split.size(), 100u);
    EXPECT_EQ(split[98], "p98");
    EXPECT_EQ(split[99].substr(0, 8), "p99;p100");
    EXPECT_EQ(split[99].back(), ';');
}

TEST(PatternCache, MatchesCaselessAnywhereAndStopsAtABadPattern)
{
    PatternCache cache;
    // An empty list matches (1) and an empty text never matches (0).
    EXPECT_EQ(cache.Match(1, "anything", ""), 1);      // empty list
    EXPECT_EQ(cache.Match(1, "", "x"), 0);             // empty text
    // Each list gets its own cache because a cache keeps what it compiled for a task number.
    // Reusing one cache here would match the later texts against the first list.
    PatternCache words;
    EXPECT_EQ(words.Match(1, "/Photos/Big.JPG", "thumb;photos"), 1);
    EXPECT_EQ(words.Match(1, "/thumbs/a.jpg", "thumb;photos"), 1);
    EXPECT_EQ(words.Match(1, "/other/a.jpg", "thumb;photos"), 0);
    PatternCache empty;
    EXPECT_EQ(empty.Match(1, "/x", "nomatch;;"), 1);   // the empty pattern matches everything
    PatternCache broken;
    EXPECT_EQ(broken.Match(1, "/x/abc", "(abc;x"), 0); // the bad first pattern ends the search
    // Task number 2 makes the cache compile this list rather than reuse task 1's. Here "x" matches
    // before the bad pattern is reached.
    EXPECT_EQ(broken.Match(2, "/x/abc", "x;(abc"), 1); // a match before it counts
    PatternCache bytes;
    EXPECT_EQ(bytes.Match(1, "/caf\xE9/\xFF.jpg", "\xE9/\xFF"), 1);  // not UTF-8: plain bytes
}

TEST(PatternCache, CompilesOncePerTask)
{
    PatternCache cache;
    EXPECT_EQ(cache.Match(3, "/a/cat.jpg", "cat"), 1);
    // The same task keeps its patterns even when handed another text.
    EXPECT_EQ(cache.Match(3, "/a/cat.jpg", "dog"), 1);
    // A new task number compiles the list it is given, and "dog" is not in the text.
    EXPECT_EQ(cache.Match(4, "/a/cat.jpg", "dog"), 0);
    // Reset drops every compiled list, so task 4 compiles "cat" afresh and matches.
    cache.Reset();
    EXPECT_EQ(cache.Match(4, "/a/cat.jpg", "cat"), 1);
}

// One CheckLink row gives the task options, the link with its referrer, level and hint, and the
// expected result: 0 for refused, 1 for a page, 2 for a picture.
struct AdmissionCase {
    const char* name;
    uint8_t pageScope;
    uint8_t pictureScope;
    // A depth of -1 sets no limit. Otherwise a page is admitted only when its level is at most the
    // depth, so depth 0 refuses a level-1 page. Pictures are not held to it: a level-9 picture
    // passes with depth 1.
    int32_t depth;
    // The lists see a text chosen by the page scope: the object for scope 0, directory and object
    // run together for scope 1, and the whole URL for scope 3, as the last four rows show.
    const char* pageInclude;
    // The exclude list is checked before the include list. A list whose first pattern is bad
    // matches nothing, so a bad include refuses the link and a bad exclude lets it pass.
    const char* pageExclude;
    const char* pictureInclude;
    const char* pictureExclude;
    const char* url;
    const char* referrer;
    int32_t level;
    // A nonzero hint overrides the extension: 1 makes the link a page and 2 a picture, even for a
    // .zip that is refused without a hint.
    int32_t hint;
    int want;
};

TEST(CheckLink, GivesTheKindOrRejectsByExtensionDepthScopeAndLists)
{
    // An object of over 1200 characters makes the parser refuse the URL. Host scope 1 then refuses
    // the link, while scope 3 still admits it as a page.
    const std::string longObject = "http://www.example.com/gallery/" + std::string(1200, 'a') + ".html";
    const AdmissionCase cases[] = {
        {"start url", 3, 3, -1, "", "", "", "", "http://h/x.zip", "", 0, 0, 1},
        {"short referrer", 3, 3, -1, "", "", "", "", "http://www.example.com/a.html", "http://", 1, 0, 0},
        {"not http", 3, 3, -1, "", "", "", "", "ftp://www.example.com/a.jpg", kRef, 1, 0, 0},
        {"zip", 3, 3, -1, "", "", "", "", "http://www.example.com/a.zip", kRef, 1, 0, 0},
        {"folder", 3, 3, -1, "", "", "", "", "http://www.example.com/gallery/sub/", kRef, 1, 0, 1},
        {"php3 query", 3, 3, -1, "", "", "", "", "http://www.example.com/a.php3?id=4", kRef, 1, 0, 1},
        {"upper JPG", 3, 3, -1, "", "", "", "", "HTTP://www.example.com/A.JPG", kRef, 1, 0, 2},
        {"hint page", 3, 3, -1, "", "", "", "", "http://www.example.com/a.jpg", kRef, 1, 1, 1},
        {"hint picture", 3, 3, -1, "", "", "", "", "http://www.example.com/a.html", kRef, 1, 2, 2},
        {"hint skips zip", 3, 3, -1, "", "", "", "", "http://www.example.com/a.zip", kRef, 1, 2, 2},
        // depth: pages only
        {"depth 1 level 1", 3, 3, 1, "", "", "", "", "http://www.example.com/a.html", kRef, 1, 0, 1},
        {"depth 1 level 2", 3, 3, 1, "", "", "", "", "http://www.example.com/a.html", kRef, 2, 0, 0},
        {"depth 1 picture", 3, 3, 1, "", "", "", "", "http://www.example.com/a.gif", kRef, 9, 0, 2},
        {"depth 0", 3, 3, 0, "", "", "", "", "http://www.example.com/a.html", kRef, 1, 0, 0},
        {"no depth limit", 3, 3, -1, "", "", "", "", "http://www.example.com/a.html", kRef, 99, 0, 1},
        // scope 0: host and the same directory
        {"dir same", 0, 3, -1, "", "", "", "", "http://www.example.com/gallery/b.html", kRef, 1, 0, 1},
        {"dir deeper", 0, 3, -1, "", "", "", "", "http://www.example.com/gallery/x/b.html", kRef, 1, 0, 0},
        {"dir other host", 0, 3, -1, "", "", "", "", "http://img.example.com/gallery/b.html", kRef, 1, 0, 0},
        // scope 4: directory and below
        {"deeper below", 4, 3, -1, "", "", "", "", "http://www.example.com/gallery/x/b.html", kRef, 1, 0, 1},
        {"deeper above", 4, 3, -1, "", "", "", "", "http://www.example.com/b.html", kRef, 1, 0, 0},
        // pictures one folder below the start page's (a page linking "pics/x.jpg")
        {"picture below anywhere", 3, 3, -1, "", "", "", "", "http://www.example.com/gallery/pics/x.jpg", kRef, 1, 0, 2},
        {"picture below dir", 3, 0, -1, "", "", "", "", "http://www.example.com/gallery/pics/x.jpg", kRef, 1, 0, 0},
        {"picture same dir", 3, 0, -1, "", "", "", "", "http://www.example.com/gallery/x.jpg", kRef, 1, 0, 2},
        {"picture below deeper", 3, 4, -1, "", "", "", "", "http://www.example.com/gallery/pics/x.jpg", kRef, 1, 0, 2},
        {"picture beside deeper", 3, 4, -1, "", "", "", "", "http://www.example.com/pics/x.jpg", kRef, 1, 0, 0},
        {"picture below site", 3, 1, -1, "", "", "", "", "http://www.example.com/gallery/pics/x.jpg", kRef, 1, 0, 2},
        // scope 1: host, case-sensitive
        {"site", 1, 3, -1, "", "", "", "", "http://www.example.com/other/b.html", kRef, 1, 0, 1},
        {"site other", 1, 3, -1, "", "", "", "", "http://img.example.com/b.html", kRef, 1, 0, 0},
        {"site case", 1, 3, -1, "", "", "", "", "http://WWW.example.com/b.html", kRef, 1, 0, 0},
        // scope 2: the domain rule, by kind
        {"domain page", 2, 3, -1, "", "", "", "", "http://x.ample.com/b.html", kRef, 1, 0, 1},
        {"domain picture", 3, 2, -1, "", "", "", "", "http://x.ample.com/b.jpg", kRef, 1, 0, 0},
        {"domain picture ok", 3, 2, -1, "", "", "", "", "http://img.example.com/b.jpg", kRef, 1, 0, 2},
        {"domain foreign", 2, 3, -1, "", "", "", "", "http://www.other.org/b.html", kRef, 1, 0, 0},
        // pictures follow the picture scope, pages the page scope
        {"picture scope", 1, 3, -1, "", "", "", "", "http://cdn.other.org/b.jpg", kRef, 1, 0, 2},
        {"page scope", 3, 1, -1, "", "", "", "", "http://cdn.other.org/b.html", kRef, 1, 0, 1},
        // a URL the parser refuses is never judged by the previous link's parts
        {"unparsable", 1, 3, -1, "", "", "", "", longObject.c_str(), kRef, 1, 0, 0},
        {"unparsable anywhere", 3, 3, -1, "", "", "", "", longObject.c_str(), kRef, 1, 0, 1},
        // lists: exclude first, then include; caseless, anywhere
        {"exclude word", 3, 3, -1, "", "banner;\\.cgi", "", "", "http://www.example.com/Banner/a.html", kRef, 1, 0, 0},
        {"exclude cgi", 3, 3, -1, "", "banner;\\.cgi", "", "", "http://www.example.com/run.CGI?x=1", kRef, 1, 0, 0},
        {"exclude miss", 3, 3, -1, "", "banner;\\.cgi", "", "", "http://www.example.com/xcgi.html", kRef, 1, 0, 1},
        {"include word", 3, 3, -1, "gallery", "", "", "", "http://www.example.com/GALLERY2/a.html", kRef, 1, 0, 1},
        {"include miss", 3, 3, -1, "gallery", "", "", "", "http://www.example.com/other/a.html", kRef, 1, 0, 0},
        {"page lists skip pictures", 3, 3, -1, "gallery", "", "", "", "http://www.example.com/other/a.jpg", kRef, 1, 0, 2},
        {"picture exclude", 3, 3, -1, "", "", "", "thumb", "http://www.example.com/thumbs/a.jpg", kRef, 1, 0, 0},
        {"picture include", 3, 3, -1, "", "", "big", "", "http://www.example.com/small/a.jpg", kRef, 1, 0, 0},
        {"bad include", 3, 3, -1, "(abc;a", "", "", "", "http://www.example.com/a.html", kRef, 1, 0, 0},
        {"bad exclude", 3, 3, -1, "", "(abc;a", "", "", "http://www.example.com/a.html", kRef, 1, 0, 1},
        // the text the lists see: object, directory + object, or whole URL
        {"object text", 0, 3, -1, "^/gallery/b", "", "", "", "http://www.example.com/gallery/b.html", kRef, 1, 0, 1},
        {"dir+object text", 1, 3, -1, "^/gallery//gallery/b", "", "", "", "http://www.example.com/gallery/b.html", kRef, 1, 0, 1},
        {"url text", 3, 3, -1, "^http://www\\.example", "", "", "", "http://www.example.com/gallery/b.html", kRef, 1, 0, 1},
        {"url text not object", 3, 3, -1, "^/gallery", "", "", "", "http://www.example.com/gallery/b.html", kRef, 1, 0, 0},
    };
    // Each row gets fresh tasks and a fresh base, so no options or cached patterns carry over from
    // the previous row.
    for (const AdmissionCase& c : cases) {
        kvtest::RunningTasks tasks;
        // The task starts from the options a new task gets, and the row overrides only the seven
        // fields below.
        RunningTask task = kvtest::MakeRunningTask(7, kStart);
        task.options.pageScope = c.pageScope;
        task.options.pictureScope = c.pictureScope;
        task.options.depth = c.depth;
        task.options.pageInclude = c.pageInclude;
        task.options.pageExclude = c.pageExclude;
        task.options.pictureInclude = c.pictureInclude;
        task.options.pictureExclude = c.pictureExclude;
        tasks.Add(task);
        CLinkBase base;
        // Parse a good same-host link first, so a parser left holding its
        // parts would let the unparsable one through.
        base.CheckLink("http://www.example.com/gallery/warm.html", kRef, 7, 1, 0);
        EXPECT_EQ(base.CheckLink(c.url, c.referrer, 7, c.level, c.hint), c.want) << c.name;
    }
}

TEST(CheckLink, DefaultOptionsAdmitPagesAndPicturesInAnyFolder)
{
    kvtest::RunningTasks tasks;
    tasks.Add(kvtest::MakeRunningTask(7, kStart));  // TaskOptions as a new task gets them
    CLinkBase base;
    EXPECT_EQ(base.CheckLink("http://www.example.com/gallery/pics/x.jpg", kRef, 7, 1, 0), 2);
    EXPECT_EQ(base.CheckLink("http://www.example.com/x.jpg", kRef, 7, 1, 0), 2);
    // A picture on another host and a level-40 page are both admitted, so the new-task defaults
    // limit neither.
    EXPECT_EQ(base.CheckLink("http://cdn.other.org/a/b/x.png", kRef, 7, 5, 0), 2);
    EXPECT_EQ(base.CheckLink("http://www.example.com/gallery/sub/deeper/p.html", kRef, 7, 40, 0), 1);
    EXPECT_EQ(base.CheckLink("http://www.example.com/p.html", kRef, 7, 40, 0), 1);
}

TEST(CheckLink, RejectsLinksOfTasksNotRunning)
{
    kvtest::RunningTasks tasks;
    tasks.Add(kvtest::MakeRunningTask(7, kStart));
    CLinkBase base;
    // Task 8 was never added, so its link is refused, while the same URL for task 7 is admitted.
    EXPECT_EQ(base.CheckLink("http://www.example.com/a.html", kRef, 8, 1, 0), 0);
    EXPECT_EQ(base.CheckLink("http://www.example.com/a.html", kRef, 7, 1, 0), 1);
}

} // namespace
