#include "engine/InertPage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "engine/BrowserLinks.h"
#include "engine/InertPageText.h"
#include "platform/text/Text.h"

namespace {

// What the browser's parser treats as white space between attributes.
bool IsHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The elements this reading knows. Any other element sends the page to the
// browser: it may run, fire, submit or navigate (script, form, input, button,
// select, object, iframe...), be built in another way than plain markup
// (foreign content, templates, frames, plaintext), or not be laid out as
// text (ruby annotations, media, canvas, meters, details, dialogs), so that
// the document or a link's text would differ from what is read here.
enum class ElementKind {
    Unknown,
    Inline,     // may stand inside a link without changing its text's layout
    Flow,       // laid out as plain text or blocks
    RawText,    // its content is text up to its end tag, not markup
    Table,      // table structure: tbody, thead, tfoot, tr, col, colgroup
    Cell,       // td, th, caption: their content is flow again
};

ElementKind KindOf(std::string_view tag)
{
    if (IsOneOf(tag, {"b", "i", "em", "strong", "code", "tt", "span", "var", "samp", "kbd", "cite", "dfn", "abbr",
                      "acronym", "small", "big", "sub", "sup", "u", "s", "strike", "font", "img", "wbr", "nobr",
                      "ins", "del", "mark"}))
        return ElementKind::Inline;
    if (IsOneOf(tag, {"html", "head", "body", "a", "div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol",
                      "li", "dl", "dt", "dd", "blockquote", "center", "hr", "br", "address", "section",
                      "article", "aside", "nav", "header", "footer", "main", "figure", "figcaption", "hgroup",
                      "menu", "dir", "pre", "listing", "map", "area", "base", "meta", "link", "table"}))
        return ElementKind::Flow;
    if (IsOneOf(tag, {"style", "noembed", "noframes", "noscript", "title", "textarea"}))
        return ElementKind::RawText;
    if (IsOneOf(tag, {"tbody", "thead", "tfoot", "tr", "col", "colgroup"}))
        return ElementKind::Table;
    if (IsOneOf(tag, {"td", "th", "caption"}))
        return ElementKind::Cell;
    return ElementKind::Unknown;
}

// Elements that may stand inside a link without changing how its text is
// laid out as one line (the default style sheet gives them no block, no
// generated text and no white-space rule).
bool KeepsLinkTextInline(std::string_view tag)
{
    return KindOf(tag) == ElementKind::Inline;
}

// The work a reading may do: a fixed number of passes over the page. Past
// it, or once the run stops, the page is left to the browser.
class WorkBudget {
public:
    WorkBudget(size_t pageLength, const std::atomic<int>* stop)
        : m_left(kPassesPerPage * pageLength + kFixedWork), m_stop(stop)
    {
    }

    // Counts `units` (bytes looked at); false when the budget is spent or
    // the run stops.
    bool Spend(size_t units)
    {
        if (units >= m_left)
            return false;
        m_left -= units;
        m_sinceCheck += units;
        if (m_sinceCheck >= kCheckEvery) {
            m_sinceCheck = 0;
            if (m_stop != nullptr && m_stop->load(std::memory_order_relaxed) != 0)
                return false;
        }
        return true;
    }

    bool Stopped() const { return m_stop != nullptr && m_stop->load(std::memory_order_relaxed) != 0; }

private:
    static constexpr size_t kPassesPerPage = 8;
    static constexpr size_t kFixedWork = 1 << 20;
    static constexpr size_t kCheckEvery = 1 << 16;
    size_t m_left;
    size_t m_sinceCheck = 0;
    const std::atomic<int>* m_stop;
};

struct Attribute {
    std::string name;
    std::string_view value;  // raw, references not decoded
};

// What the browser's URL reader makes of a value once it has dropped the
// white space and control characters it ignores: whether it names a script
// ("script:" in any case, as in javascript: or vbscript:).
bool IsScriptAddress(std::string_view value)
{
    // No start of "script:" is also an end of it: one pass over the value.
    static constexpr std::string_view kScheme = "script:";
    size_t matched = 0;
    for (const char c : value) {
        if (static_cast<uint8_t>(c) <= 0x20)
            continue;
        const char lower = kv::ToLowerAscii(c);
        matched = lower == kScheme[matched] ? matched + 1 : lower == kScheme[0] ? 1 : 0;
        if (matched == kScheme.size())
            return true;
    }
    return false;
}

// The attributes this reading looks at by name; others are only checked
// for what would make the browser run something.
bool IsKeptAttribute(std::string_view name)
{
    return IsOneOf(name, {"href", "src", "alt", "rel", "http-equiv", "style", "hidden", "popover",
                          "contenteditable"});
}

struct Tag {
    std::string name;
    bool end = false;
    std::vector<Attribute> attributes;  // the kept ones, the first of each name
    bool runsSomething = false;  // an event handler, a script address, a reference not known
    size_t next = 0;  // just past the tag's ">"

    const Attribute* Find(std::string_view attr) const
    {
        for (const Attribute& a : attributes)
            if (a.name == attr)
                return &a;
        return nullptr;
    }
};

// Reads a tag whose name starts at p, as the browser's tokenizer does (names
// lower-cased, a repeated attribute ignored). False when the text ends inside
// the tag, which the browser then drops. `decoded` is scratch space for the
// attribute values.
bool ReadTag(std::string_view text, size_t p, bool end, Tag& tag, std::string& decoded)
{
    tag.name.clear();
    tag.attributes.clear();
    tag.end = end;
    tag.runsSomething = false;
    const size_t n = text.size();
    while (p < n && !IsHtmlSpace(text[p]) && text[p] != '/' && text[p] != '>')
        tag.name.push_back(kv::ToLowerAscii(text[p++]));
    std::string name;
    for (;;) {
        while (p < n && (IsHtmlSpace(text[p]) || text[p] == '/'))
            ++p;
        if (p >= n)
            return false;
        if (text[p] == '>') {
            tag.next = p + 1;
            return true;
        }
        name.assign(1, kv::ToLowerAscii(text[p++]));
        while (p < n && !IsHtmlSpace(text[p]) && text[p] != '/' && text[p] != '>' && text[p] != '=')
            name.push_back(kv::ToLowerAscii(text[p++]));
        while (p < n && IsHtmlSpace(text[p]))
            ++p;
        std::string_view value;
        if (p < n && text[p] == '=') {
            ++p;
            while (p < n && IsHtmlSpace(text[p]))
                ++p;
            if (p >= n)
                return false;
            if (text[p] == '"' || text[p] == '\'') {
                const size_t close = text.find(text[p], p + 1);
                if (close == std::string_view::npos)
                    return false;
                value = text.substr(p + 1, close - p - 1);
                p = close + 1;
            } else if (text[p] != '>') {
                const size_t start = p;
                while (p < n && !IsHtmlSpace(text[p]) && text[p] != '>')
                    ++p;
                value = text.substr(start, p - start);
            }
        }
        if (tag.runsSomething)
            continue;
        if (name.size() >= 2 && name[0] == 'o' && name[1] == 'n')
            tag.runsSomething = true;  // an event handler
        else if (!DecodeInertPageReferences(value, true, decoded) || IsScriptAddress(decoded))
            tag.runsSomething = true;
        else if (IsKeptAttribute(name) && tag.Find(name) == nullptr)
            tag.attributes.push_back(Attribute{name, value});
    }
}

// The http-equiv values that change nothing in a document written into a
// page: anything else (a refresh, a default style sheet, a link header...)
// is left to the browser.
bool IsHarmlessHttpEquiv(std::string_view value)
{
    const std::string name = kv::ToLowerAscii(kv::TrimBlanks(value));
    return IsOneOf(name, {"content-type", "content-language", "x-ua-compatible", "expires", "pragma",
                          "cache-control", "imagetoolbar", "content-style-type", "content-script-type"});
}

bool AttributeRefusesPage(const Tag& tag)
{
    if (tag.runsSomething)
        return true;
    std::string value;
    if (tag.name == "meta") {
        const Attribute* equiv = tag.Find("http-equiv");
        return equiv != nullptr && (!DecodeInertPageReferences(equiv->value, true, value) || !IsHarmlessHttpEquiv(value));
    }
    if (tag.name == "link") {
        // A style sheet (of any kind of rel naming one, and a data: one
        // too) may restyle or hide any text of the page.
        const Attribute* rel = tag.Find("rel");
        return rel != nullptr &&
               (!DecodeInertPageReferences(rel->value, true, value) || kv::ToLowerAscii(value).find("style") != std::string::npos);
    }
    return false;
}

// Elements and attributes after which a link's laid-out text may differ
// from its markup's text: styles, hidden parts, editable parts, an image map.
bool MayHideOrRestyleText(const Tag& tag)
{
    return IsOneOf(tag.name, {"style", "map"}) || tag.Find("style") != nullptr || tag.Find("hidden") != nullptr ||
           tag.Find("popover") != nullptr || tag.Find("contenteditable") != nullptr;
}

// Position of the end tag "</name" (followed by white space, "/" or ">") at
// or after p, or npos.
size_t FindEndTag(std::string_view text, size_t p, std::string_view name)
{
    for (;;) {
        p = text.find("</", p);
        if (p == std::string_view::npos)
            return p;
        const size_t after = p + 2 + name.size();
        if (after < text.size() && kv::EqualsNoCase(text.substr(p + 2, name.size()), name) &&
            (IsHtmlSpace(text[after]) || text[after] == '/' || text[after] == '>'))
            return p;
        p += 2;
    }
}

// The text a browser lays out for a link whose content runs from p to its
// end tag, when that content is text and well-nested inline elements only:
// white space collapsed to single blanks, references decoded. False
// otherwise. The text looked at is counted to the budget; past it, false.
bool LinkText(std::string_view text, size_t p, WorkBudget& budget, std::string& out)
{
    std::string raw;
    Tag tag;
    std::string scratch;
    std::vector<std::string> open;
    for (;;) {
        const size_t lt = text.find('<', p);
        if (lt == std::string_view::npos || !budget.Spend(lt - p + 1))
            return false;
        raw.append(text.substr(p, lt - p));
        const bool end = lt + 1 < text.size() && text[lt + 1] == '/';
        const size_t nameAt = lt + (end ? 2 : 1);
        if (nameAt >= text.size() || !IsAsciiAlpha(text[nameAt]))
            return false;
        if (!ReadTag(text, nameAt, end, tag, scratch) || !budget.Spend(tag.next - lt))
            return false;
        if (tag.name == "a") {
            // Its own end, or another link, which ends it.
            if (!open.empty())
                return false;
            break;
        }
        if (!KeepsLinkTextInline(tag.name))
            return false;
        const bool empty = tag.name == "img" || tag.name == "wbr";
        if (end) {
            if (empty || open.empty() || open.back() != tag.name)
                return false;
            open.pop_back();
        } else if (!empty) {
            open.push_back(tag.name);
        }
        p = tag.next;
    }
    std::string decoded;
    if (!DecodeInertPageReferences(raw, false, decoded))
        return false;
    out.clear();
    bool blank = false;
    bool lineBreak = false;
    for (size_t i = 0; i < decoded.size(); ++i) {
        const auto c = static_cast<uint8_t>(decoded[i]);
        // A form feed is not collapsed, a no-break space may be laid out as
        // a blank, and control characters may be shown in other ways.
        if (c == '\f' || (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F ||
            (c == 0xC2 && i + 1 < decoded.size() &&
             (static_cast<uint8_t>(decoded[i + 1]) == 0xA0 || static_cast<uint8_t>(decoded[i + 1]) < 0xA0)))
            return false;
        if (c == ' ' || c == '\t' || c == '\n') {
            // A line break beside a character of another script than Latin
            // may be dropped instead of becoming a blank.
            if (c == '\n' && !out.empty() && static_cast<uint8_t>(out.back()) >= 0x80)
                return false;
            lineBreak = lineBreak || c == '\n';
            blank = true;
            continue;
        }
        if (blank && lineBreak && c >= 0x80)
            return false;
        if (blank)
            out.push_back(' ');
        blank = false;
        lineBreak = false;
        out.push_back(static_cast<char>(c));
    }
    if (blank)
        out.push_back(' ');
    return true;
}

// The title the browser's collector gives a link: the text cut to 64
// UTF-16 units, blanks trimmed. Unknown when the cut depends on the blanks
// that start and end the text, which depend on the layout around the link.
bool CollectedTitle(const std::string& text, std::string& title)
{
    std::string cut;
    if (!Utf16Prefix(text, kMaxLinkTitle, cut))
        return false;
    if (cut.size() != text.size() && (text.front() == ' ' || text.back() == ' '))
        return false;
    title = kv::TrimBlanks(cut);
    return true;
}

// Where the tree builder stands, as far as links and their text depend on
// it: outside any table, in a table's structure (rows, sections), or in a
// cell or caption of a table. Only table structure makes the browser's tree
// differ in order from the markup: content met where a table's structure is
// expected is moved before the table. Such a page is left to the browser.
struct TreeContext {
    bool tableStructure = false;
    std::string cell;  // "td", "th" or "caption" in a cell; "" otherwise
    int preformatted = 0;  // pre and listing elements that may be open here
};

// The browser's parser nests elements only so deep; below that an element's
// content is given to an ancestor, and a link's text is no longer its own.
// This bounds the depth of the open elements from above, from the start and
// end tags seen: a link deeper than kDeepestKnownLink may be past the
// browser's limit, and its text is left to the browser.
//
// An end tag lowers the bound only where the browser's tree builder surely
// ends that element: the nearest element of its name open here, with no
// element between that stops the builder's search (for an inline element,
// any block or other special element, past which the end tag is ignored or
// ends nothing; for a block, a table or a cell, past which it is out of
// scope). The elements the builder ends on its own (a paragraph before a
// block, an element left open inside a block that ends) stay counted here.
class DepthBound {
public:
    static constexpr int kDeepestKnownLink = 400;

    void Start(std::string_view tag)
    {
        const Element& element = ElementOf(tag);
        if (element.empty)
            return;
        m_open.push_back(&element);
        m_total += element.weight;
    }

    // The elements looked at are counted to the budget: false once it is
    // spent.
    bool End(std::string_view tag, WorkBudget& budget)
    {
        const Element& element = ElementOf(tag);
        if (element.search == 0)
            return true;  // the end of the body or the document ends no element
        for (size_t i = m_open.size(); i-- > 0;) {
            const Element& open = *m_open[i];
            if (open.name == element.name || (element.heading && open.heading)) {
                m_total -= open.weight;
                m_open.erase(m_open.begin() + static_cast<std::ptrdiff_t>(i));
                return budget.Spend(2 * (m_open.size() - i) + 1);
            }
            if ((open.stops & element.search) != 0)
                break;
        }
        return budget.Spend(m_open.size() + 1);
    }

    bool TooDeep(size_t contexts) const
    {
        return m_total + 4 * static_cast<long long>(contexts) + 8 > kDeepestKnownLink;
    }

private:
    // The searches of end tags an element stops, and the search its own
    // end tag makes.
    static constexpr unsigned kStopsInline = 1;
    static constexpr unsigned kStopsBlock = 2;
    static constexpr unsigned kStopsListItem = 4;
    static constexpr unsigned kStopsTablePart = 8;

    struct Element {
        std::string_view name;
        bool empty = false;  // never open
        int weight = 0;      // its part of the bound
        unsigned stops = 0;
        unsigned search = 0;  // 0: its end tag ends nothing
        bool heading = false;
    };

    // What is known of an element, by its name, worked out once a page.
    const Element& ElementOf(std::string_view tag)
    {
        auto it = m_elements.find(tag);
        if (it == m_elements.end()) {
            it = m_elements.emplace(std::string(tag), Describe(tag)).first;
            it->second.name = it->first;
        }
        return it->second;
    }

    static Element Describe(std::string_view tag)
    {
        Element e;
        e.empty = IsOneOf(tag, {"br", "img", "hr", "meta", "link", "base", "area", "col", "wbr"});
        // A paragraph, list item or definition ends the one open before it
        // in the same list or cell: counted by the lists and cells instead.
        e.weight = IsOneOf(tag, {"p", "li", "dt", "dd"}) ? 0 : 1;
        if (IsOneOf(tag, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt",
                          "u"}))
            ++e.weight;  // may be opened again, as a copy, where it was left
        if (IsOneOf(tag, {"ul", "ol", "dl", "menu", "dir"}))
            e.weight += 2;
        e.heading = IsOneOf(tag, {"h1", "h2", "h3", "h4", "h5", "h6"});
        // The browser's tree builder's special elements stop the search of
        // an inline element's end tag; a table or cell also that of a
        // block's, a list also that of a list item's, and a table that of a
        // table part's.
        const bool special = IsOneOf(
            tag, {"address", "area", "article", "aside", "base", "blockquote", "body", "br", "center", "col",
                  "colgroup", "dd", "dir", "div", "dl", "dt", "figcaption", "figure", "footer", "h1", "h2", "h3",
                  "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "img", "li", "link", "listing", "main",
                  "menu", "meta", "nav", "noembed", "noframes", "noscript", "ol", "p", "pre", "section", "style",
                  "table", "tbody", "td", "textarea", "tfoot", "th", "thead", "title", "tr", "ul", "wbr"});
        e.stops = special ? kStopsInline : 0;
        if (IsOneOf(tag, {"table", "html"}))
            e.stops = kStopsInline | kStopsBlock | kStopsListItem | kStopsTablePart;
        else if (IsOneOf(tag, {"td", "th", "caption"}))
            e.stops = kStopsInline | kStopsBlock | kStopsListItem;
        else if (IsOneOf(tag, {"ul", "ol"}))
            e.stops = kStopsInline | kStopsListItem;
        if (IsOneOf(tag, {"body", "html"}))
            e.search = 0;
        else if (IsOneOf(tag, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "colgroup"}))
            e.search = kStopsTablePart;
        else if (tag == "li")
            e.search = kStopsListItem;
        else
            e.search = special ? kStopsBlock : kStopsInline;
        return e;
    }

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, Element, NameHash, std::equal_to<>> m_elements;
    std::vector<const Element*> m_open;  // in the order they were opened
    long long m_total = 0;
};

// The page as the browser receives it: bytes that are not UTF-8 are read as
// Windows-1252, and its parser turns CR LF and a lone CR into LF. False for
// a page with a NUL byte.
bool BrowserText(std::string_view page, std::string& text)
{
    const std::string display = kv::DisplayUtf8(page);
    text.clear();
    text.reserve(display.size());
    for (size_t i = 0; i < display.size(); ++i) {
        const char c = display[i];
        if (c == '\0')
            return false;
        if (c == '\r') {
            text.push_back('\n');
            if (i + 1 < display.size() && display[i + 1] == '\n')
                ++i;
        } else {
            text.push_back(c);
        }
    }
    return true;
}

// One reading of a page's text, from its start to its end, collecting the
// links as the browser's tree would hold them. Each step answers whether
// the reading goes on, the page has ended, or the page is refused (its tree
// would differ from what this reader follows, or the budget ran out).
class InertLinkReader {
public:
    enum class Step { Next, End, Refuse };

    InertLinkReader(const std::string& text, std::string_view pageUrl, WorkBudget& budget,
                    std::vector<InertPageLink>& links)
        : m_text(text), m_budget(budget), m_links(links)
    {
        m_resolver.SetPageUrl(pageUrl);
    }

    // The whole page; false when it is refused.
    bool Read()
    {
        for (;;) {
            const size_t lt = m_text.find('<', m_pos);
            if (!PlainText(m_pos, lt == std::string::npos ? m_text.size() : lt))
                return false;
            if (lt == std::string::npos || lt + 1 >= m_text.size()) {
                if (lt != std::string::npos && m_contexts.back().tableStructure)
                    return false;  // a "<" as text
                break;
            }
            const Step step = ReadMarkup(lt);
            if (step == Step::Refuse)
                return false;
            if (step == Step::End)
                break;
        }
        // A link's laid-out text may be changed by a style or a hidden part
        // anywhere in the page: the titles that depend on it are settled at the end.
        if (m_restyled) {
            for (const size_t i : m_laidOutTitles)
                m_links[i].titleKnown = false;
        }
        return true;
    }

private:
    // What starts at the "<" at lt.
    Step ReadMarkup(size_t lt)
    {
        const char c = m_text[lt + 1];
        if (c == '!') {
            if (m_text.compare(lt, 4, "<!--") == 0)
                return ReadComment(lt);
            return SkipBogus(lt);
        }
        if (c == '?')
            return SkipBogus(lt);
        if (c == '/') {
            if (lt + 2 < m_text.size() && IsAsciiAlpha(m_text[lt + 2]))
                return ReadEndTag(lt);
            return SkipBogus(lt);
        }
        if (!IsAsciiAlpha(c)) {
            if (m_contexts.back().tableStructure)
                return Step::Refuse;  // a "<" as text
            m_pos = lt + 1;
            return Step::Next;
        }
        return ReadStartTag(lt);
    }

    // Text between tags: where a table's structure is expected, anything but
    // white space would be moved before the table.
    bool PlainText(size_t from, size_t to) const
    {
        if (!m_contexts.back().tableStructure)
            return true;
        for (size_t i = from; i < to; ++i)
            if (!IsHtmlSpace(m_text[i]))
                return false;
        return true;
    }

    // A comment ends at the first "--" followed by ">" or "!>".
    Step ReadComment(size_t lt)
    {
        const size_t body = lt + 4;
        if (m_text.compare(body, 1, ">") == 0 || m_text.compare(body, 2, "->") == 0)
            return Step::Refuse;
        size_t close = body;
        for (;;) {
            close = m_text.find("--", close);
            if (close == std::string::npos)
                return Step::Refuse;
            if (m_text.compare(close + 2, 1, ">") == 0) {
                m_pos = close + 3;
                break;
            }
            if (m_text.compare(close + 2, 2, "!>") == 0) {
                m_pos = close + 4;
                break;
            }
            ++close;
        }
        return m_budget.Spend(m_pos - lt) ? Step::Next : Step::Refuse;
    }

    // A declaration, a processing instruction or a stray end tag: passed
    // over to its ">".
    Step SkipBogus(size_t from)
    {
        const size_t gt = m_text.find('>', from);
        m_pos = gt + 1;
        return gt != std::string::npos && m_budget.Spend(gt + 1 - from) ? Step::Next : Step::Refuse;
    }

    Step ReadEndTag(size_t lt)
    {
        if (!ReadTag(m_text, lt + 2, true, m_tag, m_decoded))
            return Step::End;  // the page ends inside it
        if (!m_budget.Spend(m_tag.next - lt))
            return Step::Refuse;
        m_pos = m_tag.next;
        if (!m_depth.End(m_tag.name, m_budget))
            return Step::Refuse;
        const std::string& name = m_tag.name;
        TreeContext& here = m_contexts.back();
        if (here.tableStructure) {
            if (name == "table")
                PopContext();
            else if (!IsOneOf(name, {"tbody", "thead", "tfoot", "tr", "td", "th", "caption", "col", "colgroup",
                                     "body", "html"}))
                return Step::Refuse;  // would be handled where the table stands
        } else if (!here.cell.empty() && name == here.cell) {
            PopContext();
        } else if (!here.cell.empty() && name == "table") {
            PopContext();
            PopContext();
        } else if (!here.cell.empty() && name == "tr" && here.cell != "caption") {
            PopContext();
        } else if (!here.cell.empty() && IsOneOf(name, {"tbody", "thead", "tfoot"}) && here.cell != "caption") {
            return Step::Refuse;  // closes the cell or not, by the sections open
        } else if ((name == "pre" || name == "listing") && here.preformatted > 0) {
            --here.preformatted;
            --m_preformattedOpen;
        }
        return Step::Next;
    }

    Step ReadStartTag(size_t lt)
    {
        // A tag the page ends inside (a page cut at the analysis limit) is
        // dropped by the browser's tokenizer at the end of the input.
        if (!ReadTag(m_text, lt + 1, false, m_tag, m_decoded))
            return Step::End;
        if (!m_budget.Spend(m_tag.next - lt))
            return Step::Refuse;
        m_pos = m_tag.next;
        const ElementKind kind = KindOf(m_tag.name);
        if (kind == ElementKind::Unknown || AttributeRefusesPage(m_tag))
            return Step::Refuse;
        m_restyled = m_restyled || MayHideOrRestyleText(m_tag);

        m_depth.Start(m_tag.name);
        TreeContext& here = m_contexts.back();
        if (here.tableStructure) {
            // Content here would be moved before the table.
            if (m_tag.name != "table" && kind != ElementKind::Table && kind != ElementKind::Cell)
                return Step::Refuse;
            if (kind == ElementKind::Cell)
                m_contexts.push_back(TreeContext{false, m_tag.name, 0});
            // A table here ends the open one and starts another in its place.
            return Step::Next;
        }
        if (kind == ElementKind::Table || kind == ElementKind::Cell) {
            // In a cell they end it; outside a table they are ignored.
            if (!here.cell.empty()) {
                PopContext();
                if (kind == ElementKind::Cell)
                    m_contexts.push_back(TreeContext{false, m_tag.name, 0});
            }
            return Step::Next;
        }
        if (m_tag.name == "table") {
            m_contexts.push_back(TreeContext{true, {}, 0});
        } else if (m_tag.name == "pre" || m_tag.name == "listing") {
            ++here.preformatted;
            ++m_preformattedOpen;
        } else if (kind == ElementKind::RawText) {
            const size_t close = FindEndTag(m_text, m_pos, m_tag.name);
            if (close == std::string::npos || !m_budget.Spend(close - m_pos))
                return Step::Refuse;
            m_pos = close;
        } else if (!CollectLink()) {
            return Step::Refuse;
        }
        return Step::Next;
    }

    // The link of an element just read (a, img, area, link), with its title.
    bool CollectLink()
    {
        const std::string& name = m_tag.name;
        if (name == "a") {
            const Attribute* href = m_tag.Find("href");
            if (href == nullptr)
                return true;
            std::string laidOut;
            std::string title;
            const bool known = m_preformattedOpen == 0 && !m_depth.TooDeep(m_contexts.size()) &&
                               LinkText(m_text, m_pos, m_budget, laidOut) && CollectedTitle(laidOut, title);
            const size_t before = m_links.size();
            if (!Add(href->value, std::move(title), known))
                return false;
            if (m_links.size() > before)
                m_laidOutTitles.push_back(before);
        } else if (name == "img") {
            const Attribute* src = m_tag.Find("src");
            if (src == nullptr)
                return true;
            // The alt text, else the element's own text, which an image has not.
            std::string alt;
            std::string title;
            if (const Attribute* a = m_tag.Find("alt")) {
                if (!DecodeInertPageReferences(a->value, true, alt) || !Utf16Prefix(alt, kMaxLinkTitle, title))
                    return false;
            }
            return Add(src->value, std::move(title), true);
        } else if (name == "area" || name == "link") {
            // Empty elements, with no text of their own.
            if (const Attribute* href = m_tag.Find("href"))
                return Add(href->value, std::string(), true);
        }
        return true;
    }

    bool Add(std::string_view rawUrl, std::string title, bool titleKnown)
    {
        std::string decodedUrl;
        if (!m_budget.Spend(rawUrl.size() + 16) || !DecodeInertPageReferences(rawUrl, true, decodedUrl))
            return false;
        std::string url = m_resolver.CollectedUrl(decodedUrl);
        if (!url.empty())
            m_links.push_back(InertPageLink{CapturedLink{std::move(url), std::move(title), {}}, titleKnown});
        return true;
    }

    void PopContext()
    {
        m_preformattedOpen -= m_contexts.back().preformatted;
        m_contexts.pop_back();
    }

    const std::string& m_text;
    WorkBudget& m_budget;
    std::vector<InertPageLink>& m_links;
    CBrowserLinkResolver m_resolver;
    std::vector<TreeContext> m_contexts = std::vector<TreeContext>(1);
    int m_preformattedOpen = 0;  // over all contexts
    DepthBound m_depth;
    bool m_restyled = false;
    std::vector<size_t> m_laidOutTitles;  // links whose title is their laid-out text
    size_t m_pos = 0;
    Tag m_tag;
    std::string m_decoded;
};

} // namespace

bool CollectInertPageLinks(std::string_view scriptPage, std::string_view pageUrl, std::vector<InertPageLink>& links,
                           const std::atomic<int>* stop)
{
    links.clear();
    WorkBudget budget(scriptPage.size(), stop);
    if (!budget.Spend(scriptPage.size()))
        return false;
    std::string text;
    if (!BrowserText(scriptPage, text))
        return false;
    InertLinkReader reader(text, pageUrl, budget, links);
    return reader.Read() && !budget.Stopped();
}
