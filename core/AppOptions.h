#pragma once
// The program-wide options, kept in the settings store in six sections
// (CONNECTION, DOWNLOAD, DIAL, BROWSER, SLIDESHOW, PROJECT). Numbers are
// unsigned 32-bit, as the registry's numbers were; the download values have
// maxima, applied both on load and on save, and no minima.
//
// The proxy password is plain in memory and protected in the store; a plain
// value of older settings is read and replaced by its protected form.
#include <cstdint>
#include <string>

namespace kv {
class SecretBox;
class SettingsStore;
}

class CAppOptions {
public:
    static constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)";
    static constexpr uint32_t kMaxThread = 50;
    static constexpr uint32_t kMaxDelay = 999;
    static constexpr uint32_t kMaxFreeSpace = 999;
    static constexpr uint32_t kMaxRetry = 99;
    static constexpr uint32_t kMaxTimeout = 999;
    static constexpr uint32_t kMaxPicture = 999999;

    // CONNECTION
    uint32_t useProxy = 0;
    std::string proxyAddress;
    uint32_t proxyPort = 0;        // stored as decimal text
    std::string proxyUser;
    std::string proxyPassword;     // plain; stored protected
    std::string agent = kDefaultAgent;
    // DOWNLOAD
    uint32_t threadCount = 10;     // THREAD
    uint32_t delay = 0;            // between the requests of a thread
    uint32_t freeSpace = 20;       // the run pauses below this free disk space
    uint32_t retry = 5;            // attempts per link
    uint32_t timeout = 180;        // seconds
    uint32_t maxPicture = 0;       // the run pauses after this many; 0 no limit
    uint32_t noCookie = 0;
    uint32_t autoSaveQueue = 0;    // minutes between queue saves; 0 never
    // DIAL (only kept)
    uint32_t autoDial = 0;         // AUTODAIL
    uint32_t autoDisconnect = 0;
    uint32_t dialRetry = 0;
    // BROWSER
    uint32_t autoSelect = 1;
    uint32_t saveThumb = 1;
    uint32_t trayIcon = 1;
    uint32_t fitPage = 1;
    std::string extViewer;         // only kept
    uint32_t picPerPage = 24;      // may be 0: use PicturesPerPage() to divide
    uint32_t thumbWidth = 100;
    uint32_t thumbHeight = 90;
    // SLIDESHOW
    uint32_t slideRepeat = 1;
    uint32_t slideEffect = 1;
    uint32_t slideHideCursor = 1;
    uint32_t slideType = 0;        // 0 forward, 1 reverse, 2 random
    uint32_t slideDelay = 3;       // seconds per picture
    // PROJECT
    uint32_t projectType = 0;      // new project default: 0 standard, 1 lite
    uint32_t showTips = 1;
    uint32_t startupDialog = 1;    // NPDSTARTUP
    uint32_t showSplash = 1;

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
