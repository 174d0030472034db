/*
 * Keeps the program's options in one global CAppOptions and describes each option in one table
 * row. A row holds the settings section and value name, the kind, a pointer to the member, the
 * default, the stored maximum, the page range or text limit, and whether the options page shows
 * it. Construction, copying from the page, capping, loading and saving all walk that table. Load
 * reads every row and then caps numbers. Save caps first, writes every row with passwords only in
 * protected form, then flushes once.
 */
#include "core/AppOptions.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/secret/SecretBox.h"
#include "platform/settings/SettingsStore.h"

CAppOptions theOptions;

namespace {

using O = CAppOptions;
using F = COptionField;

// A number: default, stored maximum (0 none), page range, on a page.
constexpr F Num(const char* section, const char* value, uint32_t O::*member, uint32_t def, uint32_t max,
                uint32_t pageMin, uint32_t pageMax, bool onPage = true)
{
    // Arguments fill the row in field order; the text member and text default stay null.
    return {section, value, F::Number, member, nullptr, def, nullptr, max, pageMin, pageMax, onPage};
}
// A number the page shows as a check box or a radio group.
constexpr F Flag(const char* section, const char* value, uint32_t O::*member, uint32_t def, bool onPage = true)
{
    return Num(section, value, member, def, 0, 0, 0, onPage);
}
constexpr F Txt(const char* section, const char* value, std::string O::*member, const char* def, uint32_t limit,
                bool onPage = true, F::Kind kind = F::Text)
{
    // The limit takes the slot Num fills with the page maximum.
    return {section, value, kind, nullptr, member, 0, def, 0, 0, limit, onPage};
}

constexpr bool kKept = false;  // loaded and saved, on no page

// Example: THREAD defaults to 10, is capped at 50 on load and save, and the page allows 1 to 50.
// PROXYPORT is a number stored as text, with range 0 to 65535 and no cap.
constexpr F kFields[] = {
    Flag("CONNECTION", "USEPROXY", &O::useProxy, 0),
    Txt("CONNECTION", "PROXYADDRESS", &O::proxyAddress, "", 0),
    {"CONNECTION", "PROXYPORT", F::Port, &O::proxyPort, nullptr, 0, nullptr, 0, 0, 65535, true},
    Txt("CONNECTION", "PROXYUSER", &O::proxyUser, "", 64),
    Txt("CONNECTION", "PROXYPASSWD", &O::proxyPassword, "", 64, true, F::Password),
    Txt("CONNECTION", "AGENT", &O::agent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)", 64),
    Num("DOWNLOAD", "THREAD", &O::threadCount, 10, 50, 1, 50),
    Num("DOWNLOAD", "DELAY", &O::delay, 0, 999, 0, 999),
    Num("DOWNLOAD", "FREESPACE", &O::freeSpace, 20, 999, 0, 9999),
    Num("DOWNLOAD", "RETRY", &O::retry, 5, 99, 0, 99),
    Num("DOWNLOAD", "TIMEOUT", &O::timeout, 180, 999, 1, 999),
    Num("DOWNLOAD", "MAXPICTURE", &O::maxPicture, 0, 999999, 0, 999999),
    Flag("DOWNLOAD", "NOCOOKIE", &O::noCookie, 0),
    Num("DOWNLOAD", "AUTOSAVEQ", &O::autoSaveQueue, 0, 0, 0, 999),
    Flag("DIAL", "AUTODAIL", &O::autoDial, 0, kKept),
    Flag("DIAL", "AUTODISCONNECT", &O::autoDisconnect, 0, kKept),
    Flag("DIAL", "RETRY", &O::dialRetry, 0, kKept),
    Flag("BROWSER", "AUTOSEL", &O::autoSelect, 1),
    Flag("BROWSER", "SAVETHUMB", &O::saveThumb, 1),
    Flag("BROWSER", "TRAYICON", &O::trayIcon, 1),
    Flag("BROWSER", "FITPAGE", &O::fitPage, 1),
    Txt("BROWSER", "EXTVIEWER", &O::extViewer, "", 0, kKept),
    Num("BROWSER", "PICPERPAGE", &O::picPerPage, 24, 0, 1, 500),
    Num("BROWSER", "THUMBWIDTH", &O::thumbWidth, 100, 0, 0, 0, kKept),
    Num("BROWSER", "THUMBHEIGHT", &O::thumbHeight, 90, 0, 0, 0, kKept),
    Flag("SLIDESHOW", "REPEAT", &O::slideRepeat, 1),
    Flag("SLIDESHOW", "EFFECT", &O::slideEffect, 1),
    Flag("SLIDESHOW", "HIDECURSOR", &O::slideHideCursor, 1),
    Flag("SLIDESHOW", "TYPE", &O::slideType, 0),
    Num("SLIDESHOW", "DELAY", &O::slideDelay, 3, 0, 0, 99),
    Flag("PROJECT", "TYPE", &O::projectType, 0),
    Flag("PROJECT", "TIPS", &O::showTips, 1),
    Flag("PROJECT", "NPDSTARTUP", &O::startupDialog, 1),
    Flag("PROJECT", "SHOWSPLASH", &O::showSplash, 1),
};

// A port text read as a number: leading blanks and decimal digits, as the
// C library reads it; anything else gives 0.
uint32_t ParsePort(const std::string& text)
{
    // "8080x" gives 8080; "abc" gives 0.
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Finds a row by pointer-to-member in its number or text slot, searching the table linearly.
template <class Member>
const F& FieldOf(Member F::*slot, Member member)
{
    for (const F& f : kFields)
        if (f.*slot == member)
            return f;
    std::abort();  // a member without a row is a fault of the table
}

} // namespace

std::span<const COptionField> AppOptionFields() { return kFields; }

const COptionField& AppOptionField(uint32_t CAppOptions::*member) { return FieldOf(&F::number, member); }

const COptionField& AppOptionField(std::string CAppOptions::*member) { return FieldOf(&F::text, member); }

CAppOptions::CAppOptions()
{
    // A row without a number member is treated as text; the port row has one, so it starts at 0.
    for (const F& f : kFields) {
        if (f.number)
            this->*f.number = f.defaultNumber;
        else
            this->*f.text = f.defaultText;
    }
}

void CopyPageOptions(const CAppOptions& from, CAppOptions& to)
{
    // Rows on no page keep the destination's values.
    for (const F& f : kFields) {
        if (!f.onPage)
            continue;
        if (f.number)
            to.*f.number = from.*f.number;
        else
            to.*f.text = from.*f.text;
    }
}

void CAppOptions::ApplyMaxima()
{
    // A zero maximum means no cap; a larger number drops to the maximum.
    for (const F& f : kFields)
        if (f.number && f.maximum != 0)
            this->*f.number = std::min(this->*f.number, f.maximum);
}

int CAppOptions::Load()
{
    return Load(kv::theSettings(), kv::theSecretBox());
}

int CAppOptions::Load(kv::SettingsStore& store, kv::SecretBox& box)
{
    for (const F& f : kFields) {
        switch (f.kind) {
        case F::Number:
            // The stored int is cast to unsigned, so -1 becomes 4294967295, which ApplyMaxima caps
            // where the row has a maximum (THREAD to 50).
            this->*f.number =
                static_cast<uint32_t>(store.GetInt(f.section, f.value, static_cast<int>(f.defaultNumber)));
            break;
        case F::Text:
            this->*f.text = store.GetString(f.section, f.value, f.defaultText);
            break;
        case F::Port:
            // A missing entry reads as the empty string and so as 0.
            this->*f.number = ParsePort(store.GetString(f.section, f.value, ""));
            break;
        case F::Password: {
            const std::string stored = store.GetString(f.section, f.value, f.defaultText);
            // UnprotectText fills the member; its result tells whether the stored text was plain.
            if (box.UnprotectText(stored, this->*f.text) == kv::SecretBox::Form::Plain) {
                // A plain password of older settings: store it protected at
                // once, so it stays in the clear no longer than this start.
                std::string protectedText;
                if (box.ProtectText(this->*f.text, protectedText))
                    store.WriteString(f.section, f.value, protectedText);
            }
            break;
        }
        }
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
    for (const F& f : kFields) {
        switch (f.kind) {
        case F::Number:
            // ok sits on the right so every write is still attempted after a failure.
            ok = store.WriteInt(f.section, f.value, static_cast<int>(this->*f.number)) && ok;
            break;
        case F::Text:
            ok = store.WriteString(f.section, f.value, this->*f.text) && ok;
            break;
        case F::Port:
            // Decimal text, read back by ParsePort.
            ok = store.WriteString(f.section, f.value, std::to_string(this->*f.number)) && ok;
            break;
        case F::Password: {
            std::string protectedText;
            if (box.ProtectText(this->*f.text, protectedText))
                ok = store.WriteString(f.section, f.value, protectedText) && ok;
            else
                ok = false;  // never store it in the clear
            break;
        }
        }
    }
    // Flushed once after all rows, whatever the outcome.
    store.Flush();
    return ok ? 1 : 0;
}
