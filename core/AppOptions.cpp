#include "core/AppOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/secret/SecretBox.h"
#include "platform/settings/SettingsStore.h"

CAppOptions theOptions;

namespace {

struct NumberOption {
    const char* section;
    const char* value;
    uint32_t CAppOptions::*member;
    uint32_t def;
    uint32_t max;  // 0: none
};

constexpr NumberOption kNumbers[] = {
    {"CONNECTION", "USEPROXY", &CAppOptions::useProxy, 0, 0},
    {"DOWNLOAD", "THREAD", &CAppOptions::threadCount, 10, CAppOptions::kMaxThread},
    {"DOWNLOAD", "DELAY", &CAppOptions::delay, 0, CAppOptions::kMaxDelay},
    {"DOWNLOAD", "FREESPACE", &CAppOptions::freeSpace, 20, CAppOptions::kMaxFreeSpace},
    {"DOWNLOAD", "RETRY", &CAppOptions::retry, 5, CAppOptions::kMaxRetry},
    {"DOWNLOAD", "TIMEOUT", &CAppOptions::timeout, 180, CAppOptions::kMaxTimeout},
    {"DOWNLOAD", "MAXPICTURE", &CAppOptions::maxPicture, 0, CAppOptions::kMaxPicture},
    {"DOWNLOAD", "NOCOOKIE", &CAppOptions::noCookie, 0, 0},
    {"DOWNLOAD", "AUTOSAVEQ", &CAppOptions::autoSaveQueue, 0, 0},
    {"DIAL", "AUTODAIL", &CAppOptions::autoDial, 0, 0},
    {"DIAL", "AUTODISCONNECT", &CAppOptions::autoDisconnect, 0, 0},
    {"DIAL", "RETRY", &CAppOptions::dialRetry, 0, 0},
    {"BROWSER", "AUTOSEL", &CAppOptions::autoSelect, 1, 0},
    {"BROWSER", "SAVETHUMB", &CAppOptions::saveThumb, 1, 0},
    {"BROWSER", "TRAYICON", &CAppOptions::trayIcon, 1, 0},
    {"BROWSER", "FITPAGE", &CAppOptions::fitPage, 1, 0},
    {"BROWSER", "PICPERPAGE", &CAppOptions::picPerPage, 24, 0},
    {"BROWSER", "THUMBWIDTH", &CAppOptions::thumbWidth, 100, 0},
    {"BROWSER", "THUMBHEIGHT", &CAppOptions::thumbHeight, 90, 0},
    {"SLIDESHOW", "REPEAT", &CAppOptions::slideRepeat, 1, 0},
    {"SLIDESHOW", "EFFECT", &CAppOptions::slideEffect, 1, 0},
    {"SLIDESHOW", "HIDECURSOR", &CAppOptions::slideHideCursor, 1, 0},
    {"SLIDESHOW", "TYPE", &CAppOptions::slideType, 0, 0},
    {"SLIDESHOW", "DELAY", &CAppOptions::slideDelay, 3, 0},
    {"PROJECT", "TYPE", &CAppOptions::projectType, 0, 0},
    {"PROJECT", "TIPS", &CAppOptions::showTips, 1, 0},
    {"PROJECT", "NPDSTARTUP", &CAppOptions::startupDialog, 1, 0},
    {"PROJECT", "SHOWSPLASH", &CAppOptions::showSplash, 1, 0},
};

struct TextOption {
    const char* section;
    const char* value;
    std::string CAppOptions::*member;
    const char* def;
};

// PROXYPORT and PROXYPASSWD are texts too, handled on their own.
constexpr TextOption kTexts[] = {
    {"CONNECTION", "PROXYADDRESS", &CAppOptions::proxyAddress, ""},
    {"CONNECTION", "PROXYUSER", &CAppOptions::proxyUser, ""},
    {"CONNECTION", "AGENT", &CAppOptions::agent, CAppOptions::kDefaultAgent},
    {"BROWSER", "EXTVIEWER", &CAppOptions::extViewer, ""},
};

constexpr const char* kConnection = "CONNECTION";
constexpr const char* kProxyPort = "PROXYPORT";
constexpr const char* kProxyPassword = "PROXYPASSWD";

// A port text read as a number: leading blanks and decimal digits, as the
// C library reads it; anything else gives 0.
uint32_t ParsePort(const std::string& text)
{
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

} // namespace

void CAppOptions::ApplyMaxima()
{
    for (const NumberOption& n : kNumbers)
        if (n.max != 0)
            this->*n.member = std::min(this->*n.member, n.max);
}

int CAppOptions::Load()
{
    return Load(kv::theSettings(), kv::theSecretBox());
}

int CAppOptions::Load(kv::SettingsStore& store, kv::SecretBox& box)
{
    for (const NumberOption& n : kNumbers)
        this->*n.member = static_cast<uint32_t>(store.GetInt(n.section, n.value, static_cast<int>(n.def)));
    for (const TextOption& t : kTexts)
        this->*t.member = store.GetString(t.section, t.value, t.def);
    proxyPort = ParsePort(store.GetString(kConnection, kProxyPort, ""));

    const std::string stored = store.GetString(kConnection, kProxyPassword, "");
    const kv::SecretBox::Form form = box.UnprotectText(stored, proxyPassword);
    if (form == kv::SecretBox::Form::Plain) {
        // A plain password of older settings: store it protected at once, so
        // it stays in the clear no longer than this start.
        std::string protectedText;
        if (box.ProtectText(proxyPassword, protectedText))
            store.WriteString(kConnection, kProxyPassword, protectedText);
    }
    ApplyMaxima();
    return 1;
}

int CAppOptions::Save()
{
    return Save(kv::theSettings(), kv::theSecretBox());
}

int CAppOptions::Save(kv::SettingsStore& store, kv::SecretBox& box)
{
    ApplyMaxima();
    bool ok = true;
    for (const NumberOption& n : kNumbers)
        ok = store.WriteInt(n.section, n.value, static_cast<int>(this->*n.member)) && ok;
    for (const TextOption& t : kTexts)
        ok = store.WriteString(t.section, t.value, this->*t.member) && ok;
    ok = store.WriteString(kConnection, kProxyPort, std::to_string(proxyPort)) && ok;
    std::string protectedText;
    if (box.ProtectText(proxyPassword, protectedText))
        ok = store.WriteString(kConnection, kProxyPassword, protectedText) && ok;
    else
        ok = false;  // never store it in the clear
    store.Flush();
    return ok ? 1 : 0;
}
