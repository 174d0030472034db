#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/InertPage.h"

namespace {

const char kPage[] = "http://example.com/dir/page.html";

std::string Repeat(std::string_view part, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

TEST(InertPage, PagesWithAnythingABrowserCouldRunAreRefused)
{
    const std::vector<std::string> pages = {
        "<p>x</p><SCRIPT>go()</SCRIPT>",
        "<FORM action=x.php>\r\n<input name=q></form>",
        "<p onmouseover='show()'>x</p>",
        "<body ONLOAD=go()>",
        "<a href='javascript:go()'>x</a>",
        "<a href=' java\tscript:go()'>x</a>",
        "<img src='jav&#97;script:go()'>",
        "<link href='vbscript:go'>",
        "<meta http-equiv='Refresh' content='0;url=next.html'>",
        "<iframe src='f.html'></iframe>",
        "<frameset><frame src='f.html'></frameset>",
        "<object data='x.swf'></object>",
        "<embed src='x.swf'>",
        "<select name=s><option>a</select>",
        "<button>b</button>",
        "<svg><a href='s.html'>s</a></svg>",
        "<math><mi>x</mi></math>",
        "<template><a href='t.html'>t</a></template>",
        "<image src='i.png'>",
        // What this reading cannot reproduce exactly.
        "<a href='x.html?a=1&eacute;'>x</a>",
        "<a href='x.html?a=1&not b'>x</a>",
        "<a href='x.html?a=&#0;'>x</a>",
        "<a href='x.html'>x</a><!-->",
        "<a href='x.html'>x</a><!-- never closed",
        "<style>a {}",
        std::string("<a href='x.html'>x\0</a>", 22),
        // Elements it does not know, or whose text is not laid out as text.
        "<marquee><a href='m.html'>m</a></marquee>",
        "<rp><a href='rp.html'>a    b</a></rp>",
        "<ruby>x<rt><a href='rt.html'>r</a></rt></ruby>",
        "<video><a href='v.html'>v</a></video>",
        // Style sheets, a data: one too, and styles chosen by the page.
        "<link rel=stylesheet href='data:text/css,a{text-transform:uppercase}'><a href='a.html'>lower case</a>",
        "<LINK REL='Alternate StyleSheet' href='alt.css'><a href='a.html'>a</a>",
        "<meta http-equiv='default-style' content='alt'>",
        // Content a table's tree building moves before the table.
        "<table><tr><td><a href='1.html'>1</a></td></tr><a href='2.html'>2</a></table>",
        "<table><tr><td>x</td></tr>stray text</table>",
        "<table><b>bold</b><tr><td>x</td></table>",
        "<table><tr></div><td>x</td></table>",
        "<table><tr>a < b</table>",
        // Whether this end tag closes the cell depends on the sections open.
        "<table><thead><tr><td>x</tbody><a href='a.html'>a</a></table>",
    };
    for (const std::string& page : pages) {
        std::vector<InertPageLink> links;
        EXPECT_FALSE(CollectInertPageLinks(page, kPage, links)) << page;
    }
}

TEST(InertPage, LinksAreReadAsTheBrowserBuildsTheDocument)
{
    std::vector<InertPageLink> links;
    ASSERT_TRUE(CollectInertPageLinks(
        "<HTML><head><link rel=icon href='figures/i.ico'><title><a href='no1.html'></title></head>"
        "<!-- <a href='no2.html'> --><noscript><img src='no3.png'></noscript><textarea><a href=no4.html></textarea>"
        "<A HREF=up.html>Up\r\n  there</A><a/href=\"q.php?x=a b&amp;y=1&copy=2\">Q &amp; A</a>"
        "<a href='first.html' href='second.html'><b>bold</b> <i>it</i></a><a name=anchor>no href</a>"
        "<img src='p.png' alt='A  picture'><img src=&#113;.png><map name=m><area href='m.html'></map>",
        kPage, links));
    const std::vector<std::string> urls = {
        "http://example.com:80/dir/figures/i.ico", "http://example.com:80/dir/up.html",
        "http://example.com:80/dir/q.php?x=a%20b&y=1&copy=2", "http://example.com:80/dir/first.html",
        "http://example.com:80/dir/p.png", "http://example.com:80/dir/q.png", "http://example.com:80/dir/m.html"};
    ASSERT_EQ(links.size(), urls.size());
    for (size_t i = 0; i < urls.size(); ++i)
        EXPECT_EQ(links[i].link.url, urls[i]) << i;
    EXPECT_EQ(links[0].link.title, "");
    EXPECT_EQ(links[4].link.title, "A  picture");  // an alt text stays as written
    EXPECT_EQ(links[5].link.title, "");
    // A map is not laid out as text: the link texts are left to the browser.
    for (const InertPageLink& l : links)
        EXPECT_EQ(l.titleKnown, l.link.url.find("/dir/up.html") == std::string::npos &&
                                    l.link.url.find("/dir/q.php") == std::string::npos &&
                                    l.link.url.find("/dir/first.html") == std::string::npos);
}

TEST(InertPage, ATagThePageEndsInsideIsDroppedAsTheBrowserDoes)
{
    for (const char* page : {"<a href='x.html'>x</a><a href='y.html", "<a href='x.html'>x</a><a href=y.html",
                             "<a href='x.html'>x</a><img src=y.png alt='y", "<a href='x.html'>x</a></a",
                             "<a href='x.html'>x</a><a"}) {
        std::vector<InertPageLink> links;
        ASSERT_TRUE(CollectInertPageLinks(page, kPage, links)) << page;
        ASSERT_EQ(links.size(), 1u) << page;
        EXPECT_EQ(links[0].link.url, "http://example.com:80/dir/x.html");
    }
    // The link whose text the page ends in leaves its title to the browser.
    std::vector<InertPageLink> links;
    ASSERT_TRUE(CollectInertPageLinks("<a href='x.html'>x<b", kPage, links));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_FALSE(links[0].titleKnown);
}

TEST(InertPage, TablesAreReadWhereTheirContentStaysInPlace)
{
    std::vector<InertPageLink> links;
    ASSERT_TRUE(CollectInertPageLinks(
        "<table>\n <caption><a href=c.html>c</a></caption><colgroup><col></colgroup>\n<tr><th>h<td><a href=1.html>1</a>"
        "<table><tr><td><img src=n.png></table><a href=2.html>2</a></td></tr> \n</table><a href=3.html>3</a>"
        "<td><a href=4.html>outside a table a cell is ignored</a></td></tr>",
        kPage, links));
    std::vector<std::string> urls;
    for (const InertPageLink& l : links)
        urls.push_back(l.link.url.substr(l.link.url.rfind('/') + 1));
    EXPECT_EQ(urls, (std::vector<std::string>{"c.html", "1.html", "n.png", "2.html", "3.html", "4.html"}));
}

TEST(InertPage, AHostilePageIsReadInBoundedWorkOrLeftToTheBrowser)
{
    // An element with many attributes keeps the first of each name, as the
    // browser does.
    std::string tag = "<a";
    for (int i = 0; i < 2000; ++i)
        tag += " x" + std::to_string(i % 1000) + "=" + std::to_string(i);
    std::vector<InertPageLink> links;
    ASSERT_TRUE(CollectInertPageLinks(tag + " href=first.html href=second.html>x</a>", kPage, links));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].link.url, "http://example.com:80/dir/first.html");

    // Many comments, then a link: each comment ends where it closes.
    std::string comments;
    for (int i = 0; i < 20000; ++i)
        comments += i % 2 ? "<!---->" : "<!-- a -- b --!>";
    ASSERT_TRUE(CollectInertPageLinks(comments + "<a href=after.html>after</a>", kPage, links));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].link.title, "after");

    // End tags that each would look through every element open: the work
    // is counted, and the page left to the browser.
    EXPECT_FALSE(CollectInertPageLinks(Repeat("<span>", 200000) + Repeat("</div>", 200000) + "<a href=x.html>x</a>",
                                       kPage, links));

    // A run that stops gets no links: the page is not read to its end.
    const std::atomic<int> stopped{1};
    EXPECT_FALSE(CollectInertPageLinks(comments + "<a href=after.html>after</a>", kPage, links, &stopped));
    const std::atomic<int> running{0};
    EXPECT_TRUE(CollectInertPageLinks(comments + "<a href=after.html>after</a>", kPage, links, &running));
}

TEST(InertPage, ALinkPastTheBrowsersNestingDepthLeavesItsTitleToTheBrowser)
{
    const std::string link = "<a href='deep&#46;html'><b>deep link</b></a>";
    const struct {
        std::string page;
        bool known;
    } cases[] = {
        // End tags that end their elements: the link is shallow.
        {Repeat("<span>", 300) + Repeat("</span>", 300) + Repeat("<span>", 250) + link, true},
        {Repeat("<div><span>", 150) + Repeat("</span></div>", 150) + Repeat("<span>", 250) + link, true},
        {Repeat("<span><div>", 150) + Repeat("</div></span>", 150) + Repeat("<span>", 250) + link, true},
        // A block open above them: the browser ignores the inline end tags,
        // and the link is deeper than it nests.
        {Repeat("<span>", 300) + "<div>" + Repeat("</span>", 300) + Repeat("<span>", 250) + link, false},
        {Repeat("<b>", 300) + "<p>" + Repeat("</b>", 300) + Repeat("<span>", 250) + link, false},
        // A table cell bounds where a block's end tag looks.
        {Repeat("<div>", 300) + "<table><tr><td>" + Repeat("</div>", 300) + Repeat("<span>", 250) + link, false},
        // The end of a list item does not reach past its list.
        {Repeat("<li>", 1) + "<ul>" + Repeat("<div>", 300) + Repeat("</li>", 300) + Repeat("<span>", 250) + link,
         false},
    };
    for (const auto& c : cases) {
        std::vector<InertPageLink> links;
        ASSERT_TRUE(CollectInertPageLinks(c.page, kPage, links)) << c.page.substr(0, 40);
        ASSERT_EQ(links.size(), 1u);
        EXPECT_EQ(links[0].link.url, "http://example.com:80/dir/deep.html");
        EXPECT_EQ(links[0].titleKnown, c.known) << c.page.substr(0, 40);
        if (c.known) {
            EXPECT_EQ(links[0].link.title, "deep link");
        }
    }
}

TEST(InertPage, LinkTitlesAreTheLaidOutTextCutAs64Units)
{
    const struct {
        const char* page;
        bool known;
        const char* title;
    } cases[] = {
        {"<a href=a.html>Up\n  there</a>", true, "Up there"},
        {"<a href=a.html> <b>bold</b>\t<i>it</i> </a>", true, "bold it"},
        {"<a href=a.html>one<a href=b.html>two</a>", true, "one"},
        {"<a href=a.html>caf&#233; &lt;x&gt;</a>", true, "caf\xc3\xa9 <x>"},
        {"<a href=a.html>a<br>b</a>", false, ""},
        {"<a href=a.html>a<div>b</div></a>", false, ""},
        {"<b><a href=a.html>a</b>b</a>", false, ""},
        {"<pre><a href=a.html>a  b</a></pre>", false, ""},
        {"<a href=a.html>a&nbsp;b</a>", false, ""},
        {"<a href=a.html style='display:none'>a</a>", false, ""},
        {"<p hidden><a href=a.html>a</a></p>", false, ""},
        {"<a href=a.html>a</a><style>a {text-transform: uppercase}</style>", false, ""},
        {"<div popover><a href=a.html>a  b</a></div>", false, ""},
        {"<pre><table><tr><td></pre><a href=a.html>a  b</a></table>", false, ""},
        {"<a href=a.html>a\x01b</a>", false, ""},
        {"<a href=a.html>\xe6\x97\xa5\n\xe6\x9c\xac</a>", false, ""},
        {"<a href=a.html><nobr>no</nobr> <mark>break</mark></a>", true, "no break"},
    };
    for (const auto& c : cases) {
        std::vector<InertPageLink> links;
        ASSERT_TRUE(CollectInertPageLinks(c.page, kPage, links)) << c.page;
        ASSERT_FALSE(links.empty()) << c.page;
        EXPECT_EQ(links[0].titleKnown, c.known) << c.page;
        if (c.known) {
            EXPECT_EQ(links[0].link.title, c.title) << c.page;
        }
    }

    // 64 UTF-16 units: the cut comes before the blanks are trimmed.
    std::vector<InertPageLink> links;
    const std::string text(70, 'x');
    ASSERT_TRUE(CollectInertPageLinks("<a href=a.html>" + text + "</a>", kPage, links));
    EXPECT_EQ(links[0].link.title, std::string(64, 'x'));
    ASSERT_TRUE(CollectInertPageLinks("<a href=a.html> " + text + "</a>", kPage, links));
    EXPECT_FALSE(links[0].titleKnown);  // whether the leading blank counts depends on the layout
    // A cut that would split a character: the browser's title cannot be told.
    EXPECT_FALSE(CollectInertPageLinks("<img src=a.png alt='" + std::string(63, 'x') + "\xf0\x9f\x98\x80'>", kPage, links));
}

} // namespace
