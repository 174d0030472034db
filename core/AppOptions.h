#pragma once
// The program-wide options, kept in the settings store in six sections
// (CONNECTION, DOWNLOAD, DIAL, BROWSER, SLIDESHOW, PROJECT). Numbers are
// unsigned 32-bit, as the registry's numbers were; the download values have
// maxima, applied both on load and on save, and no minima.
//
// Every option is written once, in the table that AppOptionFields() walks:
// store section and value name, default, stored maximum and the range its
// settings page accepts. Construction, Load, Save and the option pages all
// read that table.
//
// The proxy password is plain in memory and protected in the store; a plain
// value of older settings is read and replaced by its protected form.
#include <cstdint>
#include <span>
#include <string>

namespace kv {
class SecretBox;
class SettingsStore;
}

class CAppOptions {
public:
    // Every option at its default.
    CAppOptions();

    // CONNECTION
    uint32_t useProxy;
    std::string proxyAddress;
    uint32_t proxyPort;            // stored as decimal text
    std::string proxyUser;
    std::string proxyPassword;     // plain; stored protected
    std::string agent;
    // DOWNLOAD
    uint32_t threadCount;          // THREAD
    uint32_t delay;                // between the requests of a thread
    uint32_t freeSpace;            // the run pauses below this free disk space
    uint32_t retry;                // attempts per link
    uint32_t timeout;              // seconds
    uint32_t maxPicture;           // the run pauses after this many; 0 no limit
    uint32_t noCookie;
    uint32_t autoSaveQueue;        // minutes between queue saves; 0 never
    // DIAL (only kept)
    uint32_t autoDial;             // AUTODAIL
    uint32_t autoDisconnect;
    uint32_t dialRetry;
    // BROWSER
    uint32_t autoSelect;
    uint32_t saveThumb;
    uint32_t trayIcon;
    uint32_t fitPage;
    std::string extViewer;         // only kept
    uint32_t picPerPage;           // may be 0: use PicturesPerPage() to divide
    uint32_t thumbWidth;
    uint32_t thumbHeight;
    // SLIDESHOW
    uint32_t slideRepeat;
    uint32_t slideEffect;
    uint32_t slideHideCursor;
    uint32_t slideType;            // 0 forward, 1 reverse, 2 random
    uint32_t slideDelay;           // seconds per picture
    // PROJECT
    uint32_t projectType;          // new project default: 0 standard, 1 lite
    uint32_t showTips;
    uint32_t startupDialog;        // NPDSTARTUP
    uint32_t showSplash;

    // Reads every value with its default and applies the maxima. 1, or 0 when
    // the store fails.
    int Load();
    int Load(kv::SettingsStore& store, kv::SecretBox& box);
    // Applies the maxima, then writes every value. 1, or 0 on failure (also
    // when the proxy password cannot be protected: it is then not stored).
    int Save();
    int Save(kv::SettingsStore& store, kv::SecretBox& box);

    // Pictures per page for paging arithmetic: never below 1.
    uint32_t PicturesPerPage() const { return picPerPage ? picPerPage : 1; }

    void ApplyMaxima();
};

extern CAppOptions theOptions;

// One program option as the table holds it.
struct COptionField {
    enum Kind : uint8_t {
        Number,    // a registry number
        Text,      // a registry string
        Port,      // a number stored as unsigned decimal text
        Password,  // a text stored protected
    };
    const char* section;
    const char* value;
    Kind kind;
    uint32_t CAppOptions::*number;   // Number and Port, else null
    std::string CAppOptions::*text;  // Text and Password, else null
    uint32_t defaultNumber;
    const char* defaultText;
    uint32_t maximum;                // applied on load and save; 0 none
    // Numbers: the range the settings page accepts. Texts: pageMax is the
    // byte limit of the page's edit (0 none).
    uint32_t pageMin;
    uint32_t pageMax;
    bool onPage;                     // edited by a settings page

    // The range of the page's spin button: what the page accepts, cut at the
    // stored maximum (so the spin never offers a value the save would cut).
    uint32_t SpinMax() const { return maximum != 0 && maximum < pageMax ? maximum : pageMax; }
};

// Every option, in store order.
std::span<const COptionField> AppOptionFields();
// The table row of an option member; every member has one.
const COptionField& AppOptionField(uint32_t CAppOptions::*member);
const COptionField& AppOptionField(std::string CAppOptions::*member);
// Copies the options a settings page edits from `from` into `to`.
void CopyPageOptions(const CAppOptions& from, CAppOptions& to);
