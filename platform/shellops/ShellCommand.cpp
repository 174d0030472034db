/*
 * Checks addresses before they are handed to the desktop and turns handler command lines into
 * program arguments, by plain string parsing with no shared state.
 */
#include "platform/shellops/ShellCommand.h"

#include "platform/text/Text.h"

namespace kv {

bool IsOpenableUrl(std::string_view url, UrlSchemes allowed)
{
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7F)
            return false;
    const size_t colon = url.find("://");
    if (colon == std::string_view::npos || colon + 3 >= url.size())
        return false;
    const std::string scheme = ToLowerAscii(url.substr(0, colon));
    if (scheme == "http" || scheme == "https")
        return true;
    return scheme == "ftp" && allowed == UrlSchemes::WebAndFtp;
}

std::string CutOpenCommand(std::string_view command)
{
    // The quoted form is tried first so that its quotes are dropped too: app.exe -n "%1" becomes
    // "app.exe -n".
    size_t cut = command.find("\"%1\"");
    if (cut == std::string_view::npos)
        cut = command.find("%1");
    std::string out(command.substr(0, cut == std::string_view::npos ? command.size() : cut));
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::vector<std::string> ExecLineArguments(std::string_view exec)
{
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false;
    bool quoted = false;
    bool quotedArg = false;  // the current argument had quotes: keep it even when empty
    // Quoted text is copied as it stands, so a %u inside quotes stays a literal argument and does
    // not end the line.
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                cur.push_back(exec[++i]);
            } else {
                cur.push_back(c);
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            // An argument that was only a field code expands to nothing.
            if (inArg && (!cur.empty() || quotedArg))
                args.push_back(cur);
            quotedArg = false;
            cur.clear();
            inArg = false;
            continue;
        }
        inArg = true;
        if (c == '"') {
            quoted = true;
            quotedArg = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            const char code = exec[++i];
            if (code == '%') {
                cur.push_back('%');
            } else if (code == 'u' || code == 'U' || code == 'f' || code == 'F') {
                // Text before the code in the same word is kept, so "app -x%f" gives ["app",
                // "-x"].
                if (!cur.empty())
                    args.push_back(cur);
                return args;
            }
            // Other field codes (%i %c %k, deprecated ones) expand to nothing here.
        } else {
            cur.push_back(c);
        }
    }
    if (inArg && (!cur.empty() || quotedArg))
        args.push_back(cur);
    return args;
}

} // namespace kv
