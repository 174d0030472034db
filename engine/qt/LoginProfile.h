#pragma once
// The profile of the visible login browser and its cookie bridge (GUI
// thread).
//
// The program keeps one cookie store (CookieStore, Cookies.txt): the login
// browser's profile keeps none of its own on disk (off the record, no cache).
// When the profile is first used it is filled from the store; every cookie the
// browser sets or drops goes back to the store and to the live HTTP sessions
// at once, so a login in the browser logs the crawler in. Domain, path,
// Secure and HttpOnly travel with each cookie: a site's cookie never reaches
// another host, and a Secure one never goes over plain HTTP.
#include <QNetworkCookie>
#include <optional>
#include <string>

class QWebEngineProfile;

namespace kv {

QWebEngineProfile* LoginBrowserProfile();

// Writes the store's cookies into the profile again (a run may have set new
// ones since).
void LoadStoreCookiesIntoBrowser();

// A browser cookie as a Netscape cookie-file line, and back; "" / nullopt
// for what cannot be written as one.
std::string NetscapeLineOf(const QNetworkCookie& cookie);
std::optional<QNetworkCookie> CookieOfNetscapeLine(const std::string& line);

} // namespace kv
