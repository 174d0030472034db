#pragma once
// The process's one cookie store: every HTTP session starts with its cookies
// and gives its own back when it ends, so that a login made once (by the
// crawler or in the login browser) holds for every later request, also after
// the program restarts.
//
// Cookies are kept as lines of the Netscape cookie-file format (domain,
// include-subdomains flag, path, secure flag, expiry, name, value, separated by
// tabs; "#HttpOnly_" before the domain of an HTTP-only cookie). The file is
// "Cookies.txt" in the user's data folder, readable by the user alone (0600),
// and replaced whole at each save.
#include <mutex>
#include <string>
#include <vector>

namespace kv {

// What a live session offers the store (implemented by the session layer).
class CookieSink {
public:
    virtual ~CookieSink() = default;
    // Takes one more cookie (a Netscape line).
    virtual void PushCookie(const std::string& line) = 0;
    // Every cookie the session holds now, as Netscape lines.
    virtual std::vector<std::string> CollectCookies() = 0;
};

class CookieStore {
public:
    static CookieStore& Instance();

    std::string FilePath() const;

    // Every cookie of the store and of the live sessions.
    std::vector<std::string> Lines();
    // Adds or replaces one cookie (same domain, path and name) given as a
    // Netscape line, in the store and in every live session. False for a line
    // that is not a cookie.
    bool AddLine(const std::string& line);
    // Adds or replaces the cookies a session gives back.
    void Merge(const std::vector<std::string>& lines);
    // Collects the live sessions' cookies and writes the file. False when the
    // file cannot be written.
    bool Save();

    // Sessions register while they live and start with the cookies that
    // Attach returns. Detach before anything of the session goes away: a save
    // may be collecting from it meanwhile.
    std::vector<std::string> Attach(CookieSink* sink);
    void Detach(CookieSink* sink);

    // The key that tells two lines of one cookie apart from others (domain
    // without the HTTP-only mark, path and name), or "" for a line that is
    // not a cookie.
    static std::string KeyOf(const std::string& line);

private:
    CookieStore() = default;
    void LoadLocked();
    void MergeLocked(const std::vector<std::string>& lines);

    std::mutex lock_;
    bool loaded_ = false;
    std::vector<std::string> lines_;
    std::vector<CookieSink*> sinks_;
};

} // namespace kv
