/*
 * Bridges the login browser's cookies and the program's cookie store, which holds Netscape
 * cookie-file lines. NetscapeLineOf and CookieOfNetscapeLine turn a QNetworkCookie into a
 * tab-separated line and back, refusing anything a single line cannot carry.
 * LoadStoreCookiesIntoBrowser reads the store's lines back into the profile. LoginBrowserProfile
 * builds the profile once, and its signal handlers write every cookie the browser adds or removes
 * back to the store.
 */
#include "engine/qt/LoginProfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineDownloadRequest>
#include <vector>

#include "platform/inet/CookieStore.h"

namespace kv {

namespace {

// Marks an HttpOnly cookie at the start of a line. sizeof minus the terminating zero is the prefix
// length that gets cut off.
constexpr char kHttpOnlyMark[] = "#HttpOnly_";

// Tab, CR and LF all fall below 0x20, so a name or value holding one would split the line or break
// it.
bool HasLineBreakingBytes(const QByteArray& text)
{
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

// n tabs give n+1 fields and empty fields are kept. "a\t\tb" gives "a", "", "b", and an empty line
// gives one empty field.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// The URL the browser needs to accept a cookie for its domain.
QUrl OriginOf(const QNetworkCookie& cookie, const QString& host)
{
    // The browser takes a cookie only for a matching origin, so a Secure cookie gets https; an
    // empty path falls back to "/".
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(cookie.path().isEmpty() ? QStringLiteral("/") : cookie.path());
    return origin;
}

} // namespace

std::string NetscapeLineOf(const QNetworkCookie& cookie)
{
    const QString domain = cookie.domain();
    // Refuses what one line cannot hold: a missing domain or name, control bytes in the name or
    // value, or tabs in the domain or path.
    if (domain.isEmpty() || cookie.name().isEmpty() || HasLineBreakingBytes(cookie.name()) ||
        HasLineBreakingBytes(cookie.value()) || domain.contains(QLatin1Char('\t')) ||
        cookie.path().contains(QLatin1Char('\t')))
        return std::string();
    std::string line = cookie.isHttpOnly() ? kHttpOnlyMark : "";
    line += domain.toStdString();
    // The second field says whether subdomains match. ".example.com" gives TRUE and a bare host
    // gives FALSE, which CookieOfNetscapeLine reads back as host-only.
    line += domain.startsWith(QLatin1Char('.')) ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path().isEmpty() ? std::string("/") : cookie.path().toStdString();
    line += cookie.isSecure() ? "\tTRUE\t" : "\tFALSE\t";
    // A session cookie is written with expiry 0; any other as seconds since the epoch.
    line += cookie.isSessionCookie() ? std::string("0") : std::to_string(cookie.expirationDate().toSecsSinceEpoch());
    line += "\t" + cookie.name().toStdString() + "\t" + cookie.value().toStdString();
    // The built line must also get a key from CookieStore::KeyOf, or "" is returned as for any
    // refused cookie.
    return CookieStore::KeyOf(line).empty() ? std::string() : line;
}

std::optional<QNetworkCookie> CookieOfNetscapeLine(const std::string& line)
{
    if (CookieStore::KeyOf(line).empty())
        return std::nullopt;
    std::string text = line;
    const bool httpOnly = text.rfind(kHttpOnlyMark, 0) == 0;
    if (httpOnly)
        text.erase(0, sizeof kHttpOnlyMark - 1);
    // Fields by position: domain, subdomain flag, path, Secure, expiry, name, value.
    const auto f = SplitTabs(text);
    QNetworkCookie cookie(QByteArray::fromStdString(f[5]), QByteArray::fromStdString(f[6]));
    // A host-only cookie keeps no domain: the browser then holds it for
    // that host alone.
    if (f[1] == "TRUE")
        cookie.setDomain(QString::fromStdString(f[0]));
    cookie.setPath(QString::fromStdString(f[2]));
    cookie.setSecure(f[3] == "TRUE");
    cookie.setHttpOnly(httpOnly);
    // Expiry 0, or text strtoll cannot read (which also yields 0), leaves a session cookie, as
    // NetscapeLineOf writes one.
    const long long expiry = std::strtoll(f[4].c_str(), nullptr, 10);
    if (expiry != 0)
        cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expiry));
    return cookie;
}

void LoadStoreCookiesIntoBrowser()
{
    QWebEngineCookieStore* store = LoginBrowserProfile()->cookieStore();
    for (const std::string& line : CookieStore::Instance().Lines()) {
        const auto cookie = CookieOfNetscapeLine(line);
        if (!cookie)
            continue;
        // The origin's host is the first field after the HttpOnly mark is cut, less a leading dot:
        // "#HttpOnly_.example.com\t..." gives "example.com".
        std::string host = SplitTabs(line.rfind(kHttpOnlyMark, 0) == 0 ? line.substr(sizeof kHttpOnlyMark - 1) : line)[0];
        if (!host.empty() && host[0] == '.')
            host.erase(0, 1);
        store->setCookie(*cookie, OriginOf(*cookie, QString::fromStdString(host)));
    }
}

QWebEngineProfile* LoginBrowserProfile()
{
    // Built on the first call with the application object as parent; every later call returns the
    // same profile.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());  // off the record: keeps nothing on disk
        p->setHttpCacheType(QWebEngineProfile::NoCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QObject::connect(p, &QWebEngineProfile::downloadRequested,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        QWebEngineCookieStore* cookies = p->cookieStore();
        // Each cookie the browser sets goes to the store as a line; one NetscapeLineOf refuses is
        // skipped.
        QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, p, [](const QNetworkCookie& cookie) {
            const std::string line = NetscapeLineOf(cookie);
            if (!line.empty())
                CookieStore::Instance().AddLine(line);
        });
        QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, p, [](const QNetworkCookie& cookie) {
            // A cookie the browser drops is dropped everywhere: an expired
            // copy replaces it, which the sessions discard and the next save
            // leaves out.
            QNetworkCookie expired = cookie;
            // One second past the epoch is long gone, so the copy reads as expired. Zero would
            // have been written as a session cookie instead.
            expired.setExpirationDate(QDateTime::fromSecsSinceEpoch(1));
            const std::string line = NetscapeLineOf(expired);
            if (!line.empty())
                CookieStore::Instance().AddLine(line);
        });
        return p;
    }();
    return profile;
}

} // namespace kv
