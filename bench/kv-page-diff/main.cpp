// kv-page-diff: a differential check of the script-free page shortcut. It
// makes pages (generated from the constructs where a browser's tree building
// and layout are tricky, and mutated from seed pages), analyses each as a
// task that allows scripts does, once with the shortcut, and, when the
// shortcut took the page, once more through the hidden browser, and reports
// every page whose link records (what the link base keeps: URL, post data,
// title, in order) differ.
//
//   kv-page-diff [--pages N] [--first I] [--seed S] [--workers N] [--out DIR] [--base URL]
//                [--show-refused] [SEED...]
//
// Each SEED is a page file or a folder searched for .htm and .html files.
// Page i is made from S and i alone, so a run can be repeated and split:
// --first I starts at page I. Differing pages are written into DIR
// (default: no files) as diff-I.html. The last line is
// "pages=N accepted=N differences=N browser-failures=N". --show-refused
// prints the short pages the shortcut left to the browser (to tune the
// making of pages).
#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/AnalystWin.h"
#include "engine/LinkSink.h"
#include "engine/ScriptPageRunner.h"
#include "engine/qt/AnalystWinHost.h"
#include "engine/qt/BrowserEngine.h"

namespace {

// Collects the links an analysis reports into `links`, in the order they arrive, so that the
// shortcut run and the browser run can be compared entry by entry.
struct RecordingSink final : ILinkSink {
    std::vector<LinkItem> links;
    // Stores a copy of each record, duplicates included, and always returns 1. Removing duplicates
    // is left to Kept.
    int AddLink(LinkItem& link) override
    {
        links.push_back(link);
        return 1;
    }
};

// A hidden browser that must not be asked: it notes that it was.
struct RefusingRunner final : IScriptPageRunner {
    // Set by any call to Run. main reads it after the shortcut analysis: true means the shortcut
    // handed the page on and did not produce the links itself, so the page is counted as refused.
    bool asked = false;
    // Returns a default-constructed result without reading the page, URL or stop flag, so a
    // refused page yields whatever an empty runner result gives.
    ScriptPageResult Run(std::string_view, std::string_view, const std::atomic<int>&) override
    {
        asked = true;
        return {};
    }
};

// What the link base keeps of a page's records: the first record of each URL
// (without its fragment) and post data, in order, with its title.
std::vector<std::string> Kept(const RecordingSink& sink)
{
    // Keyed by (URL without fragment, post data). emplace reports whether the key is new, so only
    // the first record for each key is kept. Later records with the same key are dropped even if
    // their titles differ.
    std::map<std::pair<std::string, std::string>, bool> seen;
    std::vector<std::string> kept;
    for (const LinkItem& link : sink.links) {
        // find returns npos when there is no '#', and substr(0, npos) then keeps the whole URL.
        // Example: "a.html#top" becomes "a.html", so a later "a.html#end" with the same post data
        // counts as a duplicate.
        const std::string url = link.url.substr(0, link.url.find('#'));
        // Example: records ("a.html#x", "", "A") then ("a.html", "", "B") keep only `a.html []
        // "A"`, because both map to the key ("a.html", "").
        if (seen.emplace(std::make_pair(url, link.postData), true).second)
            kept.push_back(url + " [" + link.postData + "] \"" + link.title + "\"");
    }
    return kept;
}

// ---- Page making -------------------------------------------------------

class PageMaker {
public:
    // Holds `seeds` by reference, so the vector must outlive the maker. main builds a fresh maker
    // for each page from a mixed seed, so every draw below depends only on that seed.
    PageMaker(uint64_t seed, const std::vector<std::string>& seeds) : m_rng(seed), m_seeds(seeds) {}

    std::string Page()
    {
        // Draws 0..9. When seeds exist, draws 0–4 (half the cases) mutate a seed page and 5–9
        // generate a new one. In main the seed list always holds the built-in pages, so this split
        // always applies there.
        const int how = Below(10);
        if (!m_seeds.empty() && how < 5)
            return Mutated(m_seeds[Below(static_cast<int>(m_seeds.size()))]);
        // Most generated pages leave out what the shortcut always refuses,
        // so that many of them are read both ways.
        m_tame = Chance(70);
        std::string page;
        if (Chance(30))
            page += Pick({"<!DOCTYPE html>", "<!doctype HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">", "<?xml version='1.0'?>"});
        if (Chance(50))
            page += Pick({"<html>", "<HTML lang=en>", "<html><head>", "<html><head><title>T  i\ttle</title>"}) +
                    std::string(Chance(50) ? Head() : "") + Pick({"</head><body>", "<body>", "", "</head>"});
        // Draws 1..24 constructs, or 1..120 for one page in ten, so a few pages are long enough to
        // exercise bigger trees.
        const int parts = 1 + Below(Chance(10) ? 120 : 24);
        for (int i = 0; i < parts; ++i)
            page += Construct(0);
        if (Chance(40))
            page += Pick({"</body></html>", "</html>", "</body>", "\n"});
        return page;
    }

private:
    // Needs n > 0. The result is the generator output modulo n, giving 0..n-1. Example: Below(3)
    // gives 0, 1 or 2.
    int Below(int n) { return static_cast<int>(m_rng() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    // Returns one of the listed literals, chosen uniformly through Below, so the list must not be
    // empty.
    std::string Pick(std::initializer_list<const char*> items)
    {
        return *(items.begin() + Below(static_cast<int>(items.size())));
    }

    std::string Head()
    {
        std::string h;
        // Adds 0..3 head elements, with repeats allowed. The choices cover charset meta tags,
        // relative and absolute bases, stylesheets that change link text, titles and a noscript
        // link.
        const int n = Below(4);
        for (int i = 0; i < n; ++i)
            h += Pick({"<meta charset=utf-8>", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
                       "<meta name=description content='x'>", "<base href='http://other.example/b/'>",
                       "<base href='sub/'>", "<link rel=icon href='fav.ico?x/y'>",
                       "<link rel=stylesheet href='s.css'>",
                       "<link rel=stylesheet href='data:text/css,a{text-transform:uppercase}'>",
                       "<link rel='alternate stylesheet' href='alt.css' title=alt>",
                       "<link rel=next href=\"next.html?p=2/3\">", "<style>a{letter-spacing:1px}</style>",
                       "<style>a{text-transform:uppercase}</style>", "<title>Head &amp; title</title>",
                       "<noscript><a href='nsh.html?a/b'>x</a></noscript>",
                       "<meta http-equiv=refresh content='0;url=r.html'>", "<meta http-equiv=Default-Style content=alt>"});
        return h;
    }

    // Returns one token of text. It may be plain words, entity references (named, numeric, unknown
    // or missing their semicolon), bare '<' or '&', control bytes or non-ASCII byte sequences.
    std::string Word()
    {
        // In tame mode, 80% of words come from the shorter list. That list has none of the
        // invisible, control or stray-'<' tokens of the full list below.
        if (m_tame && Chance(80))
            return Pick({"alpha", "Beta", "gamma", "lower case", "caf\xc3\xa9", "na\xefve", "x", "A", "1", "--",
                         "a&amp;b", "&lt;tag&gt;", "&copy;", "&#233;", "&#x41;", "& bare", "&amp", "&notit;",
                         "\"quoted\"", "'single'", "\xe6\x97\xa5\xe6\x9c\xac", "\xe2\x80\x94"});
        static const char* words[] = {"alpha", "Beta", "gamma", "lower case", "caf\xc3\xa9", "na\xefve",
                                      "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80", "x", "A", "1", "--",
                                      "a&amp;b", "&lt;tag&gt;", "&copy;", "&nbsp;", "&#233;", "&#x41;", "&#0;",
                                      "& bare", "&amp", "&notit;", "&eacute;", "&unknownref;", "&#128;",
                                      "\xc2\xa0", "\xe2\x80\x8b", "&shy;", "\xc2\xad", "tab\there", "\x01",
                                      "< notatag", "a<b", "1 < 2 > 0", "\"quoted\"", "'single'"};
        return words[Below(static_cast<int>(std::size(words)))];
    }

    // Whitespace between words. It may be empty and can include a lone "\r". Outside tame mode, or
    // in one tame draw in ten, the form-feed entry "\f" becomes possible.
    std::string Space()
    {
        if (m_tame && Chance(90))
            return Pick({" ", " ", "  ", "\t", "\n", "\r\n", " \n ", "    ", "\r", ""});
        return Pick({" ", " ", "  ", "\t", "\n", "\r\n", " \n ", "    ", "\r", "", "\f"});
    }

    std::string Text()
    {
        std::string t;
        // Draws 1..5 words, or 1..30 one time in ten.
        const int n = 1 + Below(Chance(10) ? 30 : 5);
        for (int i = 0; i < n; ++i)
            t += (i ? Space() : std::string(Chance(30) ? Space() : "")) + Word();
        if (Chance(30))
            t += Space();
        return t;
    }

    // Draws from relative, protocol-relative, absolute, non-HTTP, fragment-only, query-only and
    // malformed URLs. Many include "?x/y" parts, so relative resolution and slash handling in
    // queries get exercised.
    std::string Url()
    {
        std::string u = Pick({"a.html", "b.html?q=1/2", "c.php?a=b c&d=e/f", "../up.html?x/y", "/root.html?k=v/w",
                              "//host.example/p.html?a/b", "http://other.example/o.html?z/z", "HTTPS://Up.Example/U?a/B",
                              "ftp://ftp.example/f.txt", "mailto:a@b.example", "#frag", "page.html#frag?x/y",
                              "?only/query", "sp ace.html?a b/c", "q.html?", "q.html?x", "%7e/%zz.html?%41/b",
                              "back\\slash.html?a\\b/c", "caf\xc3\xa9.html?\xc3\xa9/x", "w.html?\xe9/x",
                              "data:image/png;base64,AAAA", "about:blank", "about:x.html?a/b", "x.html?a=&amp;b/c",
                              "x.html?a=1&copy=2/3", "x.html?a=1&not=2/3", "x.html?&#47;", "x.html?a/b#c/d",
                              "  spaced.html?a/b  ", "tab\t.html?a/b", "new\nline.html?a/b", "javascript:void(0)",
                              "jav&#x61;script:go()", "", "x.html?a/b&quot;c"});
        // One URL in twenty gets an extra "?" with 1..5000 'q' characters and a number. Because
        // this always uses '?', a URL that already has a query ends up with a second '?'.
        if (Chance(5))
            u += "?" + std::string(static_cast<size_t>(1 + Below(5000)), 'q') + "/" + std::to_string(Below(1000));
        // Appends "n=<0..39>/<0..4>", using '?' or '&' depending on whether a '?' is present.
        // Example: "a.html" becomes "a.html?n=7/2", and "b.html?q=1/2" becomes
        // "b.html?q=1/2&n=7/2".
        if (Chance(30))
            u += (u.find('?') == std::string::npos ? "?n=" : "&n=") + std::to_string(Below(40)) + "/" + std::to_string(Below(5));
        return u;
    }

    // Chooses how to quote an attribute value. q==0 leaves it bare only if it is non-empty and
    // holds none of the characters that would end or break a bare value. q==1 prefers single
    // quotes. Otherwise it uses double quotes, or single quotes when the value already holds a
    // double quote.
    std::string Quote(const std::string& value)
    {
        const int q = Below(4);
        // Example: "a.html" with q==0 stays bare. "sp ace.html?a b/c" with q==0 has a space, so it
        // falls through to the double-quote case.
        if (q == 0 && value.find_first_of(" \t\n>'\"=`<") == std::string::npos && !value.empty())
            return value;
        if (q == 1 && value.find('\'') == std::string::npos)
            return "'" + value + "'";
        if (value.find('"') == std::string::npos)
            return "\"" + value + "\"";
        // Reached only when the value contains '"'. It is wrapped in single quotes even if it also
        // contains one.
        return "'" + value + "'";
    }

    std::string Case(std::string name)
    {
        // c==0 upper-cases the whole name and c==1 only its first letter. Draws 2–5 leave it
        // unchanged, so 4 in 6 names stay lower case. Example: "href" becomes "HREF", "Href" or
        // "href".
        const int c = Below(6);
        for (size_t i = 0; i < name.size(); ++i)
            if (c == 0 || (c == 1 && i == 0))
                name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
        return name;
    }

    std::string Attributes()
    {
        std::string a;
        // Adds 0..2 attributes, which may repeat. Some are valid, one is a lone "/" and some hide
        // or restyle the element.
        const int n = Below(3);
        for (int i = 0; i < n; ++i) {
            // In tame mode, 70% of attributes come from the list without style, hidden, popover,
            // contenteditable, onclick and a second href.
            if (m_tame && Chance(70)) {
                a += Pick({" title=t", " class=c", " id=i", " target=_blank", " name=n", " dir=rtl", " lang=ja",
                           " align=center", " data-x='a>b'", " title=\"a'b\"", "/", " ALT=upper", " nowrap"});
                continue;
            }
            a += Pick({" title=t", " class=c", " id=i", " target=_blank", " name=n", " style='display:none'",
                       " style=\"text-transform:uppercase\"", " hidden", " popover", " contenteditable",
                       " dir=rtl", " lang=ja", " onclick='go()'", " href=dup.html?d/d", " align=center", " nowrap",
                       " data-x='a>b'", " title=\"a'b\"", "/", " ALT=upper"});
        }
        return a;
    }

    // Builds an anchor with a generated href. It sometimes uses "/" instead of a space after the
    // tag name and spaces around '=', and holds 0..3 children, each either text (60%) or an inline
    // element one level deeper.
    std::string Link(int depth)
    {
        std::string a = "<" + Case("a") + (Chance(10) ? "/" : " ") + Case("href") + (Chance(10) ? " = " : "=") +
                        Quote(Url()) + Attributes() + ">";
        const int n = Below(4);
        for (int i = 0; i < n; ++i)
            a += Chance(60) ? Text() : Inline(depth + 1);
        // Leaves the anchor unclosed in 5% of tame pages and 15% of others, so the tree builder
        // has to close or reopen it.
        if (Chance(m_tame ? 95 : 85))
            a += "</" + Case("a") + Pick({">", " >", ">", ">"});
        return a;
    }

    std::string Inline(int depth)
    {
        // Depth 5 and beyond returns plain text, which bounds the recursion through Inline, Link
        // and Construct.
        if (depth > 4)
            return Text();
        // The tame list leaves out q, label, bdo and the ruby elements, which the wild list
        // includes. The wild list lacks sub and some of the tame-only phrasing tags.
        const std::string tag = m_tame ? Pick({"b", "i", "em", "strong", "span", "font", "small", "nobr", "code",
                                               "u", "s", "sup", "sub", "abbr", "mark", "tt", "big", "ins", "del",
                                               "var", "kbd", "cite", "dfn", "acronym", "strike", "samp"})
                                       : Pick({"b", "i", "em", "strong", "span", "font", "small", "nobr", "code", "u",
                                               "s", "sup", "abbr", "mark", "q", "label", "bdo", "ruby", "rp", "rt",
                                               "tt", "big", "ins", "del"});
        std::string s = "<" + Case(tag) + Attributes() + ">";
        const int n = Below(3);
        for (int i = 0; i < n; ++i)
            s += Chance(50) ? Text() : m_tame && Chance(80) ? Inline(depth + 1) : Construct(depth + 1);
        // One close tag in four is left out, so formatting elements stay open across later
        // content.
        if (Chance(75))
            s += "</" + Case(tag) + ">";
        return s;
    }

    std::string Construct(int depth)
    {
        // Beyond depth 5 only text is produced, so nested tables, blocks and links stop growing.
        if (depth > 5)
            return Text();
        // Draws 0..23. 0–2 are links and 23 is whitespace (the default case). Each other value is
        // one markup pattern.
        int what = Below(24);
        // Tame mode always rerolls case 13 (special containers such as svg, select, template, form
        // and frameset), and rerolls case 10 (raw-text elements) half the time. Both reroll into
        // 0..2, which always gives a link.
        if (m_tame && (what == 13 || (what == 10 && Chance(50))))
            what = Below(3);
        switch (what) {
        case 0:
        case 1:
        case 2:
            return Link(depth);
        case 3:
            return Text();
        case 4:
            return Inline(depth);
        case 5:
            return "<" + Case("img") + " src=" + Quote(Url()) +
                   (Chance(60) ? " alt=" + Quote(Chance(50) ? Text() : Word()) : "") +
                   (Chance(20) ? " srcset='s1.png?a/b 1x, s2.png?c/d 2x'" : "") + Attributes() +
                   Pick({">", "/>", " />"});
        // Mixes table-section tags at random, including stray end tags and a caption, with content
        // between them, to exercise the table-building rules.
        case 6: {
            std::string t = "<" + Case("table") + ">";
            const int n = 1 + Below(5);
            for (int i = 0; i < n; ++i)
                t += Pick({"<tr>", "<td>", "<th>", "</td>", "</tr>", "<tbody>", "</tbody>", "<thead>",
                           "<caption>", "</caption>", "<colgroup><col>", "\n  ", "<td nowrap>", "</th>",
                           "</tfoot>", "<tfoot>", "</thead>"}) +
                     (Chance(50) ? Construct(depth + 1) : "");
            if (Chance(70))
                t += "</" + Case("table") + ">";
            return t;
        }
        // Puts 0..3 constructs inside a block-level element and leaves it unclosed 40% of the
        // time. Among the choices, hr is a void element, and pre and listing treat a leading
        // newline specially.
        case 7: {
            const std::string tag = Pick({"p", "div", "li", "ul", "ol", "h1", "h3", "center", "blockquote",
                                          "pre", "listing", "dl", "dt", "dd", "section", "address", "hr",
                                          "header", "figure", "menu"});
            std::string s = "<" + Case(tag) + Attributes() + ">";
            const int n = Below(4);
            for (int i = 0; i < n; ++i)
                s += Construct(depth + 1);
            if (Chance(60))
                s += "</" + Case(tag) + ">";
            return s;
        }
        // Stray end tags and out-of-place html, body or head tags that the tree builder must
        // ignore or merge.
        case 8:
            return Pick({"<br>", "</br>", "<BR/>", "</p>", "<wbr>", "</b>", "</i>", "</a>", "</div>",
                         "</table>", "</td>", "</pre>", "</span>", "</html>", "</body>", "<body bgcolor=white>",
                         "<html lang=x>", "<head>", "</head>"});
        case 9:
            // Comment, CDATA, doctype and processing-instruction forms, including ones that are
            // not closed or end unusually. Some hide links that must not be recorded.
            return Pick({"<!-- <a href='hidden.html?a/b'>c</a> -->", "<!---->", "<!-->", "<!--->",
                         "<!-- a -- b -->", "<!-- x --!>", "<!-- y --->", "<!---x-->", "<![CDATA[ <a href='cd.html?a/b'>cd</a> ]]>",
                         "<!DOCTYPE html>", "<?php echo 1 ?>", "<!-- never closed", "</ x>", "</>", "<!x>"});
        // A link inside an element whose content may be raw text, such as title, textarea, script
        // or plaintext. The end tag is chosen independently and may not match or may be missing.
        case 10:
            return "<" + Case(Pick({"title", "textarea", "noscript", "noembed", "noframes", "xmp", "style",
                                    "plaintext", "iframe", "script"})) +
                   ">" + Link(depth + 1) + Pick({"</title>", "</textarea>", "</noscript>", "</noembed>",
                                                 "</noframes>", "</xmp>", "</style>", "</iframe>", "</script>", ""});
        // An area link inside a map, sometimes followed by an ordinary link before the map closes.
        case 11:
            return "<map name=m>" + std::string("<area href=") + Quote(Url()) + (Chance(50) ? " alt=map" : "") +
                   ">" + (Chance(50) ? Link(depth + 1) : "") + "</map>";
        case 12:
            return "<link rel=" + Quote(Pick({"icon", "next", "prev", "stylesheet", "STYLESHEET", "alternate stylesheet",
                                              "preload", "canonical"})) +
                   " href=" + Quote(Pick({"l.css?a/b", "data:text/css,a{text-transform:uppercase}",
                                           "data:text/css,a{display:none}", "n.html?a/b"})) +
                   ">";
        case 13:
            return Pick({"<button><p>in button<a href='btn.html?a/b'>b</a></button>",
                         "<select name=s><option>a<a href='sel.html?a/b'>s</a></select>",
                         "<template><a href='tpl.html?a/b'>t</a></template>", "<base href='http://base.example/'>",
                         "<picture><source srcset='ps.png?a/b'><img src='pi.png?c/d' alt='pic ture'></picture>",
                         "<ruby>kan<rp>(</rp><rt><a href='rt.html?a/b'>k  a</a></rt><rp>)</rp></ruby>",
                         "<rp><a href='rp.html?a/b'>a    b</a></rp>", "<details><a href='det.html?a/b'>d  d</a></details>",
                         "<svg><a href='svg.html?a/b'>s</a></svg>", "<math><mi>x</mi></math>",
                         "<video><a href='v.html?a/b'>v  v</a></video>", "<canvas><a href='cv.html?a/b'>c  c</a></canvas>",
                         "<form action=f.php><input name=q></form>", "<object data=o.swf></object>",
                         "<frameset><frame src=f.html></frameset>", "<marquee><a href='mq.html?a/b'>m</a></marquee>"});
        // A link inside a table cell, then a construct after the row but still inside the table,
        // so it is not in a cell.
        case 14:
            return "<table><tr><td>" + Link(depth + 1) + "</td></tr>" + Construct(depth + 1) + "</table>";
        // Formatting tags and anchors opened and closed out of order, around block tags, to
        // exercise reopening and adoption of misnested formatting.
        case 15:
            return "<" + Case(Pick({"b", "i", "a href=f1.html?a/b", "font"})) + ">" + Text() + "<" +
                   Case(Pick({"p", "div", "i", "b", "a href=f2.html?c/d"})) + ">" + Text() + "</" +
                   Case(Pick({"b", "i", "a", "font"})) + ">" + Text() + "</" + Case(Pick({"p", "div", "i", "b", "a"})) +
                   ">" + Text();
        // A block or void element inside an anchor, followed by more text before the anchor's end
        // tag.
        case 16:
            return "<a href=" + Quote(Url()) + ">" + Text() + "<" + Pick({"br", "div", "p", "img src=i.png alt=ii", "h2",
                                                                           "table", "ul", "li", "center"}) +
                   ">" + Text() + "</a>";
        // Link text starting with 50..89 'x' characters and then one word, for long-title
        // handling.
        case 17:
            return "<a href=" + Quote(Url()) + ">" + std::string(static_cast<size_t>(50 + Below(40)), 'x') +
                   Space() + Word() + "</a>";
        // The href value is written unquoted, even when the URL has spaces or is empty. The title
        // is the first three bytes of a Text(), which can cut a multi-byte character.
        case 18:
            return "<" + Case("a") + " href" + Pick({"=", " =", "= ", "="}) + Url() + " title=" + Text().substr(0, 3) +
                   ">" + Text() + "</a>";
        // Fixed patterns of nested anchors, anchors misnested with b, a name-only anchor, an empty
        // anchor and a whitespace-only anchor.
        case 19:
            return Pick({"<p>", "<div>", ""}) + Text() + Pick({"<a href='n1.html?a/b'>one<a href='n2.html?c/d'>two</a>",
                                                               "<a href='u1.html?a/b'><b>bo</a>ld</b>",
                                                               "<b><a href='u2.html?a/b'>x</b>y</a>",
                                                               "<a name=anchor>no href</a>",
                                                               "<a href='e.html?a/b'></a>",
                                                               "<a href='w.html?a/b'> \n </a>"});
        // A link inside pre, which may be unclosed and may be followed by a table or div.
        case 20:
            return "<pre>" + Link(depth + 1) + Pick({"</pre>", ""}) + Pick({"<table><td></pre>", "", "<div></div>"});
        case 21:
            return "<div style='text-transform:uppercase'>" + Link(depth + 1) + "</div>";
        // An img whose src is missing, empty or "#", followed by an area and a link element with
        // generated URLs outside any map.
        case 22:
            return "<" + Case("img") + Pick({" src", " SRC", " src=''", " src=# alt=hash"}) + ">" +
                   "<area href=" + Quote(Url()) + "><link href=" + Quote(Url()) + ">";
        default:
            return Space();
        }
    }

    // A seed page with some of its markup changed.
    std::string Mutated(std::string page)
    {
        // Pages over 200000 bytes are cut at the last '<' at or before byte 200000, so the cut
        // falls at a tag start. If there is no such '<', the page is cut at exactly 200000.
        if (page.size() > 200000)
            page.resize(page.rfind('<', 200000) == std::string::npos ? 200000 : page.rfind('<', 200000));
        // Mostly without what the shortcut always refuses, so that what
        // remains is read by both.
        if (Chance(80))
            page = Sanitized(page);
        // Applies 0..5 edits, each at a '<' or at the end of the page. The loop stops early if an
        // erase empties the page.
        const int n = Below(6);
        for (int i = 0; i < n && !page.empty(); ++i) {
            // Each edit works at a tag boundary, so inserted or copied markup is not spliced into
            // the middle of a tag.
            const size_t at = TagBoundary(page);
            switch (Below(6)) {
            case 0:
            case 1:
                page.insert(at, Construct(0));
                break;
            case 2: {
                // Erases up to 399 bytes from the boundary, limited to what is left.
                const size_t len = std::min(page.size() - at, static_cast<size_t>(Below(400)));
                page.erase(at, len);
                break;
            }
            case 3: {
                // Copies up to 1999 bytes from one boundary and inserts the copy at a second
                // boundary drawn after the copy is taken.
                const size_t len = std::min(page.size() - at, static_cast<size_t>(Below(2000)));
                const std::string piece = page.substr(at, len);
                page.insert(TagBoundary(page), piece);
                break;
            }
            case 4:
                // Flips the case of up to 200 bytes from the boundary, each byte at random. When
                // the boundary is the end of the page, nothing changes.
                for (size_t j = at; j < std::min(page.size(), at + 200); ++j)
                    page[j] = static_cast<char>(Chance(50) ? std::toupper(static_cast<unsigned char>(page[j]))
                                                            : std::tolower(static_cast<unsigned char>(page[j])));
                break;
            // Inserts one stray open tag, end tag, comment delimiter, bare '&' or text token.
            default:
                page.insert(at, Pick({"<table>", "</table>", "<tr>", "<td>", "<b>", "</b>", "<p>", "<a href=m.html?a/b>",
                                      "</a>", "<pre>", "x", "<!--", "-->", "<br>", "<rp>", "&", "\n\n"}));
                break;
            }
        }
        return page;
    }

    // Returns the index of a '<' or the page size. Example: in "ab<c>", a draw of 1 gives 2, and a
    // draw of 3 finds no '<' and gives 5.
    size_t TagBoundary(const std::string& page)
    {
        size_t at = static_cast<size_t>(m_rng() % (page.size() + 1));
        const size_t lt = page.find('<', at);
        return lt == std::string::npos ? page.size() : lt;
    }

    // Removes script, svg, select, math, iframe, object and template elements together with their
    // content. It also drops the tags (but not the content) for style links, forms, inputs,
    // buttons, labels and any tag whose text contains " on". All other text and tags are copied
    // unchanged.
    static std::string Sanitized(const std::string& page)
    {
        std::string out;
        out.reserve(page.size());
        size_t p = 0;
        auto lower = [](std::string s) {
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        // Matching uses a lower-case copy of the same length, so positions found in `low` index
        // `page` directly and "<SVG" matches like "<svg".
        const std::string low = lower(page);
        while (p < page.size()) {
            const size_t lt = page.find('<', p);
            if (lt == std::string::npos) {
                out.append(page, p, std::string::npos);
                break;
            }
            out.append(page, p, lt - p);
            const size_t gt = page.find('>', lt);
            // A '<' with no later '>' is copied through with the rest of the page.
            if (gt == std::string::npos) {
                out.append(page, lt, std::string::npos);
                break;
            }
            // The tag text runs from '<' to the first '>', so a '>' inside a quoted attribute ends
            // it early.
            const std::string tag = low.substr(lt, gt - lt + 1);
            bool block = false;
            for (const char* name : {"script", "svg", "select", "math", "iframe", "object", "template"}) {
                const std::string open = std::string("<") + name;
                // The name must be followed by a non-alphanumeric character. Example: "<svg>" and
                // "<svg width=1>" are removed, but "<selection>" is not taken for select.
                if (tag.rfind(open, 0) == 0 && (tag.size() == open.size() || !std::isalnum(static_cast<unsigned char>(tag[open.size()])))) {
                    // Skips past the '>' of the first matching "</name" after this tag. Without
                    // such a close, the whole rest of the page is dropped.
                    const size_t end = low.find("</" + std::string(name), gt);
                    const size_t close = end == std::string::npos ? std::string::npos : low.find('>', end);
                    p = close == std::string::npos ? page.size() : close + 1;
                    block = true;
                    break;
                }
            }
            if (block)
                continue;
            // Only these tags are removed. Text between them stays. " on" matches event attributes
            // such as " onclick=", and also any other tag text containing those three characters.
            if ((tag.rfind("<link", 0) == 0 && tag.find("style") != std::string::npos) ||
                tag.rfind("<form", 0) == 0 || tag.rfind("</form", 0) == 0 || tag.rfind("<input", 0) == 0 ||
                tag.rfind("<button", 0) == 0 || tag.rfind("</button", 0) == 0 || tag.rfind("<label", 0) == 0 ||
                tag.rfind("</label", 0) == 0 || tag.find(" on") != std::string::npos) {
                p = gt + 1;
                continue;
            }
            out.append(page, lt, gt - lt + 1);
            p = gt + 1;
        }
        return out;
    }

    // Seeded once per maker, so the sequence of draws, and therefore the page, depends only on the
    // seed.
    std::mt19937_64 m_rng;
    const std::vector<std::string>& m_seeds;
    // Set by Page only for generated pages. main uses each maker for one page, so a mutated page
    // is made with this still false.
    bool m_tame = false;
};

// Pages of the test table and the pages that once differed: seeds always.
const char* const kBuiltInSeeds[] = {
    "<table><tr><td><a href='1.html?a/b'>1</a></td></tr><a href='2.html?c/d'>2</a></table>",
    "<rp><a href='rp.html?a/b'>a    b</a></rp>",
    "<link rel=stylesheet href='data:text/css,a{text-transform:uppercase}'><a href='lc.html?a/b'>lower case</a>",
    "<html><head><title>Page title</title><base href='http://other.org/'><link rel=icon href='figures/i.ico'>"
    "<link rel=next href='next.html?a=b/c'></head><body><a href='a.html'>Alpha  beta\r\n gamma</a>"
    "<img src='p.png' alt='A picture'><img src='q.png'><map name=m><area href='m.html' alt='map'></map></body></html>",
    "<a href='x.php?a=1&amp;b=2/3'>x &amp; y</a><a href='y.php?q=a b&copy=3/4'>y <b>bold</b></a>"
    "<img src='&#112;.png?s=1/2' alt='caf&#233;'>",
    "<A HREF=up.html?a/b TITLE=x>Up</A><a/href=\"slash.html?a/b\">s</a><a href = 'sp.html?c/d' >sp</a>"
    "<a href='dup.html?e/f' href='other.html'>d</a><a href=1.html?g/h>one<a href=2.html?i/j>two</a>",
    "<a href='a.html?a/b'>a</a><a href='b.html?c/d",
};

// A link nested past the browser's depth: 300 spans, a block, 300 span end
// tags (ignored under the block), 250 spans more.
std::string DeepNestingSeed()
{
    // Repeats `part` n times. n ≤ 0 gives an empty string.
    const auto times = [](int n, const std::string& part) {
        std::string out;
        while (n-- > 0)
            out += part;
        return out;
    };
    return times(300, "<span>") + "<div>" + times(300, "</span>") + times(250, "<span>") +
           "<a href=\"deep&#46;html\"><b>deep link</b></a>";
}

// Returns the built-in seeds, then the deep-nesting seed, then the file seeds in argument order.
// Because page i picks a seed by index, the same arguments give the same pages.
std::vector<std::string> LoadSeeds(const std::vector<std::string>& places)
{
    std::vector<std::string> seeds(std::begin(kBuiltInSeeds), std::end(kBuiltInSeeds));
    seeds.push_back(DeepNestingSeed());
    // Reads the whole file in binary. A file that cannot be opened or is empty adds nothing.
    const auto load = [&](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!text.str().empty())
            seeds.push_back(text.str());
    };
    for (const std::string& place : places) {
        std::error_code ec;
        // Errors go to `ec` rather than throwing. A place that cannot be checked counts as not a
        // folder and is tried as a file.
        if (std::filesystem::is_directory(place, ec)) {
            std::vector<std::filesystem::path> files;
            // Walks the folder recursively. increment(ec) keeps unreadable entries from throwing,
            // and a failed iterator construction yields the end iterator.
            for (auto it = std::filesystem::recursive_directory_iterator(place, ec);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                const std::string ext = it->path().extension().string();
                if (it->is_regular_file(ec) && (ext == ".html" || ext == ".htm"))
                    files.push_back(it->path());
            }
            // Sorting makes the seed order independent of directory listing order, which keeps
            // page numbers stable across runs.
            std::sort(files.begin(), files.end());
            for (const auto& f : files)
                load(f);
        } else {
            load(place);
        }
    }
    return seeds;
}

// Prints usage to stderr and returns exit status 2, which main returns directly.
int Usage()
{
    std::fprintf(stderr, "usage: kv-page-diff [--pages N] [--first I] [--seed S] [--workers N] [--out DIR] "
                         "[--base URL] [SEED...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long long pages = 1000;
    long long first = 0;
    uint64_t seed = 1;
    int workers = 4;
    std::string out;
    std::string base = "http://example.com/dir/";
    std::vector<std::string> places;
    bool showRefused = false;
    // An option that needs a value but is last on the line fails its `more` test and reaches the
    // '-' branch, which prints usage.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--pages" && more)
            pages = std::stoll(argv[++i]);
        else if (arg == "--first" && more)
            first = std::stoll(argv[++i]);
        else if (arg == "--seed" && more)
            seed = std::stoull(argv[++i]);
        else if (arg == "--workers" && more)
            workers = std::max(1, std::stoi(argv[++i]));
        else if (arg == "--out" && more)
            out = argv[++i];
        else if (arg == "--show-refused")
            showRefused = true;
        else if (arg == "--base" && more)
            base = argv[++i];
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            places.push_back(arg);
    }
    // Seeds are loaded before any worker starts. The vector lives until main returns, which
    // outlives every PageMaker that references it.
    const std::vector<std::string> seeds = LoadSeeds(places);
    if (!out.empty())
        std::filesystem::create_directories(out);

    // Runs on the offscreen platform plugin unless the caller chose a platform, so no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Called before the QApplication is built.
    kv::PrepareBrowserEngine();
    // Static because QApplication keeps the argc reference and argv for its lifetime. The tool's
    // own options are not passed to Qt.
    static int qtArgc = 1;
    static char qtName[] = "kv-page-diff";
    static char* qtArgv[] = {qtName, nullptr};
    QApplication app(qtArgc, qtArgv);
    CHiddenPagePool hiddenPages;
    // One host shared by all workers as the browser-side script parser. It is built on the main
    // thread, which runs the event loop below.
    CAnalystWinHost host(hiddenPages);

    // Hands out page indexes. Each worker takes the next one until first + pages. Example: --first
    // 10 --pages 5 makes pages 10 to 14, whatever the worker count.
    std::atomic<long long> next{first};
    std::atomic<long long> tried{0}, accepted{0}, differences{0}, failures{0};
    // The longest single shortcut analysis in microseconds, kept as an atomic maximum across
    // workers.
    std::atomic<long long> slowestShortcutUs{0};
    std::mutex printing;
    const auto started = std::chrono::steady_clock::now();

    const auto work = [&] {
        for (;;) {
            const long long i = next.fetch_add(1);
            if (i >= first + pages)
                return;
            // Mixes the run seed and the page index, so page i is the same no matter which worker
            // makes it or how the run is split with --first.
            PageMaker maker(seed * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(i), seeds);
            const std::string page = maker.Page();
            const std::string url = base + "p" + std::to_string(i) + ".html";

            RecordingSink viaShortcut;
            RefusingRunner refusing;
            // First run: the shortcut is left enabled, the refusing runner stands in for the
            // browser, and the downloader is null, so any script path is only noted.
            CAnalystWin shortcut;
            shortcut.SetLinkSink(&viaShortcut);
            shortcut.BindScriptParser(&refusing);
            shortcut.SetInternet(static_cast<IScriptDownloader*>(nullptr));
            const auto t0 = std::chrono::steady_clock::now();
            shortcut.Analyse(page, url, "", 1, 0, 1);
            const long long us =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
            // Atomic max. On failure compare_exchange_weak reloads `seen`, and the loop ends once
            // `us` is not larger or the store succeeds.
            long long seen = slowestShortcutUs.load();
            while (us > seen && !slowestShortcutUs.compare_exchange_weak(seen, us)) {
            }
            ++tried;
            // The shortcut asked for the browser, so there is nothing to compare. Refused pages
            // are printed only if requested and under 1500 bytes.
            if (refusing.asked) {
                if (showRefused && page.size() < 1500) {
                    std::lock_guard<std::mutex> lock(printing);
                    std::printf("refused page %lld: %s\n", i, page.c_str());
                }
                continue;
            }
            ++accepted;

            RecordingSink viaBrowser;
            // Second run on the same page and URL, with the shortcut turned off so the analysis
            // goes through the shared host.
            CAnalystWin browser;
            browser.SetLinkSink(&viaBrowser);
            browser.BindScriptParser(&host);
            browser.SetInternet(static_cast<IScriptDownloader*>(nullptr));
            browser.SetInertPageShortcut(false);
            // A result other than 1 counts as a browser failure. The page is then not compared,
            // and failures do not change the exit status.
            if (browser.Analyse(page, url, "", 1, 0, 1) != 1) {
                ++failures;
                continue;
            }
            // Both runs are compared after the same duplicate removal, so differences only in
            // dropped duplicates or fragments are not reported.
            const std::vector<std::string> a = Kept(viaShortcut);
            const std::vector<std::string> b = Kept(viaBrowser);
            if (a == b)
                continue;
            ++differences;
            // Holding the lock for the whole report keeps lines from different workers from
            // interleaving.
            std::lock_guard<std::mutex> lock(printing);
            std::printf("difference in page %lld (%zu bytes)\n", i, page.size());
            if (page.size() < 2000)
                std::printf("  page: %s\n", page.c_str());
            // Prints the shortcut row, then the browser row, padding the shorter list with "-".
            // Rows that differ are marked "!" and ">".
            for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
                const std::string x = k < a.size() ? a[k] : "-";
                const std::string y = k < b.size() ? b[k] : "-";
                std::printf("  %s %s\n  %*s %s\n", x == y ? " " : "!", x.c_str(), 1, x == y ? " " : ">", y.c_str());
            }
            std::fflush(stdout);
            // The page is saved as diff-<index>.html in the folder created before the workers
            // started.
            if (!out.empty()) {
                std::ofstream file(out + "/diff-" + std::to_string(i) + ".html", std::ios::binary);
                file << page;
            }
        }
    };
    // Workers run the analyses off the main thread. The main thread only runs the Qt event loop.
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back(work);
    // Waits for every worker, then queues quit onto the application's event loop. This ends exec()
    // only after all analyses are done.
    std::thread watcher([&] {
        for (std::thread& t : threads)
            t.join();
        QMetaObject::invokeMethod(&app, [] { QApplication::quit(); }, Qt::QueuedConnection);
    });
    // Prints progress counts to stderr every 30 seconds while the event loop runs.
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::fprintf(stderr, "%.0f s: tried=%lld accepted=%lld differences=%lld\n", s, tried.load(),
                     accepted.load(), differences.load());
    });
    progress.start(30000);
    app.exec();
    // exec() returns only after the watcher has queued quit, so this join finishes at once and the
    // counters are final.
    watcher.join();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("slowest shortcut analysis %.1f ms; %.0f s in all\n", slowestShortcutUs.load() / 1000.0, s);
    std::printf("pages=%lld accepted=%lld differences=%lld browser-failures=%lld\n", tried.load(), accepted.load(),
                differences.load(), failures.load());
    // Exit status is 1 if any page differed and 0 otherwise. A usage error returns 2 earlier.
    return differences.load() == 0 ? 0 : 1;
}
