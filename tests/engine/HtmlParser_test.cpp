/*
 * These tests run CHtmlParser through the Scan fixture, which sends every link found to a
 * RecordingSink and every script fetch to a FakeDownloader. Each page is parsed as if it came from
 * kPage, under task 7 at level 2. The cases check which tags and attributes give links, how links
 * resolve against the page's directory, which parts of a page the scan passes over, and how titles
 * are chosen. With the script-page flag set, they also check the rebuilt script page: inline
 * scripts are rewritten, event scripts are gathered before the end of the body, forms become POST
 * blocks, and external scripts are fetched through a 32-entry cache. The last test checks that
 * hostile pages still finish and keep the script page within its limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/HtmlParser.h"
#include "tests/engine/AnalysisFakes.h"

namespace {

const char kPage[] = "http://example.com/dir/page.html";
// A relative link resolves against the page's directory, with the default port written out:
// "next.html" on kPage becomes kDir + "next.html".
const std::string kDir = "http://example.com:80/dir/";

// One expected link, compared on its URL and title only, through the defaulted ==.
struct Found {
    std::string url;
    std::string title;
    bool operator==(const Found&) const = default;
};

// Lets gtest print whole Found vectors when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << "{" << f.url << " | " << f.title << "}";
}

struct Scan {
    RecordingSink sink;
    FakeDownloader internet;
    CHtmlParser parser;
    Scan()
    {
        parser.SetLinkSink(&sink);
        parser.SetInternet(&internet);
    }
    // Clears the sink and sets the flag on every call, so one Scan can parse several pages in
    // turn; the parser's state, including its script cache, carries over between calls.
    std::vector<Found> Run(const std::string& page, int flag = 0, const std::string& incoming = "")
    {
        sink.links.clear();
        parser.SetScriptPageFlag(flag);
        // Parse is expected to return true for every page handed to it, the hostile and stopped
        // ones included.
        EXPECT_TRUE(parser.Parse(page, kPage, incoming, 7, 2));
        std::vector<Found> found;
        for (const auto& l : sink.links)
            found.push_back({l.url, l.title});
        return found;
    }
};

struct LinkCase {
    const char* name;
    std::string page;
    std::vector<Found> links;
    // Passed to Parse as the incoming title, which the title rules fall back on when the anchor
    // text is short.
    std::string incoming = "";
};

TEST(HtmlParser, LinksOfEachKind)
{
    const std::string longText = "A description long enough";
    // Titles come from the anchor text, cut to 64 characters. A short text such as "short" gives
    // way to the incoming title, and an incoming title under eight characters, such as "Short",
    // gives way in turn to the trimmed page title. A one-character value like href=x gives
    // nothing, and a value starting with '#' stops a picture tag's remaining attributes from being
    // read.
    const LinkCase cases[] = {
        {"anchor with its text as title", "<a href=\"next.html\">Next page of pictures</a>",
         {{kDir + "next.html", "Next page of pictures"}}},
        {"title cut to 64 characters", "<a href=x.html>" + std::string(100, 'w') + "</a>",
         {{kDir + "x.html", std::string(64, 'w')}}},
        {"short text gives the incoming title", "<a href=x.html>short</a>",
         {{kDir + "x.html", "Incoming title"}}, "Incoming title"},
        {"incoming title under 8 characters gives the page title",
         "<title> My Page </title><a href=x.html>short</a>", {{kDir + "x.html", "My Page"}}, "Short"},
        {"upper-case tag and attribute", "<A HREF=\"UP.HTML\">", {{kDir + "UP.HTML", ""}}},
        {"frame, iframe, area", "<frame src=f.html><iframe src='i.html'><area href=\"a.html\">",
         {{kDir + "f.html", ""}, {kDir + "i.html", ""}, {kDir + "a.html", ""}}},
        {"table cells and buttons", "<td background=bg.gif><tr background=r.gif><table background=t.gif>"
                                    "<button img=b.gif>",
         {{kDir + "bg.gif", ""}, {kDir + "r.gif", ""}, {kDir + "t.gif", ""}, {kDir + "b.gif", ""}}},
        {"one-character values are passed over", "<a href=x src=yy.html>", {{kDir + "yy.html", ""}}},
        {"picture with its alt text", "<img src=\"p.jpg\" alt=\"A long picture name\"><br>",
         {{kDir + "p.jpg", "A long picture name"}}},
        {"alt text with a point after its first character is dropped",
         "<img src=p.jpg alt=\"picture.jpg of mine\"><br>", {{kDir + "p.jpg", ""}}},
        {"alt text under 10 characters is dropped", "<img src=p.jpg alt=\"short\"><br>", {{kDir + "p.jpg", ""}}},
        {"following text beats the alt text", "<img src=p.jpg alt=\"A long picture name\">" + longText,
         {{kDir + "p.jpg", longText}}},
        {"lowsrc, highsrc, body background, embed",
         "<img lowsrc=l.jpg highsrc=h.jpg><body background=b.jpg><embed src=m.swf code=c.class>",
         {{kDir + "l.jpg", ""}, {kDir + "h.jpg", ""}, {kDir + "b.jpg", ""}, {kDir + "m.swf", ""}, {kDir + "c.class", ""}}},
        {"a '#' value ends a picture tag's attributes", "<img src=#top lowsrc=l.jpg>", {}},
        {"meta refresh", "<meta http-equiv=refresh content=\"0; url=next.html\">", {{kDir + "next.html", ""}}},
        {"meta refresh, URL in upper case", "<meta content=\"5;URL=go.html\">", {{kDir + "go.html", ""}}},
        {"meta refresh with a quoted URL gives none", "<meta content=\"5;URL='go.html'\">", {}},
        {"meta content without url", "<meta name=keywords content=\"pictures, photos\">", {}},
        {"div style background", "<div style=\"background: url('bg.jpg') no-repeat\">", {{kDir + "bg.jpg", ""}}},
        {"div style without url(", "<div style=\"color: red\">", {}},
        {"absolute link loses its user name", "<a href=\"http://u:p@other.org/x.jpg\">",
         {{"http://other.org:80/x.jpg", ""}}},
        // What follows the last reference's digits stays, its semicolon too.
        {"character references", "<a href=\"&#120;&#121;.html\">", {{kDir + "xy;.html", ""}}},
        {"multi-word attribute name uses its last word", "<a title href=w.html>", {{kDir + "w.html", ""}}},
        {"image map", "<img src=map.gif usemap=#m><map name=m><area shape=rect coords=\"0,0,9,9\" href=\"r1.html\">"
                      "<area href='r2.html'></map>",
         {{kDir + "map.gif", ""}, {kDir + "r1.html", ""}, {kDir + "r2.html", ""}}},
        {"frameset", "<frameset cols=\"50%,50%\"><frame name=l src=\"left.html\"><frame src=/top/right.html></frameset>",
         {{kDir + "left.html", ""}, {"http://example.com:80/top/right.html", ""}}},
        {"a base tag is not followed: links resolve against the page",
         "<base href=\"http://other.org/sub/\"><a href=x.html>", {{kDir + "x.html", ""}}},
        {"unresolvable link still reaches the link base", "<a href=\"mailto:me@example.com\">", {{"", ""}}},
    };
    for (const auto& c : cases) {
        // A fresh Scan for each case keeps links and cached scripts from one page out of the next.
        Scan scan;
        EXPECT_EQ(scan.Run(c.page, 0, c.incoming), c.links) << c.name;
    }
}

TEST(HtmlParser, LinkRecordCarriesReferrerTaskLevelAndKind)
{
    Scan scan;
    scan.Run("<a href=x.html>");
    ASSERT_EQ(scan.sink.links.size(), 1u);
    const LinkItem& link = scan.sink.links[0];
    EXPECT_EQ(link.referrer, kPage);
    EXPECT_EQ(link.taskId, 7);
    // The page was parsed at level 2 in Run, so a link found on it is recorded one level deeper,
    // at 3. The task 7 is carried over unchanged.
    EXPECT_EQ(link.level, 3);
    EXPECT_EQ(link.kind, LINK_UNKNOWN);
    EXPECT_TRUE(link.postData.empty());
}

TEST(HtmlParser, WhatTheScanDoesNotSee)
{
    // An unclosed comment after an anchor is not skipped: its text follows the anchor and becomes
    // that link's title. Script tags nest, so in the nested case the first "</script>" closes only
    // the inner one and no.html stays hidden.
    const LinkCase cases[] = {
        {"links in a comment", "<!-- <a href=\"hidden.html\"> --><a href=seen.html>", {{kDir + "seen.html", ""}}},
        {"doctype passed over", "<!DOCTYPE html><a href=seen.html>", {{kDir + "seen.html", ""}}},
        {"'<' followed by a blank", "< a href=no.html><a href=seen.html>", {{kDir + "seen.html", ""}}},
        {"tag name followed by a tab", "<a\thref=no.html><a href=seen.html>", {{kDir + "seen.html", ""}}},
        {"links inside a script body", "<script>document.write('<a href=\"no.html\">');</script><a href=seen.html>",
         {{kDir + "seen.html", ""}}},
        {"links inside a form body", "<form action=s.php><a href=\"no.html\">x</a></form><a href=seen.html>",
         {{kDir + "seen.html", ""}}},
        {"javascript href", "<a href=\"javascript:go()\">", {}},
        {"onclick that uses this.", "<a onclick=\"this.href='x.html'\">", {}},
        {"unterminated tag at the end", "<a href=seen.html><a href=\"no.html", {{kDir + "seen.html", ""}}},
        {"unterminated comment", "<a href=seen.html><!-- <a href=no.html>",
         {{kDir + "seen.html", "<!-- <a href=no.html>"}}},
        {"unterminated script swallows the rest", "<a href=seen.html><script>x=1;<a href=no.html>",
         {{kDir + "seen.html", ""}}},
        {"nested script tags", "<script>a<script>b</script>c<a href=no.html></script><a href=seen.html>",
         {{kDir + "seen.html", ""}}},
        {"'</script>' in a string does not end the script",
         "<script>s = \"</script><a href=no.html>\";</script><a href=seen.html>", {{kDir + "seen.html", ""}}},
    };
    for (const auto& c : cases) {
        Scan scan;
        // The default flag of 0 applies here, so only the link scan is exercised.
        EXPECT_EQ(scan.Run(c.page), c.links) << c.name;
    }
}

TEST(HtmlParser, TitleTag)
{
    Scan scan;
    // The blanks around "Holiday pictures" are trimmed from the stored title.
    scan.Run("<html><title>  Holiday pictures </title><body>");
    EXPECT_EQ(scan.parser.PageTitle(), "Holiday pictures");
    // The text is taken from the seventh character after "<", whatever the tag holds.
    scan.Run("<title lang=en>Pictures</title>");
    EXPECT_EQ(scan.parser.PageTitle(), "lang=en>Pictures");
    // A title without an end runs to the end of the page, cut to a sane size.
    scan.Run("<title>" + std::string(100000, 't'));
    // The 100000-character title is cut to exactly kMaxPageTitle.
    EXPECT_EQ(scan.parser.PageTitle().size(), CHtmlParser::kMaxPageTitle);
}

TEST(HtmlParser, AttributeEdgeCases)
{
    Scan scan;
    // A '>' inside a quoted value does not end the tag.
    EXPECT_EQ(scan.Run("<a title=\"a>b\" href='x.html'>"), (std::vector<Found>{{kDir + "x.html", ""}}));
    // A quote that never closes runs past every '>' to the end: no tag.
    EXPECT_TRUE(scan.Run("<a href=\"open.html>text").empty());
    // A very long value is cut and then too long to resolve: an empty URL.
    const auto found = scan.Run("<a href=\"" + std::string(300000, 'a') + "\">");
    // The over-long href still yields a link record; only its URL comes out empty.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].url, "");
    // NUL bytes inside a tag do not end the page.
    const char withNul[] = "<a href=a\0b.html>\0<a href=c.html>";
    // Subtracting 1 drops only the literal's own terminator. The two embedded NULs stay in the
    // page, and both anchors are still found.
    EXPECT_EQ(scan.Run(std::string(withNul, sizeof withNul - 1)).size(), 2u);
}

TEST(HtmlParser, ScriptPageOfInlineScript)
{
    Scan scan;
    // With the flag at 1, text outside the script is copied as it is. The script tag is rewritten
    // as an upper-case SCRIPT block framed by CRLFs, and location.href becomes the page URL in
    // quotes.
    scan.Run("<html><body>abc<script>var a = location.href;</script><p>x</p></body></html>", 1);
    EXPECT_EQ(scan.parser.ScriptPage(),
              "<html><body>abc\r\n<SCRIPT>\r\nvar a = \"http://example.com/dir/page.html\";</SCRIPT>\r\n"
              "<p>x</p></body></html>");
}

TEST(HtmlParser, ScriptCollectionRewrites)
{
    Scan scan;
    // Parse is called directly here, so Run's clearing of the sink and its setting of the flag do
    // not happen for this call.
    scan.parser.Parse("", "http://h.com/p.php?id=3", "", 1, 0);  // sets nothing but the page
    // The flag is switched on only for the second Parse, whose output is the one checked.
    scan.parser.SetScriptPageFlag(1);
    scan.parser.Parse("<script language=\"JavaScript\">"
                      "u = window.location.href.split('/');"
                      "v = window.location.href;"
                      "q = location.search + window.location.search;"
                      "showModalDialog(x); showModallessDialog(y); window.frames[0]; clipboardData.setData(t);"
                      "</script>",
                      "http://h.com/p.php?id=3", "", 1, 0);
    // Both href forms become the quoted URL. Both search forms become the quoted query "?id=3".
    // Both dialog calls become open, "window.frames" disappears and leaves "[0]", and
    // clipboardData.setData becomes alert.
    EXPECT_EQ(scan.parser.ScriptPage(),
              "\r\n<SCRIPT language=\"JavaScript\">\r\n"
              "u = \"http://h.com/p.php?id=3\".split('/');"
              "v = \"http://h.com/p.php?id=3\";"
              "q = \"?id=3\" + \"?id=3\";"
              "open(x); open(y); [0]; alert(t);"
              "</SCRIPT>\r\n");
}

TEST(HtmlParser, EventScriptsReachTheScriptPageAtEndOfBody)
{
    Scan scan;
    scan.Run("<body><a href=\"javascript:go()\">Go</a></body>", 1);
    // The javascript: href is kept in the copied text, and its code "go()" is added as a
    // JavaScript block just before "</body>".
    EXPECT_EQ(scan.parser.ScriptPage(),
              "<body><a href=\"javascript:go()\">Go</a>"
              "\r\n<SCRIPT language=\"JavaScript\">\r\ngo()\r\n</SCRIPT>\r\n</body>");

    // Without the end of the body they never do.
    scan.Run("<body><a href=\"javascript:go()\">Go</a>", 1);
    EXPECT_EQ(scan.parser.ScriptPage(), "<body><a href=\"javascript:go()\">Go</a>");
}

struct EventCase {
    const char* name;
    std::string tags;
    std::string block;  // what the event-script collection holds at "</body>"
};

TEST(HtmlParser, EventScriptBlocks)
{
    // "void" is stripped but its parentheses stay. After "return", the leading blank is kept.
    // "jscript:" gives language "JScript". An onclick stops before a later "return" and gets no
    // language attribute. A picture's onclick counts only when it starts with "this.". An input's
    // bare "submit()" is prefixed with the form name "f1.", while "document.f.submit()" is left
    // alone.
    const EventCase cases[] = {
        {"javascript: with void", "<a href=\"javascript:void(open('x'))\">",
         "\r\n<SCRIPT language=\"JavaScript\">\r\n(open('x'))\r\n</SCRIPT>\r\n"},
        {"javascript: with return", "<a href=\"JavaScript: return go(1)\">",
         "\r\n<SCRIPT language=\"JavaScript\">\r\n go(1)\r\n</SCRIPT>\r\n"},
        {"jscript: loses its colon", "<a href=\"jscript:x()\">",
         "\r\n<SCRIPT language=\"JScript\">\r\nx()\r\n</SCRIPT>\r\n"},
        {"vbscript:", "<td onclick=\"vbscript:Go 1\">", "\r\n<SCRIPT language=\"VBScript\">\r\nGo 1\r\n</SCRIPT>\r\n"},
        {"onclick cut before a later return", "<a onclick=\"go(2); return false\">",
         "\r\n<SCRIPT>\r\ngo(2); \r\n</SCRIPT>\r\n"},
        {"onclick with .push. is passed over", "<a onclick=\"q.push.x(1)\">", ""},
        {"picture onclick beginning with this.", "<img onclick=\"this.src='b.jpg'\">",
         "\r\n<SCRIPT>\r\nthis.src='b.jpg'\r\n</SCRIPT>\r\n"},
        {"picture onclick not beginning with this.", "<img onclick=\"go()\">", ""},
        {"input onclick gets the form name before submit",
         "<form name=f1></form><input type=button onclick=\"check(); submit()\">",
         "\r\n<SCRIPT language=\"JavaScript\">\r\ncheck(); f1.submit()\r\n</SCRIPT>\r\n"},
        {"input onclick with a qualified submit", "<form name=f1></form><input onclick=\"document.f.submit()\">",
         "\r\n<SCRIPT language=\"JavaScript\">\r\ndocument.f.submit()\r\n</SCRIPT>\r\n"},
    };
    for (const auto& c : cases) {
        Scan scan;
        scan.Run("<body>" + c.tags + "</body>", 1);
        const std::string& page = scan.parser.ScriptPage();
        const size_t end = page.rfind("</body>");
        ASSERT_NE(end, std::string::npos) << c.name;
        // An empty block is the only one with 10 characters or fewer; it means nothing should be
        // emitted.
        const std::string expected = c.block.size() > 10 ? c.block : "";
        // The block must end exactly where the last "</body>" begins. With an empty expectation
        // this check always passes, so the absence of any SCRIPT is checked separately below.
        EXPECT_EQ(page.substr(end - expected.size(), expected.size()), expected) << c.name;
        if (expected.empty()) {
            EXPECT_EQ(page.find("<SCRIPT"), std::string::npos) << c.name;
        }
    }
}

TEST(HtmlParser, FormBlock)
{
    Scan scan;
    scan.Run("<p>before</p><form method=get name=\"f1\" target=_blank action=\"s.php\">"
             "<input name=q><a href=\"in.html\">x</a></form><p>after</p>",
             1);
    // The name comes from the form tag's quoted name attribute.
    EXPECT_EQ(scan.parser.FormName(), "f1");
    // The text since the last flush, with the form tag itself, is left out.
    EXPECT_EQ(scan.parser.ScriptPage(),
              "<p>before</p>"
              "\r\n<FORM method=POST name=\"f1\" action=\"s.php\" >\r\n"
              "<input name=q><a href=\"in.html\">x</a>\r\n</form>\r\n"
              "<p>after</p>");
    // The anchor inside the form body gives no link, even though its text is copied into the
    // block.
    EXPECT_TRUE(scan.sink.links.empty());
}

TEST(HtmlParser, NoScriptPageWithTheFlagOff)
{
    Scan scan;
    scan.internet.bodies[kDir + "lib.js"] = "var z = 1;";
    const auto found = scan.Run("<script src=lib.js></script><form><a href=no.html></form>"
                                "<a href=\"javascript:x()\"></body><a href=yes.html>",
                                0);
    // With the flag at 0, no script page is built and no external script is fetched. The form-body
    // link and the javascript: href are still passed over, and a link after "</body>" is still
    // found.
    EXPECT_TRUE(scan.parser.ScriptPage().empty());
    EXPECT_TRUE(scan.internet.connects.empty());
    EXPECT_EQ(found, (std::vector<Found>{{kDir + "yes.html", ""}}));
}

TEST(HtmlParser, ExternalScripts)
{
    Scan scan;
    scan.internet.bodies[kDir + "lib.js"] = "var z = 1;";
    scan.internet.bodies[kDir + "prog.exe"] = "MZ\x90\x00 program";
    scan.internet.bodies[kDir + "nul.js"] = std::string("var n;\0junk", 11);
    // The "#frag" is dropped before the fetch, so the first two tags share the single lib.js
    // entry.
    scan.Run("<script language=\"JavaScript\" src=\"lib.js#frag\"></script>"
             "<script src=lib.js></script>"
             "<script src=prog.exe></script>"
             "<script src=nul.js></script>"
             "<script src=gone.js></script><script src=gone.js></script>",
             1);
    // The first block keeps its language attribute. prog.exe contributes no text, nul.js is cut at
    // its NUL to "var n;", and gone.js has no body, so it gives empty blocks.
    EXPECT_EQ(scan.parser.ScriptPage(),
              "<SCRIPT language=\"JavaScript\">var z = 1;\r\n</SCRIPT>\r\n"
              "<SCRIPT>var z = 1;\r\n</SCRIPT>\r\n"
              "<SCRIPT>\r\n</SCRIPT>\r\n"
              "<SCRIPT>var n;\r\n</SCRIPT>\r\n"
              "<SCRIPT>\r\n</SCRIPT>\r\n"
              "<SCRIPT>\r\n</SCRIPT>\r\n");
    // Fetched once each; a script that could not be reached is tried again.
    EXPECT_EQ(scan.internet.connects, (std::vector<std::string>{kDir + "lib.js", kDir + "prog.exe", kDir + "nul.js",
                                                                kDir + "gone.js", kDir + "gone.js"}));
}

TEST(HtmlParser, ScriptCacheKeeps32AndReplacesTheOldest)
{
    Scan scan;
    std::string page;
    // 33 distinct scripts, one more than the cache holds.
    for (int i = 0; i < 33; ++i) {
        const std::string name = "s" + std::to_string(i) + ".js";
        scan.internet.bodies[kDir + name] = "x";
        page += "<script src=" + name + "></script>";
    }
    scan.Run(page, 1);
    // Every one of the 33 is fetched, since no name repeats.
    EXPECT_EQ(scan.internet.connects.size(), 33u);

    // s0 was replaced by s32; s1 is still there.
    scan.internet.connects.clear();
    scan.Run("<script src=s1.js></script><script src=s0.js></script>", 1);
    EXPECT_EQ(scan.internet.connects, (std::vector<std::string>{kDir + "s0.js"}));
}

TEST(HtmlParser, StopEndsTheScan)
{
    Scan scan;
    // The flag is set before Run, so the scan ends without reporting the anchor, while Parse still
    // returns true.
    scan.parser.SetStopFlag(1);
    EXPECT_TRUE(scan.Run("<a href=x.html>").empty());
}

TEST(HtmlParser, HostilePagesEndAndStayBounded)
{
    // Each page is a megabyte or more of openers (tags, quotes, comments, scripts, forms,
    // attributes) that pile up or never close.
    const std::string pages[] = {
        std::string(2 << 20, '<'),
        std::string(1 << 20, '"'),
        [] {
            std::string s;
            while (s.size() < (1 << 20))
                s += "<a href='";
            return s;
        }(),
        [] {
            std::string s;
            while (s.size() < (1 << 20))
                s += "<script><!--<script>/*'\"";
            return s;
        }(),
        [] {
            std::string s;
            while (s.size() < (1 << 20))
                s += "<form><form x=<!-";
            return s;
        }(),
        "<a " + std::string(1 << 20, '='),
        "<a href=" + std::string(1 << 20, '\'') + ">",
        "<img " + [] {
            std::string s;
            while (s.size() < (1 << 20))
                s += "a=b ";
            return s;
        }() + ">",
    };
    for (const auto& page : pages) {
        Scan scan;
        scan.Run(page, 1);
        // Each page must finish, and its script page must stay within kMaxScriptPage even though
        // the flag is on.
        EXPECT_LE(scan.parser.ScriptPage().size(), CHtmlParser::kMaxScriptPage);
    }
}

} // namespace
