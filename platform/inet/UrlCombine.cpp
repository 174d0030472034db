/*
 * Resolves a reference against a base URL. CombineUrl cuts both texts at their first NUL and takes
 * the base's scheme, failing without one. Split breaks each text into a Reference; the reference
 * is split under its own scheme, or else the base's, which decides whether backslashes count as
 * slashes. The target's parts are then picked case by case, with Merge and RemoveDotSegments
 * building its path, and the parts are joined back into text. No percent-encoding is added or
 * removed.
 */
#include "platform/inet/UrlCombine.h"

#include "platform/inet/UrlCrack.h"
#include "platform/text/Text.h"

namespace kv {

namespace {

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeChar(char c)
{
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The parts of a URI reference (RFC 3986, appendix B).
struct Reference {
    // The has-flags keep an empty part apart from a missing one: "h/?" has an empty query and "h/"
    // has none, and only the first gets a "?" on output.
    bool hasScheme = false;
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

std::string_view CutAtNul(std::string_view s)
{
    // Without a NUL, find returns npos and substr keeps the whole view.
    return s.substr(0, s.find('\0'));
}

bool SchemeOf(std::string_view text, std::string_view& scheme)
{
    // A scheme is a letter, then scheme characters, then ":". So "http:x" gives "http", while
    // "/a:b", "a/b:c" and text with no ":" give none.
    if (text.empty() || !IsAlpha(text[0]))
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ':') {
            scheme = text.substr(0, i);
            return true;
        }
        if (!IsSchemeChar(text[i]))
            return false;
    }
    return false;
}

bool BackslashIsSlash(std::string_view scheme)
{
    return EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https") || EqualsNoCase(scheme, "ftp");
}

// Splits text; in web and ftp URLs (scheme given by effectiveScheme) a "\"
// before the query or fragment is read as "/".
Reference Split(std::string_view text, std::string_view effectiveScheme)
{
    // The rewrite works on a copy and stops at the first "?" or "#", so "a\b?c\d" becomes
    // "a/b?c\d".
    std::string work(text);
    if (BackslashIsSlash(effectiveScheme)) {
        for (char& c : work) {
            if (c == '?' || c == '#')
                break;
            if (c == '\\')
                c = '/';
        }
    }

    Reference r;
    std::string_view rest = work;
    std::string_view scheme;
    if (SchemeOf(rest, scheme)) {
        r.hasScheme = true;
        r.scheme.assign(scheme);
        rest.remove_prefix(scheme.size() + 1);
    }
    // The authority runs to the first "/", "?" or "#"; for "//h" alone, rest becomes empty.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t end = FindAny(rest, '/', '?', '#');
        r.hasAuthority = true;
        r.authority.assign(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    // The fragment is split off first, so a "?" after "#" stays in it: "p#a?b" gives fragment
    // "a?b" and no query.
    const size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        r.hasFragment = true;
        r.fragment.assign(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        r.hasQuery = true;
        r.query.assign(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    r.path.assign(rest);
    return r;
}

std::string Merge(const Reference& base, std::string_view path)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + std::string(path);
    const size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return std::string(path);
    return base.path.substr(0, slash + 1) + std::string(path);
}

} // namespace

bool CombineUrl(std::string_view baseText, std::string_view referenceText, std::string& result)
{
    baseText = CutAtNul(baseText);
    referenceText = CutAtNul(referenceText);

    std::string_view baseScheme;
    if (!SchemeOf(baseText, baseScheme))
        return false;
    const Reference base = Split(baseText, baseScheme);

    std::string_view refScheme;
    const bool refHasScheme = SchemeOf(referenceText, refScheme);
    Reference ref = Split(referenceText, refHasScheme ? refScheme : baseScheme);
    if (ref.hasScheme && !ref.hasAuthority && EqualsNoCase(ref.scheme, base.scheme))
        ref.hasScheme = false;

    Reference target;
    if (ref.hasScheme) {
        target = ref;
        target.path = RemoveDotSegments(ref.path);
    } else {
        if (ref.hasAuthority) {
            target.hasAuthority = true;
            target.authority = ref.authority;
            target.path = RemoveDotSegments(ref.path);
            target.hasQuery = ref.hasQuery;
            target.query = ref.query;
        } else {
            // With an empty reference path the base path is kept as it is, and the base query too
            // unless the reference has its own: "#f" changes only the fragment, "?q" only the
            // query and fragment.
            if (ref.path.empty()) {
                target.path = base.path;
                target.hasQuery = ref.hasQuery || base.hasQuery;
                target.query = ref.hasQuery ? ref.query : base.query;
            } else {
                // Paths starting with "/" are taken as they are, others are merged with the
                // base's; both then lose "." and ".." segments.
                target.path = RemoveDotSegments(ref.path[0] == '/' ? ref.path : Merge(base, ref.path));
                target.hasQuery = ref.hasQuery;
                target.query = ref.query;
            }
            target.hasAuthority = base.hasAuthority;
            target.authority = base.authority;
        }
        target.hasScheme = true;
        target.scheme = base.scheme;
        target.hasFragment = ref.hasFragment;
        target.fragment = ref.fragment;
    }

    // "//" is written only when there is an authority, so a base such as "mailto:x" comes back
    // without slashes.
    std::string out = target.scheme + ":";
    if (target.hasAuthority)
        out += "//" + target.authority;
    out += target.path;
    if (target.hasQuery)
        out += "?" + target.query;
    if (target.hasFragment)
        out += "#" + target.fragment;
    result = std::move(out);
    return true;
}

} // namespace kv
