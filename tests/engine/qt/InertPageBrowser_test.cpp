// Inert pages read without the browser give the link records the hidden
// browser gives for them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/AnalystWin.h"
#include "engine/qt/AnalystWinHost.h"
#include "tests/engine/AnalysisFakes.h"
#include "tests/engine/qt/BrowserTestApp.h"

namespace {

// What the link base keeps of a page's records: the first record of each
// URL (without its fragment) and post data, in order.
std::vector<std::pair<std::string, std::string>> Kept(const RecordingSink& sink)
{
    std::map<std::pair<std::string, std::string>, bool> seen;
    std::vector<std::pair<std::string, std::string>> kept;
    for (const LinkItem& link : sink.links) {
        const std::string url = link.url.substr(0, link.url.find('#'));
        if (seen.emplace(std::make_pair(url, link.postData), true).second)
            kept.emplace_back(url + " " + link.postData, link.title);
    }
    return kept;
}

// 300 spans, a block, 300 span end tags (which the browser ignores under the
// block) and 250 spans more, then a link.
std::string DeepPage()
{
    std::string page;
    for (int i = 0; i < 851; ++i)
        page += i < 300 ? "<span>" : i == 300 ? "<div>" : i <= 600 ? "</span>" : "<span>";
    return page + "<a href=\"deep&#46;html\"><b>deep link</b></a>";
}

TEST(InertPageInBrowser, TheLinksReadWithoutTheBrowserAreTheBrowsersLinks)
{
    kvtest::BrowserTestApp();
    CHiddenPagePool hiddenPages;
    CAnalystWinHost host(hiddenPages);
    const std::string url = "http://example.com/dir/page.html";
    // Each page with whether the shortcut reads it (true) or leaves it to the
    // browser (false). Either way the links must be the browser's.
    const struct {
        std::string page;
        bool read;
    } pages[] = {
        {"<html><head><title>Page title</title><base href='http://other.org/'><link rel=icon href='figures/i.ico'>"
         "<link rel=next href='next.html?a=b/c'></head><body>"
         "<a href='a.html'>Alpha  beta\r\n gamma</a><img src='p.png' alt='A picture'><img src='q.png'>"
         "<map name=m><area href='m.html' alt='map'></map></body></html>",
         true},
        {"<a href='x.php?a=1&amp;b=2/3'>x &amp; y</a><a href='y.php?q=a b&copy=3/4'>y <b>bold</b></a>"
         "<img src='&#112;.png?s=1/2' alt='caf&#233;'>",
         true},
        {"<!-- <a href='hidden.html'>no</a> --><noscript><a href='ns.html'>ns</a></noscript>"
         "<textarea><a href='ta.html'></textarea><title><a href='t.html'></title><a href='real.html?k=v/w'>real</a>",
         true},
        {"<a href='s?q=a/b c'>" + std::string(80, 'x') + "</a><a href='u?q=a/b'>" + std::string(20, 'y') + "</a>", true},
        {"<A HREF=up.html?a/b TITLE=x>Up</A><a/href=\"slash.html?a/b\">s</a><a href = 'sp.html?c/d' >sp</a>"
         "<a href='dup.html?e/f' href='other.html'>d</a><a href=1.html?g/h>one<a href=2.html?i/j>two</a>",
         true},
        {"<p>caf\xc3\xa9 <a href='caf\xc3\xa9.html?x/y'>caf\xc3\xa9 na\xc3\xafve</a></p>", true},
        {"<p>na\xefve <a href='na\xefve.html?x/y'>na\xefve</a></p>", true},
        {"<pre><a href='pre.html'>  x   y </a></pre><style>a.hide {visibility: hidden}</style>"
         "<a class=hide href='h.html'>hidden</a>",
         true},
        {"<table>\n<tr><td><a href='t1.html?a/b'>t1</a></td> </tr>\n<tr><th>x<td><a href='t2.html?c/d'>t2</a></table>"
         "<a href='t3.html?e/f'>t3</a>",
         true},
        {"<!----><!-- a -- b --><!-- c --!><a href='c.html?a/b'>after comments</a>", true},
        // A page cut inside a tag: the browser drops the tag.
        {"<a href='a.html?a/b'>a</a><img src='i.png?c/d' alt='cut", true},
        {"<a href='a.html?a/b'>a</a><a href='b.html?c/d", true},
        // Content that a table's tree building moves before the table.
        {"<table><a href='t1.html?a/b'>t1</a><tr><td><a href='t2.html?c/d'>t2</a></table>", false},
        {"<table><tr><td><a href='1.html?a/b'>1</a></td></tr><a href='2.html?c/d'>2</a></table>", false},
        {"<table><tr><td>1</td></tr>text<img src='i.png?a/b' alt=i></table><a href='3.html?e/f'>3</a>", false},
        // Pages the differential check found (bench/kv-page-diff).
        {"<!DOCTYPE html><a href='mailto:a@b.example'></a><table><tr><td><a href=\"sp ace.html?a b/c\" target=_blank>"
         "</A ></td></tr><a href = 'q.html?&n=35/2' dir=rtl contenteditable></a ></table>",
         false},
        {"<?xml version='1.0'?><HTML lang=en><base href='http://other.example/b/'><table><tr><td><a HREF = "
         "'about:x.html?a/b' title=\"a'b\"></a ></td></tr><a/Href=\"?only/query\" popover></a></table>",
         false},
        // Text that is not laid out: its white space stays as written.
        {"<rp><a href='rp.html?a/b'>a    b</a></rp>", false},
        {"<ruby>x<rt><a href='rt.html?a/b'>a    b</a></rt></ruby>", false},
        // Inline end tags the browser ignores under a block: the link is
        // nested past the browser's depth, which does not keep its text.
        {DeepPage(),
         false},
        // A style sheet that changes the text.
        {"<link rel=stylesheet href='data:text/css,a{text-transform:uppercase}'><a href='lc.html?a/b'>lower case</a>",
         false},
    };
    for (const auto& p : pages) {
        RecordingSink viaBrowser;
        CAnalystWin browser;
        browser.SetLinkSink(&viaBrowser);
        browser.BindScriptParser(&host);
        browser.SetInertPageShortcut(false);
        int run = host.PagesRun();
        ASSERT_EQ(browser.Analyse(p.page, url, "", 1, 0, 1), 1) << p.page;
        ASSERT_EQ(host.PagesRun(), run + 1);

        RecordingSink viaShortcut;
        CAnalystWin shortcut;
        shortcut.SetLinkSink(&viaShortcut);
        shortcut.BindScriptParser(&host);
        run = host.PagesRun();
        ASSERT_EQ(shortcut.Analyse(p.page, url, "", 1, 0, 1), 1) << p.page;
        EXPECT_EQ(host.PagesRun() == run, p.read) << p.page;

        EXPECT_EQ(Kept(viaShortcut), Kept(viaBrowser)) << p.page;
    }
}

} // namespace
