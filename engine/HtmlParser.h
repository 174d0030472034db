#pragma once
// The built-in analysis of a downloaded page. One scan over the page's tags
// hands every link found to the link sink and, when the task lets scripts
// run, builds the script page: the page's text with scripts, forms and
// script-bearing attributes rewritten so that a hidden browser can run them.
//
// The page is hostile input. The scan copies it once into its own buffer and
// never recurses; script tags and the bodies of scripts and forms are cut out
// of that copy as they are read, by moving the short stretch read since the
// last flush instead of the rest of the page, so the whole scan stays linear
// in the page's size.
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Options.h"
#include "engine/XParser.h"

class ILinkSink;
class IScriptDownloader;

class CHtmlParser : public CXParser {
public:
    // The work buffer: 256 KB; every copy into it is cut to one byte less
    // and terminated.
    static constexpr size_t kWorkBufferSize = 262144;
    static constexpr size_t kMaxCopy = kWorkBufferSize - 1;
    static constexpr size_t kScriptCacheSize = 32;
    // Bounds against hostile pages: the script page (the rewrites can make it
    // longer than the page) and the page title.
    static constexpr size_t kMaxScriptPage = size_t(32) << 20;
    static constexpr size_t kMaxPageTitle = 1023;
    // The page copy's and the script page's buffers are kept between pages
    // up to this size.
    static constexpr size_t kKeptPageBuffer = size_t(4) << 20;

    CHtmlParser();

    // Scans the page (the text is copied; the caller's stays as it is). Links
    // go to the link sink with the page as referrer, the task id and level + 1.
    // False only when the scan could not be set up; a scan cut short still
    // gives true with what it found.
    bool Parse(std::string_view text, std::string_view pageUrl, std::string_view incomingTitle,
               int taskId, int level);

    // Set before each page to the task's script support; 0 builds no script
    // page and fetches no external script.
    void SetScriptPageFlag(int flag) { m_scriptPageFlag = flag; }
    int ScriptPageFlag() const { return m_scriptPageFlag; }
    // The worker's HTTP client, for external scripts (not owned; may be none).
    void SetInternet(IScriptDownloader* internet) { m_internet = internet; }
    void SetLinkSink(ILinkSink* sink) { m_linkSink = sink; }
    // Set by the run's stop; the scan ends at the next tag.
    void SetStopFlag(int stop) { m_stop.store(stop); }

    const std::string& ScriptPage() const { return m_scriptPage; }
    const std::string& PageTitle() const { return m_pageTitle; }
    const std::string& FormName() const { return m_formName; }

    // Moves pos to the next character of text[0, len) that is in delimiters
    // and returns true; returns false with pos at len when the text ends
    // first. A comment opened by "<!-" is passed over to its "->", and comes
    // before the delimiter test. When delimiters hold none of '"', '\'' and
    // '<', quoted stretches are passed over as well; a quote after a
    // backslash, or between two "/", opens none, and with '>' among the
    // delimiters a line end also closes one.
    static bool FindToken(std::string_view delimiters, const char* text, size_t& pos, size_t len);

    // Copies the smaller of count and kWorkBufferSize - 1 bytes of text and a
    // NUL into the work buffer; returns the number of bytes copied.
    size_t SetWorkBuffer(const char* text, size_t count);
    const char* WorkBuffer() const { return m_workBuffer.get(); }

private:
    struct CachedScript {
        std::string url;
        std::string content;
    };

    void ParseDocument();
    bool NextTag();
    void ParseAttributes(size_t pos, size_t end);
    // 1 with the script's URL for an external script, else 0.
    int HandleTag(std::string& scriptUrl);
    void HandleScript(int& result, std::string& scriptUrl);
    void HandleLinkTag();
    void HandleForm();
    void HandleMediaTag();
    void HandleInput();
    void HandleDiv();

    std::string ReadScriptBody();
    std::string ReadFormBody();
    // The element body [start, bodyEnd) (at most kMaxCopy bytes); the page
    // from start to cutEnd is cut and parsing goes on at cutEnd.
    std::string TakeBody(size_t start, size_t bodyEnd, size_t cutEnd);
    std::string FetchScript(const std::string& url);
    void AppendExternalScript(const std::string& url);

    // FindToken over the live page, from pos up to end.
    bool Find(std::string_view delimiters, size_t& pos, size_t end) const;
    // Removes [from, to) of the page; the text before it moves up to `to`.
    void Cut(size_t from, size_t to);
    // The title the text after the tag gives (its first 64 characters when
    // the text up to the next "<", trimmed, has 10 or more), or "".
    const std::string& FollowingTitle();
    std::string LinkTitle(const std::string& altText);
    void MakeLink(std::string value, const std::string& title);
    void AppendScriptPage(std::string_view text);
    std::string Rewrite(std::string collection) const;
    std::string LanguageAttributes() const;

    std::string m_scriptPage;
    IScriptDownloader* m_internet = nullptr;
    ILinkSink* m_linkSink = nullptr;
    int m_scriptPageFlag = 1;
    std::string m_pageTitle;
    std::string m_incomingTitle;
    std::atomic<int> m_stop{0};
    std::array<CachedScript, kScriptCacheSize> m_scriptCache;
    size_t m_cacheCount = 0;
    size_t m_cacheNext = 0;
    std::string m_tagName;
    std::vector<COptions> m_attributes;
    std::unique_ptr<char[]> m_workBuffer;
    int m_taskId = 0;
    std::string m_scripts;
    std::string m_forms;
    std::string m_events;
    std::string m_formName;
    int m_level = 0;

    // The page being scanned. Text before m_origin is gone (moved or cut);
    // m_flush is where the next flush into the script page starts.
    std::string m_page;
    size_t m_origin = 0;
    size_t m_flush = 0;
    size_t m_pos = 0;
    size_t m_tagStart = 0;
    bool m_followingKnown = false;
    std::string m_followingTitle;
};
