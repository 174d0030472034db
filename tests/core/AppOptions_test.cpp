/*
 * Checks that CAppOptions loads and saves its settings through a kv::SettingsStore and a
 * kv::SecretBox, using exact section and value names. A table of rows ties each unsigned member,
 * through a pointer to member, to its section, its value name and its default. The tests can then
 * walk every number without naming each field. The fixture gives each test a fresh in-memory store
 * and a secret box whose key file lives in a temporary folder, and Load and Save report success as
 * 1. The tests cover defaults, round trips, maxima on load and save, the proxy port kept as text,
 * the protected proxy password and the process-wide options object.
 */
#include "core/AppOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/secret/SecretBox.h"
#include "platform/settings/SettingsStore.h"
#include "tests/support/TempDir.h"

namespace {

// One stored number: where it lives in the settings, which member of CAppOptions receives it, and
// the value expected when nothing is stored.
struct Row {
    const char* section;
    const char* value;
    // A pointer to member, read and written as o.*member, so that a single loop reaches every
    // field in the table.
    uint32_t CAppOptions::*member;
    uint32_t def;
};

// Every number with its default, by its exact section and value name.
const Row kRows[] = {
    {"CONNECTION", "USEPROXY", &CAppOptions::useProxy, 0},
    {"DOWNLOAD", "THREAD", &CAppOptions::threadCount, 10},
    {"DOWNLOAD", "DELAY", &CAppOptions::delay, 0},
    {"DOWNLOAD", "FREESPACE", &CAppOptions::freeSpace, 20},
    {"DOWNLOAD", "RETRY", &CAppOptions::retry, 5},
    {"DOWNLOAD", "TIMEOUT", &CAppOptions::timeout, 180},
    {"DOWNLOAD", "MAXPICTURE", &CAppOptions::maxPicture, 0},
    {"DOWNLOAD", "NOCOOKIE", &CAppOptions::noCookie, 0},
    {"DOWNLOAD", "AUTOSAVEQ", &CAppOptions::autoSaveQueue, 0},
    {"DIAL", "AUTODAIL", &CAppOptions::autoDial, 0},
    {"DIAL", "AUTODISCONNECT", &CAppOptions::autoDisconnect, 0},
    {"DIAL", "RETRY", &CAppOptions::dialRetry, 0},
    {"BROWSER", "AUTOSEL", &CAppOptions::autoSelect, 1},
    {"BROWSER", "SAVETHUMB", &CAppOptions::saveThumb, 1},
    {"BROWSER", "TRAYICON", &CAppOptions::trayIcon, 1},
    {"BROWSER", "FITPAGE", &CAppOptions::fitPage, 1},
    {"BROWSER", "PICPERPAGE", &CAppOptions::picPerPage, 24},
    {"BROWSER", "THUMBWIDTH", &CAppOptions::thumbWidth, 100},
    {"BROWSER", "THUMBHEIGHT", &CAppOptions::thumbHeight, 90},
    {"SLIDESHOW", "REPEAT", &CAppOptions::slideRepeat, 1},
    {"SLIDESHOW", "EFFECT", &CAppOptions::slideEffect, 1},
    {"SLIDESHOW", "HIDECURSOR", &CAppOptions::slideHideCursor, 1},
    {"SLIDESHOW", "TYPE", &CAppOptions::slideType, 0},
    {"SLIDESHOW", "DELAY", &CAppOptions::slideDelay, 3},
    {"PROJECT", "TYPE", &CAppOptions::projectType, 0},
    {"PROJECT", "TIPS", &CAppOptions::showTips, 1},
    {"PROJECT", "NPDSTARTUP", &CAppOptions::startupDialog, 1},
    {"PROJECT", "SHOWSPLASH", &CAppOptions::showSplash, 1},
};

// Members are built in declaration order, so dir exists before box is given the path of its key
// file inside it.
class AppOptionsTest : public ::testing::Test {
protected:
    kvtest::TempDir dir;
    std::unique_ptr<kv::SettingsStore> store = kv::MakeMemorySettingsStore();
    // The key file belongs to this box; a box built from another key file cannot read what this
    // one protects, as the password test shows.
    kv::SecretBox box{dir.file("user.key")};
};

TEST_F(AppOptionsTest, EmptyStoreGivesEveryDefault)
{
    CAppOptions o;
    // These members start off their defaults, which shows that Load writes the defaults over them
    // instead of leaving the old values.
    o.threadCount = 1;
    o.agent = "x";
    // An empty store is no failure: Load still returns 1 and falls back to every default.
    ASSERT_EQ(o.Load(*store, box), 1);
    for (const Row& r : kRows)
        EXPECT_EQ(o.*r.member, r.def) << r.section << "/" << r.value;
    EXPECT_EQ(o.agent, "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)");
    EXPECT_EQ(o.proxyAddress, "");
    EXPECT_EQ(o.proxyPort, 0u);
    EXPECT_EQ(o.proxyUser, "");
    EXPECT_EQ(o.proxyPassword, "");
    EXPECT_EQ(o.extViewer, "");
    // The defaults of a fresh object are the same.
    const CAppOptions fresh;
    for (const Row& r : kRows)
        EXPECT_EQ(fresh.*r.member, r.def) << r.section << "/" << r.value;
}

TEST_F(AppOptionsTest, EveryValueIsStoredUnderItsName)
{
    CAppOptions o;
    // The counter is reset and replayed below, so each row's expected value is computed again in
    // the same order. The first row gets 1001 % 7 + 1 = 2 and the second 1002 % 7 + 1 = 3, and
    // every value stays between 1 and 7.
    uint32_t n = 1000;
    for (const Row& r : kRows)
        o.*r.member = ++n % 7 + 1;  // within every maximum
    ASSERT_EQ(o.Save(*store, box), 1);
    n = 1000;
    for (const Row& r : kRows)
        EXPECT_EQ(store->GetInt(r.section, r.value, -7), static_cast<int>(++n % 7 + 1)) << r.section << "/" << r.value;
    CAppOptions back;
    // A second object reads the numbers back, which shows that Load uses the same names as Save.
    ASSERT_EQ(back.Load(*store, box), 1);
    for (const Row& r : kRows)
        EXPECT_EQ(back.*r.member, o.*r.member) << r.section << "/" << r.value;
}

TEST_F(AppOptionsTest, MaximaOnLoadAndOnSaveNoMinima)
{
    struct Case {
        const char* value;
        int stored;
        uint32_t loaded;
    };
    // Each case stores one DOWNLOAD value as a signed int, together with the number Load should
    // give. THREAD 80 is capped to 50. THREAD -1 also gives 50, so the number is taken as unsigned
    // before the cap. TIMEOUT 0 stays 0, because no minimum applies.
    const Case cases[] = {
        {"THREAD", 80, 50},      {"THREAD", -1, 50},       {"THREAD", 50, 50},     {"DELAY", 1000, 999},
        {"FREESPACE", 5000, 999}, {"RETRY", 100, 99},       {"TIMEOUT", 0, 0},      {"TIMEOUT", 1000, 999},
        {"MAXPICTURE", 1000000, 999999}, {"MAXPICTURE", 999999, 999999},
    };
    for (const Case& c : cases) {
        store->WriteInt("DOWNLOAD", c.value, c.stored);
        CAppOptions o;
        o.Load(*store, box);
        // Finds the table row for the value name so its member can be read; only DOWNLOAD rows are
        // searched, because every case is a DOWNLOAD value.
        const Row* row = nullptr;
        for (const Row& r : kRows)
            if (std::string(r.section) == "DOWNLOAD" && std::string(r.value) == c.value)
                row = &r;
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(o.*row->member, c.loaded) << c.value << "=" << c.stored;
        // Deleting the value after each case keeps it out of the next case, since every Load reads
        // the whole store.
        store->DeleteValue("DOWNLOAD", c.value);
    }
    // Values without a maximum are taken as stored, as unsigned numbers.
    store->WriteInt("BROWSER", "PICPERPAGE", 0);
    store->WriteInt("SLIDESHOW", "DELAY", -1);
    CAppOptions o;
    o.Load(*store, box);
    EXPECT_EQ(o.picPerPage, 0u);
    // The accessor gives 1 where the stored member is 0, while the member itself keeps the 0 it
    // was loaded with.
    EXPECT_EQ(o.PicturesPerPage(), 1u);
    // The stored -1, taken as an unsigned 32-bit number, is 4294967295.
    EXPECT_EQ(o.slideDelay, 4294967295u);

    // Save applies the same maxima. The member itself becomes 50, not only the stored value, and
    // RETRY 4000000000 is stored as 99.
    o.threadCount = 51;
    o.retry = 4000000000u;
    ASSERT_EQ(o.Save(*store, box), 1);
    EXPECT_EQ(o.threadCount, 50u);
    EXPECT_EQ(store->GetInt("DOWNLOAD", "THREAD", 0), 50);
    EXPECT_EQ(store->GetInt("DOWNLOAD", "RETRY", 0), 99);
}

TEST_F(AppOptionsTest, ProxyPortIsText)
{
    struct Case {
        const char* stored;
        uint32_t port;
    };
    // The port is stored as text and parsed on load. Text that is no number, and an empty string,
    // give 0, while a leading space before the digits is passed over.
    for (const Case& c : {Case{"8080", 8080}, Case{"abc", 0}, Case{"", 0}, Case{" 3128", 3128}}) {
        store->WriteString("CONNECTION", "PROXYPORT", c.stored);
        CAppOptions o;
        o.Load(*store, box);
        EXPECT_EQ(o.proxyPort, c.port) << c.stored;
    }
    store->WriteString("CONNECTION", "PROXYPORT", "8080");
    CAppOptions o;
    o.Load(*store, box);
    o.Save(*store, box);
    EXPECT_EQ(store->GetString("CONNECTION", "PROXYPORT"), "8080");
    // A port above the int range is written back as its full unsigned decimal text, so storing it
    // as text does not limit it to a signed number.
    o.proxyPort = 4000000000u;
    o.Save(*store, box);
    EXPECT_EQ(store->GetString("CONNECTION", "PROXYPORT"), "4000000000");
}

TEST_F(AppOptionsTest, ProxyPasswordIsStoredProtected)
{
    CAppOptions o;
    o.proxyPassword = "proxy-secret";
    ASSERT_EQ(o.Save(*store, box), 1);
    const std::string stored = store->GetString("CONNECTION", "PROXYPASSWD");
    // The stored text must carry the protected form and must not contain the password itself.
    EXPECT_TRUE(kv::SecretBox::IsProtectedText(stored));
    EXPECT_EQ(stored.find("proxy-secret"), std::string::npos);
    CAppOptions back;
    back.Load(*store, box);
    EXPECT_EQ(back.proxyPassword, "proxy-secret");

    // Another user's settings give no password, and the value is left alone.
    kv::SecretBox other(dir.file("other.key"));
    CAppOptions foreign;
    // Loading with the wrong box gives an empty password and leaves the stored value unchanged, so
    // the box that protected it can still read it.
    foreign.Load(*store, other);
    EXPECT_EQ(foreign.proxyPassword, "");
    EXPECT_EQ(store->GetString("CONNECTION", "PROXYPASSWD"), stored);
}

TEST_F(AppOptionsTest, PlainProxyPasswordOfOlderSettingsIsReplaced)
{
    // A plain, unprotected value of the kind older settings hold.
    store->WriteString("CONNECTION", "PROXYPASSWD", "old-plain");
    CAppOptions o;
    // Load returns the plain password and also rewrites the stored value in protected form, so
    // here Load writes to the store.
    o.Load(*store, box);
    EXPECT_EQ(o.proxyPassword, "old-plain");
    const std::string stored = store->GetString("CONNECTION", "PROXYPASSWD");
    EXPECT_TRUE(kv::SecretBox::IsProtectedText(stored));
    EXPECT_EQ(stored.find("old-plain"), std::string::npos);
}

TEST_F(AppOptionsTest, ExactNamesInTheSettingsFile)
{
    const std::string path = dir.file("Kestrovane.conf");
    {
        // A file-backed store, kept in its own scope so it is flushed and destroyed before the
        // file's bytes are read from disk.
        auto file = kv::MakeFileSettingsStore(path);
        CAppOptions o;
        o.proxyPassword = "pw";
        ASSERT_EQ(o.Save(*file, box), 1);
        file->Flush();
    }
    const std::string text = kvtest::ReadFileBytes(path);
    // The names are checked as the file spells them, AUTODAIL included, since values are looked up
    // by their exact name.
    for (const char* name : {"[DIAL]", "AUTODAIL=", "[CONNECTION]", "PROXYPASSWD=", "PROXYPORT=", "[PROJECT]",
                             "NPDSTARTUP=", "[SLIDESHOW]", "HIDECURSOR=", "[BROWSER]", "EXTVIEWER="})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    // The password "pw" must never appear in plain text after an equals sign.
    EXPECT_EQ(text.find("=pw"), std::string::npos);
}

TEST_F(AppOptionsTest, ProcessOptionsUseTheProcessStore)
{
    // theOptions is a process-wide object whose Load and Save without arguments use the store
    // returned by kv::theSettings, so this value changes state shared with other tests in the
    // process.
    theOptions.threadCount = 7;
    ASSERT_EQ(theOptions.Save(), 1);
    EXPECT_EQ(kv::theSettings().GetInt("DOWNLOAD", "THREAD", 0), 7);
    theOptions.threadCount = 1;
    theOptions.Load();
    EXPECT_EQ(theOptions.threadCount, 7u);
}

} // namespace
