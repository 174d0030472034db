/*
 * Scans an HTML page tag by tag, turns link-bearing attributes into LinkItems for the link sink
 * and, when the script-page flag is set, builds a separate script page from the page's scripts,
 * forms and event handlers. Parse copies the text into m_page; ParseDocument then loops NextTag,
 * which reads the name and attributes, and HandleTag, which hands the attributes to the handler
 * for that tag. Script and form bodies are read and cut out with Cut, which moves only the text
 * since m_origin, so positions at or after a cut keep their values. External scripts are fetched
 * through m_internet into a small round-robin cache, and collected script text passes through
 * Rewrite before it joins the script page.
 */
#include "engine/HtmlParser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/LinkItem.h"
#include "engine/LinkSink.h"
#include "engine/ScriptDownloader.h"
#include "platform/text/Text.h"

namespace {

// Tags the scan acts on; every other tag is stepped over.
constexpr std::string_view kHandledTags[] = {
    "script", "a", "form", "input", "frame", "area", "meta", "img", "body",
    "embed", "title", "tr", "button", "td", "div", "iframe", "table",
};
// HandleTag checks this set before kMediaTags, and only a tag missing from it reaches that set.
constexpr std::string_view kLinkTags[] = {"a", "area", "frame", "iframe", "button", "td", "tr", "table"};
constexpr std::string_view kMediaTags[] = {"meta", "img", "body", "embed"};
// Matched against LastWord of an attribute name, because a valueless attribute before '=' is
// swallowed into the name.
constexpr std::string_view kLinkTagAttributes[] = {"href", "src", "onclick", "ondblclick", "img", "background"};
constexpr std::string_view kMediaLinkAttributes[] = {"value", "src", "lowsrc", "highsrc", "background", "code"};

// A tag name longer than this matches no tag we know; it is kept cut.
constexpr size_t kMaxTagName = 64;
// The longest stretch FollowingTitle takes from the text after a tag.
constexpr size_t kTitleLength = 64;

bool In(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

template <size_t N>
bool OneOf(std::string_view s, const std::string_view (&set)[N])
{
    return std::find(std::begin(set), std::end(set), s) != std::end(set);
}

// The name after its last blank.
std::string_view LastWord(std::string_view name)
{
    // "checked src" gives "src"; a name without a blank comes back whole.
    const size_t blank = name.rfind(' ');
    return blank == std::string_view::npos ? name : name.substr(blank + 1);
}

std::string_view TrimView(std::string_view s)
{
    // Only ' ' is trimmed; text of blanks alone gives an empty view, so the length sum below only
    // runs when a non-blank exists.
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Double quotes become blanks; then the text is trimmed.
std::string QuotesToBlanks(std::string_view s)
{
    std::string out(TrimView(s));
    std::replace(out.begin(), out.end(), '"', ' ');
    return kv::TrimBlanks(out);
}

// Tries each start from `from` on; npos also when `what` is longer than `s`.
size_t FindNoCase(std::string_view s, std::string_view what, size_t from = 0)
{
    if (what.size() > s.size())
        return std::string_view::npos;
    for (size_t i = from; i + what.size() <= s.size(); ++i)
        if (kv::StartsWithNoCase(s.substr(i), what))
            return i;
    return std::string_view::npos;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // With no match the text is left as it is and nothing is allocated.
    size_t at = text.find(from);
    if (at == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    // Each search resumes after the last match, so text put in by `to` is never searched again:
    // replacing "a" with "aa" in "aa" gives "aaaa".
    for (; at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done);
        out.append(to);
        done = at + from.size();
    }
    out.append(text, done, std::string::npos);
    text.swap(out);
}

std::string ScriptBlock(std::string_view header, std::string_view body)
{
    std::string block;
    block.reserve(header.size() + body.size() + 16);
    block.append(header).append(body).append("\r\n</SCRIPT>\r\n");
    return block;
}

// At p, a '<': steps over an opening <tag ...> (one level deeper), a closing
// </tag> (one level up) or the '<' alone, leaving p after what it passed.
// When the closing tag ends the outermost level it returns true instead,
// with p still at its '<' and closeEnd after its '>'.
bool StepOverTag(std::string_view page, std::string_view tag, size_t& p, int& depth, size_t& closeEnd)
{
    const size_t len = page.size();
    size_t q = p + 1;
    while (q < len && page[q] == ' ')
        ++q;
    // A closing tag may have blanks after '<'; its name is matched as a prefix of the text after
    // the '/'.
    if (q < len && page[q] == '/' && kv::StartsWithNoCase(page.substr(q + 1), tag)) {
        q += 1 + tag.size();
        while (q < len && page[q] == ' ')
            ++q;
        if (q < len && page[q] == '>')
            ++q;
        // depth starts at 1 for the tag whose body is read; a nested opening tag of the same name
        // raises it to 2, so only the second closing tag returns true.
        if (--depth == 0) {
            closeEnd = q;
            return true;
        }
        p = q;
    } else if (kv::StartsWithNoCase(page.substr(q), tag)) {
        ++depth;
        const size_t close = page.find('>', q);
        p = close == std::string_view::npos ? len : close + 1;
    } else {
        // A '<' that starts no tag of this name is passed alone; the caller's scan goes on after
        // it.
        p = q;
    }
    return false;
}

} // namespace

CHtmlParser::CHtmlParser()
    // Left unfilled: the pages of the buffer cost nothing until text is put
    // in it, which always ends with a NUL.
    : m_workBuffer(std::make_unique_for_overwrite<char[]>(kWorkBufferSize))
{
    // The buffer reads as an empty string until SetWorkBuffer or FetchScript fill it.
    m_workBuffer[0] = '\0';
    m_scripts.reserve(131072);
    m_forms.reserve(131072);
    m_events.reserve(131072);
}

size_t CHtmlParser::SetWorkBuffer(const char* text, size_t count)
{
    // At most kWorkBufferSize - 1 bytes are copied, so the NUL always fits; a count beyond that
    // returns kWorkBufferSize - 1.
    const size_t n = count < kWorkBufferSize - 1 ? count : kWorkBufferSize - 1;
    if (n)
        std::memcpy(m_workBuffer.get(), text, n);
    m_workBuffer[n] = '\0';
    return n;
}

bool CHtmlParser::FindToken(std::string_view delimiters, const char* text, size_t& pos, size_t len)
{
    // Quotes are stepped over only when no delimiter is a quote or '<'; a '>' in the set also
    // makes a line end close a quoted stretch.
    const bool stepQuotes = delimiters.find_first_of("\"'<") == std::string_view::npos;
    const bool lineEndsQuote = delimiters.find('>') != std::string_view::npos;
    const std::string_view page(text, len);

    // One table look-up per character: 1 for a delimiter, 2 for a character
    // that may start a comment or a quoted stretch. The scan asks with a few
    // sets over and over, so the table of the last set is kept.
    struct KindTable {
        char set[8] = {};
        size_t size = SIZE_MAX;
        uint8_t kind[256] = {};
    };
    // Per thread, so parsers on different threads never share a table; a set longer than 8
    // characters cannot be stored and is rebuilt on every call.
    thread_local KindTable table;
    if (delimiters.size() > sizeof table.set || table.size != delimiters.size() ||
        std::memcmp(table.set, delimiters.data(), delimiters.size()) != 0) {
        std::memset(table.kind, 0, sizeof table.kind);
        for (const char d : delimiters)
            table.kind[static_cast<uint8_t>(d)] = 1;
        // '<' is marked 2 even when it is no delimiter, so a comment start is always noticed.
        table.kind[static_cast<uint8_t>('<')] |= 2;
        if (stepQuotes) {
            table.kind[static_cast<uint8_t>('"')] |= 2;
            table.kind[static_cast<uint8_t>('\'')] |= 2;
        }
        // Reset first, so a set too long to store leaves a size no later set matches.
        table.size = SIZE_MAX;
        if (delimiters.size() <= sizeof table.set) {
            std::memcpy(table.set, delimiters.data(), delimiters.size());
            table.size = delimiters.size();
        }
    }
    const uint8_t* const kind = table.kind;

    while (pos < len) {
        const uint8_t k = kind[static_cast<uint8_t>(page[pos])];
        if (k == 0) {
            ++pos;
            continue;
        }
        // pos lands on the '-' of "->"; the step at the loop's end moves it to the '>', which is
        // then tested like any character. An unclosed comment sends pos to two before the end.
        if (len - pos >= 3 && page.compare(pos, 3, "<!-") == 0) {
            const size_t close = page.find("->", pos);
            pos = close != std::string_view::npos ? close : len - 2;
        } else if (stepQuotes && len - pos >= 3) {
            const char q = page[pos];
            const bool afterBackslash = pos > 0 && page[pos - 1] == '\\';
            const bool betweenSlashes = pos > 0 && page[pos - 1] == '/' && page[pos + 1] == '/';
            if ((q == '"' || q == '\'') && !afterBackslash && !betweenSlashes) {
                ++pos;
                while (pos < len - 1) {
                    const char c = page[pos];
                    if (c == q && page[pos - 1] != '\\')
                        break;
                    if (lineEndsQuote && (c == '\r' || c == '\n'))
                        break;
                    ++pos;
                }
            }
        }
        // Tested after any skip, so the character a comment or quoted stretch ends on may itself
        // be the delimiter found.
        if (kind[static_cast<uint8_t>(page[pos])] & 1)
            return true;
        ++pos;
    }
    // Not found leaves pos at len, which callers take as the page end.
    pos = len;
    return false;
}

bool CHtmlParser::Find(std::string_view delimiters, size_t& pos, size_t end) const
{
    // Positions stay absolute in m_page, but FindToken counts from m_origin, so its one-character
    // look-back never reaches text before it, which a Cut may have left stale.
    size_t rel = pos - m_origin;
    const bool found = FindToken(delimiters, m_page.data() + m_origin, rel, end - m_origin);
    pos = rel + m_origin;
    return found;
}

void CHtmlParser::Cut(size_t from, size_t to)
{
    // Only the text since the origin is still read (the flush takes it from
    // m_flush, the readers look one character back), so that short stretch
    // moves up against the cut's end instead of the rest of the page moving
    // down. Positions at or after `to` keep their values.
    const size_t gap = to - from;
    if (gap == 0)
        return;
    // Origin 10 and a cut from 50 to 80: bytes 10..49 move to 40..79 and the origin becomes 40, so
    // reading goes on at 80 with the earlier text right before it.
    std::memmove(m_page.data() + m_origin + gap, m_page.data() + m_origin, from - m_origin);
    m_origin += gap;
    // The flush point moves with the text, so the unflushed stretch still starts on the same
    // characters.
    m_flush += gap;
}

bool CHtmlParser::Parse(std::string_view text, std::string_view pageUrl, std::string_view incomingTitle,
                        int taskId, int level)
{
    try {
        // A failure while taking the page, before any scan, ends Parse with false.
        SetPageUrl(pageUrl);
        m_formName.clear();
        m_pageTitle.clear();
        m_taskId = taskId;
        m_level = level;
        // An incoming title under 8 characters is not used for links.
        m_incomingTitle.assign(incomingTitle.size() >= 8 ? incomingTitle : std::string_view());
        m_page.assign(text);
    } catch (...) {
        return false;
    }
    try {
        // Links already handed to the sink stay; Parse returns true all the same.
        ParseDocument();
    } catch (...) {
        // What was found until then stands.
    }
    // The buffer is kept for the next page unless this one was unusually large.
    m_page.clear();
    if (m_page.capacity() > kKeptPageBuffer)
        m_page.shrink_to_fit();
    return true;
}

void CHtmlParser::ParseDocument()
{
    m_tagName.clear();
    m_forms.clear();
    m_attributes.clear();
    m_scripts.clear();
    m_events.clear();
    m_scriptPage.clear();
    if (m_scriptPage.capacity() > kKeptPageBuffer)
        m_scriptPage.shrink_to_fit();
    m_origin = 0;
    m_flush = 0;
    m_pos = 0;
    const size_t len = m_page.size();
    const bool scriptPage = m_scriptPageFlag != 0;

    // Stop is checked between tags only, so the tag under way is finished first.
    while (m_pos < len && m_stop.load(std::memory_order_relaxed) == 0) {
        std::string scriptUrl;
        // HandleTag gives 1 only for a script with a usable src, whose fetched text is appended
        // here.
        if (NextTag() && HandleTag(scriptUrl) == 1 && scriptPage)
            AppendExternalScript(scriptUrl);

        // Collected event handlers are flushed at the closing body tag, and only when they exceed
        // 10 bytes.
        if (scriptPage && m_tagName == "/body" && m_events.size() > 10) {
            AppendScriptPage(Rewrite(std::move(m_events)));
            m_events.clear();
        }

        if (scriptPage) {
            const std::string_view sinceFlush(m_page.data() + m_flush, m_pos - m_flush);
            // Scripts over 10 bytes win, then forms over 10 bytes; otherwise the raw page text
            // since the last flush is copied as it is.
            if (m_scripts.size() > 10) {
                AppendScriptPage(sinceFlush.substr(0, kMaxCopy));
                AppendScriptPage(Rewrite(std::move(m_scripts)));
                m_scripts.clear();
            } else if (m_forms.size() > 10) {
                // The text since the last flush (with the form tag) is left out.
                AppendScriptPage(m_forms);
                m_forms.clear();
            } else {
                AppendScriptPage(sinceFlush);
            }
        }
        // The origin stays one character before the flush point, so readers looking one character
        // back still see real text.
        m_flush = m_pos;
        m_origin = std::max(m_origin, m_flush > 0 ? m_flush - 1 : 0);
    }
}

bool CHtmlParser::NextTag()
{
    // Every call resets the tag state, so m_tagName is empty when no tag was taken.
    m_tagName.clear();
    m_attributes.clear();
    m_followingKnown = false;
    const size_t len = m_page.size();

    size_t p = m_pos;
    if (!Find("<", p, len)) {
        m_pos = len;
        return false;
    }
    m_tagStart = p;
    m_pos = ++p;
    // A '<' followed by a blank, '!' or '>' is no tag; m_pos is already just after it.
    if (p >= len || m_page[p] == ' ' || m_page[p] == '!' || m_page[p] == '>')
        return false;

    size_t close = p;
    if (!Find(">", close, len)) {
        m_pos = len;
        return false;
    }

    size_t nameEnd = p;
    // The name ends at the first blank, line end or '>', then is lowercased and cut to
    // kMaxTagName: "<IMG SRC=x>" gives "img".
    while (nameEnd < close && !In(m_page[nameEnd], " >\r\n"))
        ++nameEnd;
    m_tagName = kv::ToLowerAscii(std::string_view(m_page).substr(p, std::min(nameEnd - p, kMaxTagName)));

    size_t q = close + 1;
    // Extra '>' and the blanks after the tag are passed, so m_pos lands on the text FollowingTitle
    // reads.
    while (q < len && m_page[q] == '>')
        ++q;
    while (q < len && In(m_page[q], " \r\n>"))
        ++q;
    m_pos = q;

    // A tag outside kHandledTags is consumed without reading its attributes; false tells
    // ParseDocument there is nothing to handle.
    if (!OneOf(m_tagName, kHandledTags))
        return false;

    ParseAttributes(nameEnd, close);

    if (m_tagName == "title") {
        size_t lt = m_pos;
        Find("<", lt, len);
        // The title starts 7 characters after the '<', the length of "<title>", and runs to the
        // next '<'; m_pos moves there, so that text is never scanned for tags.
        const size_t from = std::min(m_tagStart + 7, lt);
        m_pageTitle = kv::TrimBlanks(std::string_view(m_page).substr(from, lt - from));
        if (m_pageTitle.size() > kMaxPageTitle)
            m_pageTitle = std::string(kv::CutToFieldSize(m_pageTitle, kMaxPageTitle));
        m_pos = lt;
    } else if (m_tagName == "script") {
        // The script tag is cut out, so it never reaches the script page through the raw copy.
        Cut(m_tagStart, m_pos);
    }
    return true;
}

void CHtmlParser::ParseAttributes(size_t pos, size_t end)
{
    // end is the tag's ">", which ends an unquoted value.
    const std::string_view page(m_page);
    // The same rule FindToken uses; at m_origin itself there is no look-back.
    auto isQuoteOpener = [&](size_t k) {
        const bool afterBackslash = k > m_origin && page[k - 1] == '\\';
        const bool betweenSlashes = k > m_origin && page[k - 1] == '/' && k + 1 < page.size() && page[k + 1] == '/';
        return !afterBackslash && !betweenSlashes;
    };

    while (pos < end) {
        const size_t start = pos;
        while (pos < end && In(page[pos], " \r\n"))
            ++pos;
        size_t eq = pos;
        // No '=' before the tag's '>' ends the attributes. A valueless attribute before this one
        // joins the name: "checked src=x" gives the name "checked src".
        if (!Find("=", eq, end))
            break;
        COptions option;
        option.start = start;
        option.name = kv::ToLowerAscii(QuotesToBlanks(page.substr(pos, std::min(eq - pos, kMaxCopy))));
        // A name that is empty after trimming, as in "=x", ends the reading of the tag.
        if (option.name.empty())
            break;
        pos = eq + 1;

        size_t v = pos;
        while (v < end && In(page[v], " \r\n"))
            ++v;
        size_t k = v;
        // k stops at the value's first quote, blank or '>'; at the latest it stops at end, the
        // tag's '>'.
        while (k <= end && page[k] != '"' && page[k] != '\'' && page[k] != ' ' && page[k] != '>')
            ++k;

        std::string_view value;
        if (k > end) {
            pos = end;
        } else if ((page[k] == '"' || page[k] == '\'') && isQuoteOpener(k)) {
            size_t m = k + 1;
            while (m < end && !(page[m] == page[k] && isQuoteOpener(m)))
                ++m;
            value = page.substr(k + 1, m - k - 1);
            pos = m;
            if (m < end && m + 1 < page.size() && In(page[m + 1], " \r\n"))
                pos = m + 1;
        } else {
            // The value starts right after '=', not at v, so blanks before it are kept and trimmed
            // later by QuotesToBlanks.
            value = page.substr(eq + 1, k - eq - 1);
            pos = k;
        }
        // Values, like names, are cut to kMaxCopy and have double quotes blanked before trimming.
        option.value = QuotesToBlanks(value.substr(0, kMaxCopy));
        m_attributes.push_back(std::move(option));
    }
}

int CHtmlParser::HandleTag(std::string& scriptUrl)
{
    int result = 0;
    // One handler runs per tag, and only HandleScript sets result.
    if (m_tagName == "script")
        HandleScript(result, scriptUrl);
    else if (OneOf(m_tagName, kLinkTags))
        HandleLinkTag();
    else if (m_tagName == "form")
        HandleForm();
    else if (OneOf(m_tagName, kMediaTags))
        HandleMediaTag();
    else if (m_tagName == "input")
        HandleInput();
    else if (m_tagName == "div")
        HandleDiv();
    return result;
}

std::string CHtmlParser::LanguageAttributes() const
{
    std::string out;
    for (const COptions& option : m_attributes)
        if (option.name == "language")
            out.append(" language=\"").append(option.value).append("\"");
    return out;
}

void CHtmlParser::HandleScript(int& result, std::string& scriptUrl)
{
    for (const COptions& option : m_attributes) {
        // Only the first src counts; one shorter than 2 characters once its fragment is dropped
        // leaves the script treated as inline.
        if (LastWord(option.name) != "src")
            continue;
        std::string src = option.value.substr(0, option.value.find('#'));
        src = kv::TrimBlanks(src);
        if (src.size() >= 2) {
            const char* resolved = ResolveUrl(src);
            scriptUrl = resolved ? resolved : "";
            // The body is read only to pass it and cut it out; the fetched file takes its place.
            ReadScriptBody();
            result = 1;
            return;
        }
        break;
    }
    std::string body = ReadScriptBody();
    if (m_scriptPageFlag)
        m_scripts.append("\r\n<SCRIPT").append(LanguageAttributes()).append(">\r\n").append(body).append("</SCRIPT>\r\n");
}

void CHtmlParser::HandleLinkTag()
{
    for (const COptions& option : m_attributes) {
        const std::string_view word = LastWord(option.name);
        if (!OneOf(word, kLinkTagAttributes))
            continue;
        std::string value(TrimView(option.value));
        if (value.size() < 2)
            continue;
        const std::string lower = kv::ToLowerAscii(value);

        const char* language = nullptr;
        size_t prefix = 0;
        // For "javascript:go(1)" the prefix 11 skips "javascript:" and leaves "go(1)"; 9 and 8
        // likewise skip "vbscript:" and "jscript:".
        if (lower.starts_with("javascript")) {
            language = "JavaScript";
            prefix = 11;
        } else if (lower.starts_with("vbscript")) {
            language = "VBScript";
            prefix = 9;
        } else if (lower.starts_with("jscript")) {
            language = "JScript";
            prefix = 8;
        }

        if (language != nullptr) {
            std::string code = kv::TrimBlanks(std::string_view(value).substr(std::min(prefix, value.size())));
            if (kv::StartsWithNoCase(code, "return"))
                code.erase(0, 6);
            else if (prefix == 11 && kv::StartsWithNoCase(code, "void"))
                code.erase(0, 4);
            if (m_scriptPageFlag)
                m_events.append(ScriptBlock(std::string("\r\n<SCRIPT language=\"") + language + "\">\r\n", code));
        } else if (word == "onclick" || word == "ondblclick") {
            // Handlers that use "this." or contain ".push." after the first character are skipped.
            if (lower.find("this.") != std::string::npos || lower.find(".push.", 1) != std::string::npos)
                continue;
            // A leading return or void is dropped; a return later in the code cuts it there:
            // "f();return false" gives "f();".
            if (kv::StartsWithNoCase(value, "return")) {
                value.erase(0, 6);
            } else if (kv::StartsWithNoCase(value, "void")) {
                value.erase(0, 4);
            } else if (const size_t at = lower.find("return"); at != std::string::npos) {
                value.resize(at);
            }
            if (m_scriptPageFlag)
                m_events.append(ScriptBlock("\r\n<SCRIPT>\r\n", value));
        } else {
            // Any other matching attribute is a link, with the title the text after the tag gives,
            // else the incoming title, else the page title.
            MakeLink(std::move(value), LinkTitle(std::string()));
        }
    }
}

void CHtmlParser::HandleForm()
{
    std::string form = "\r\n<FORM ";
    for (const COptions& option : m_attributes) {
        if (option.name == "method") {
            form.append("method=POST ");
        } else if (option.name != "target") {
            form.append(option.name).append("=\"").append(option.value).append("\" ");
            if (option.name == "name")
                m_formName = option.value;
        }
    }
    // The body leaves the page whether or not a script page is built.
    std::string body = ReadFormBody();
    if (m_scriptPageFlag)
        m_forms.append(form).append(">\r\n").append(body).append("\r\n</form>\r\n");
}

void CHtmlParser::HandleMediaTag()
{
    std::string alt;
    for (const COptions& option : m_attributes)
        if (option.name == "alt")
            alt = option.value;
    // An alt text becomes a title only when at least 10 characters long with no '.' after its
    // first one: "photo.jpg" is refused.
    if (alt.find('.', 1) != std::string::npos || alt.size() < 10)
        alt.clear();

    for (const COptions& option : m_attributes) {
        const std::string_view word = LastWord(option.name);
        const std::string_view value = TrimView(option.value);
        if (OneOf(word, kMediaLinkAttributes)) {
            // A value too short or only a fragment ends the handling of the whole tag, not just
            // this attribute.
            if (value.size() < 2 || value[0] == '#')
                return;
            MakeLink(std::string(value), LinkTitle(alt));
        } else if (word == "content") {
            // A refresh: "5; URL=next.html".
            if (value.size() < 2 || value[0] == '#')
                return;
            // For "5; URL=next.html": "url" is found case-blind, then the '=' after it, and the
            // target runs to the next ';', blank or quote.
            const size_t url = FindNoCase(value, "url");
            if (url == std::string_view::npos)
                return;
            const size_t eq = value.find('=', url + 3);
            if (eq == std::string_view::npos)
                return;
            const std::string_view rest = value.substr(eq + 1);
            const std::string_view target = rest.substr(0, rest.find_first_of("; \"'"));
            if (target.empty())
                return;
            MakeLink(std::string(target), LinkTitle(alt));
        } else if (word == "onclick" || word == "ondblclick") {
            const std::string lower = kv::ToLowerAscii(value);
            // Unlike link tags, a media tag's handler is kept only when it does start with
            // "this.".
            if (lower.starts_with("this.") && lower.find(".push.", 1) == std::string::npos && m_scriptPageFlag)
                m_events.append(ScriptBlock("\r\n<SCRIPT>\r\n", value));
        }
    }
}

void CHtmlParser::HandleInput()
{
    for (const COptions& option : m_attributes) {
        const std::string_view word = LastWord(option.name);
        if (word != "onclick" && word != "ondblclick")
            continue;
        std::string value(TrimView(option.value));
        // An empty or fragment-only handler ends the handling of the tag.
        if (value.empty() || value[0] == '#')
            return;
        // A bare submit() means the form's.
        const size_t submit = value.find("submit");
        // With form name "f", "submit()" becomes "f.submit()"; "x.submit()" and a page without a
        // named form are left as they are.
        if (submit != std::string::npos && (submit == 0 || value[submit - 1] != '.') && !m_formName.empty())
            value.insert(submit, m_formName + ".");
        if (m_scriptPageFlag)
            m_events.append(ScriptBlock("\r\n<SCRIPT language=\"JavaScript\">\r\n", value));
    }
}

void CHtmlParser::HandleDiv()
{
    for (const COptions& option : m_attributes) {
        if (option.name != "style")
            continue;
        const std::string_view value = TrimView(option.value);
        if (value.size() < 2 || value[0] == '#')
            return;
        // Only the first "url(" of the style counts: "background:url('a.png')" gives a.png.
        const size_t open = value.find("url(");
        if (open == std::string_view::npos)
            return;
        std::string_view rest = value.substr(open + 4);
        rest.remove_prefix(std::min(rest.find_first_not_of(" \"'"), rest.size()));
        const std::string_view target = rest.substr(0, rest.find_first_of(") \"'"));
        if (target.empty())
            return;
        MakeLink(std::string(target), LinkTitle(std::string()));
    }
}

const std::string& CHtmlParser::FollowingTitle()
{
    // Worked out at most once per tag, since NextTag clears m_followingKnown; every link of the
    // tag shares it.
    if (!m_followingKnown) {
        m_followingKnown = true;
        size_t lt = m_pos;
        Find("<", lt, m_page.size());
        const std::string_view text = TrimView(std::string_view(m_page).substr(m_pos, lt - m_pos));
        // Text under 10 characters is no title; longer text is cut to kTitleLength.
        m_followingTitle.assign(text.size() >= 10 ? text.substr(0, kTitleLength) : std::string_view());
    }
    return m_followingTitle;
}

std::string CHtmlParser::LinkTitle(const std::string& altText)
{
    // Order: text after the tag, the alt text, the incoming title, then the page title.
    if (const std::string& following = FollowingTitle(); !following.empty())
        return following;
    if (!altText.empty())
        return altText;
    if (!m_incomingTitle.empty())
        return m_incomingTitle;
    return m_pageTitle;
}

void CHtmlParser::MakeLink(std::string value, const std::string& title)
{
    if (!value.empty()) {
        // One quote at each end is blanked, then the value is trimmed.
        if (value.front() == '"' || value.front() == '\'')
            value.front() = ' ';
        if (value.back() == '"' || value.back() == '\'')
            value.back() = ' ';
        value = kv::TrimBlanks(value);
    }
    LinkItem link;
    const char* resolved = ResolveUrl(value);
    link.url = resolved ? resolved : "";
    link.title = title;
    link.referrer = m_baseUrl;
    link.taskId = m_taskId;
    link.kind = LINK_UNKNOWN;
    // A found link is one level below the page it was found on.
    link.level = m_level + 1;
    if (m_linkSink != nullptr)
        m_linkSink->AddLink(link);
}

std::string CHtmlParser::TakeBody(size_t start, size_t bodyEnd, size_t cutEnd)
{
    // The body is copied up to kMaxCopy bytes, but the whole stretch through the closing tag is
    // cut, and reading resumes after it.
    std::string body(std::string_view(m_page).substr(start, std::min(bodyEnd - start, kMaxCopy)));
    Cut(start, cutEnd);
    m_pos = cutEnd;
    return body;
}

std::string CHtmlParser::ReadScriptBody()
{
    const std::string_view page(m_page);
    const size_t len = page.size();
    const size_t start = m_pos;
    size_t p = start;
    size_t bodyEnd = len;
    size_t cutEnd = len;
    int depth = 1;

    while (p < len) {
        const char c = page[p];
        // Comments and strings are stepped over, so a closing script tag inside them does not end
        // the body.
        if (c == '/' && p + 1 < len && page[p + 1] == '*') {
            const size_t close = page.find("*/", p + 2);
            p = close == std::string_view::npos ? len : close + 2;
        } else if (c == '/' && p + 1 < len && page[p + 1] == '/' && !(p > m_origin && page[p - 1] == ':')) {
            const size_t lineEnd = page.find_first_of("\r\n>", p + 2);
            p = lineEnd == std::string_view::npos ? len : lineEnd;
        } else if ((c == '"' || c == '\'') && !(p > m_origin && page[p - 1] == '\\') &&
                   !(p > m_origin && page[p - 1] == '/' && p + 1 < len && page[p + 1] == '/')) {
            size_t q = p + 1;
            while (q < len && !(page[q] == c && page[q - 1] != '\\') && page[q] != '\r' && page[q] != '\n')
                ++q;
            // A string ends at its closing quote or at a line end; p goes one past that character.
            p = q + 1;
        } else if (c == '<') {
            if (StepOverTag(page, "script", p, depth, cutEnd)) {
                bodyEnd = p;
                break;
            }
        } else {
            ++p;
        }
    }

    // With no closing tag the body runs to the page end, and everything after the script tag is
    // cut.
    return TakeBody(start, bodyEnd, cutEnd);
}

std::string CHtmlParser::ReadFormBody()
{
    const std::string_view page(m_page);
    const size_t len = page.size();
    const size_t start = m_pos;
    size_t p = start;
    size_t bodyEnd = len;
    size_t cutEnd = len;
    int depth = 1;

    // Only tags are looked at: quotes and comments inside a form body are not stepped over.
    while ((p = page.find('<', p)) != std::string_view::npos) {
        if (StepOverTag(page, "form", p, depth, cutEnd)) {
            bodyEnd = p;
            break;
        }
    }

    return TakeBody(start, bodyEnd, cutEnd);
}

std::string CHtmlParser::FetchScript(const std::string& url)
{
    // A cached entry, an empty one included, is returned without downloading again while it stays
    // in the cache.
    for (size_t i = 0; i < m_cacheCount; ++i)
        if (m_scriptCache[i].url == url)
            return m_scriptCache[i].content;

    if (m_internet == nullptr || url.empty())
        return {};
    std::string target = url;
    if (m_internet->Connect(target, m_baseUrl) != 0)
        return {};  // nothing cached: the next page may reach it

    // Zeroed first, so strnlen finds an end even when fewer bytes arrive.
    std::memset(m_workBuffer.get(), 0, kWorkBufferSize);
    const long got = m_internet->DownloadToMemory(m_workBuffer.get(), kWorkBufferSize);
    // The script is text: it ends at its first zero byte.
    std::string content;
    if (got > 0)
        content.assign(m_workBuffer.get(), strnlen(m_workBuffer.get(), std::min(static_cast<size_t>(got), kMaxCopy)));
    // A program, not a script.
    if (content.size() > 1 && content[0] == 'M' && content[1] == 'Z')
        content.clear();

    // Round robin: once kScriptCacheSize entries exist, the oldest is overwritten; with a size of
    // 4, the fifth script replaces the first.
    m_scriptCache[m_cacheNext] = CachedScript{url, content};
    m_cacheCount = std::min(m_cacheCount + 1, kScriptCacheSize);
    m_cacheNext = (m_cacheNext + 1) % kScriptCacheSize;
    return content;
}

void CHtmlParser::AppendExternalScript(const std::string& url)
{
    // LanguageAttributes reads m_attributes, which still hold this script tag's attributes because
    // this runs right after HandleTag.
    m_scripts.append("<SCRIPT").append(LanguageAttributes()).append(">");
    try {
        m_scripts.append(FetchScript(url));
    } catch (...) {
        // The block is closed all the same.
    }
    m_scripts.append("\r\n</SCRIPT>\r\n");
}

void CHtmlParser::AppendScriptPage(std::string_view text)
{
    // room is zero once kMaxScriptPage is reached, so later text is dropped and the script page
    // never grows past it.
    const size_t room = kMaxScriptPage - std::min(m_scriptPage.size(), kMaxScriptPage);
    m_scriptPage.append(text.substr(0, room));
}

std::string CHtmlParser::Rewrite(std::string collection) const
{
    // What the scripts would read of their own location, given as text, and
    // the calls that would open windows or touch the clipboard made harmless.
    const std::string& page = m_baseUrl;
    const size_t query = page.find('?');
    // The search text is the base URL from its '?' on, in double quotes; a URL without a query
    // gives an empty quoted string.
    const std::string search = "\"" + (query == std::string::npos ? std::string() : page.substr(query)) + "\"";

    // Longer patterns go first: replacing "location.href;" before "window.location.href;" would
    // leave "window." in front of the text put in.
    ReplaceAll(collection, "window.location.href.", "\"" + page + "\".");
    ReplaceAll(collection, "window.location.href;", "\"" + page + "\";");
    ReplaceAll(collection, "location.href;", "\"" + page + "\";");
    ReplaceAll(collection, "window.location.search", search);
    ReplaceAll(collection, "location.search", search);
    ReplaceAll(collection, "showModalDialog", "open");
    ReplaceAll(collection, "showModallessDialog", "open");
    ReplaceAll(collection, "window.frames", "");
    ReplaceAll(collection, "clipboardData.setData", "alert");
    return collection;
}
