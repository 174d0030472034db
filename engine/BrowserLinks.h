#pragma once
// The browser host's rules that do not depend on the browser engine: how a
// captured navigation or a document link becomes a CapturedLink (the
// "about:" prefix, resolution against the page URL, the escaped query), how a
// script's message box is answered in a hidden page, and the login dialog's
// caption.
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/XParser.h"

// Letters, digits and ! $ % & ' ( ) * + , - . = @ \ _ ~ stay as they are in
// an escaped query.
bool IsUnreservedUrlChar(unsigned char c);

// Every byte that is not unreserved becomes "%XX" (upper-case hex). A result
// longer than kMaxEscapedQuery characters cannot be made: false, and out is
// left empty.
inline constexpr size_t kMaxEscapedQuery = 4095;
bool UrlEscape(std::string_view text, std::string& out);

// text without a leading "about:blank" or "about:".
std::string_view StripAboutPrefix(std::string_view text);

// An address as a browser reads it from a document: leading and trailing
// spaces and control characters trimmed, tabs and line ends inside removed.
std::string BrowserLinkText(std::string_view raw);

// Turns the links of a hidden page into absolute URLs against the page URL.
// A page URL without an ftp, http or https scheme gets "http://" in front
// (once, and kept) before a relative link is resolved against it.
class CBrowserLinkResolver : private CXParser {
public:
    void SetPageUrl(std::string_view url) { CXParser::SetPageUrl(url); }
    const std::string& PageUrl() const { return BaseUrl(); }

    // Resolved URL, or "" when the link gives none.
    std::string Resolve(std::string link);

    // A document link as the collector found it (raw attribute text): the
    // "about:" prefix removed, resolved, and the part after a "?" standing
    // after the first character and before the last escaped. "" when the
    // link gives nothing or its query cannot be escaped.
    std::string CollectedUrl(std::string_view raw);
};

// A navigation the page attempted, as it is recorded: "about:" prefix
// removed; "" means it is not recorded.
inline std::string CapturedNavigationUrl(std::string_view url)
{
    return std::string(StripAboutPrefix(url));
}

// Titles of collected links are cut to this many characters.
inline constexpr int kMaxLinkTitle = 64;

// The answer a hidden page gives a script's message box, by its button set
// (MB_OK = 0 ... MB_CANCELTRYCONTINUE = 6) and default button (0, 1, 2 for
// the first, second, third); 0 means "no answer".
enum MessageBoxAnswer { kNoAnswer = 0, kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdYes = 6, kIdNo = 7,
                        kIdContinue = 11 };
int HiddenMessageBoxAnswer(int buttons, int defaultButton);

// "Login Form-%s" with the status text less its "about:" prefix, or the
// login URL when that leaves nothing.
std::string LoginFormCaption(std::string_view statusText, std::string_view loginUrl);
