/*
 * Checks the command table against CommandIds.h and against the program's menu, accelerator and
 * toolbar data. HeaderIds reads the ids from the header's own source with a regex. The first test
 * requires the table's entries to have strictly rising, unique ids, named and valued as in the
 * header and each found by FindCommand. The menu tests check popup nesting and exact texts, taking
 * the command's menuText when an item has no text of its own.
 */
#include "res/CommandTable.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "res/CommandIds.h"

using namespace kv;

namespace {

// Every id of CommandIds.h, read from the header itself.
std::map<std::string, uint32_t> HeaderIds()
{
    std::ifstream in(KV_SOURCE_DIR "/res/CommandIds.h");
    // Only lines of the form "constexpr uint32_t ID_NAME = digits;" count; every other line is
    // skipped.
    const std::regex line(R"(constexpr\s+uint32_t\s+(ID_\w+)\s*=\s*(\d+);)");
    std::map<std::string, uint32_t> ids;
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (std::regex_search(text, m, line))
            ids[m[1]] = uint32_t(std::stoul(m[2]));
    }
    return ids;
}

// Finds the first command item with this id in the menu. Its own text wins, otherwise the
// command's menuText is used. "<absent>" makes a missing item fail the comparison with readable
// output.
std::string MenuText(int menuId, uint32_t id)
{
    for (const MenuItem& item : Menu(menuId))
        if (item.kind == MenuItem::Command && item.id == id)
            return item.text ? item.text : FindCommand(id)->menuText;
    return "<absent>";
}

} // namespace

// The table is the one place of the commands: each id of the header is in it
// once, under its own name, and it is ordered for the lookup.
TEST(CommandTable, HoldsEveryCommandIdOnceUnderItsName)
{
    const auto ids = HeaderIds();
    // An unreadable header would give an empty map, so at least 101 ids are required.
    ASSERT_GT(ids.size(), 100u);
    std::set<uint32_t> seen;
    uint32_t previous = 0;
    for (const CommandInfo& c : Commands()) {
        // previous starts at 0, so the first id must also be above 0.
        EXPECT_GT(c.id, previous) << c.name << " out of order";
        previous = c.id;
        EXPECT_TRUE(seen.insert(c.id).second) << c.name;
        ASSERT_TRUE(ids.count(c.name)) << c.name << " is not in CommandIds.h";
        EXPECT_EQ(ids.at(c.name), c.id) << c.name;
        // FindCommand must return the table's own entry, compared by address.
        EXPECT_EQ(FindCommand(c.id), &c);
    }
    for (const auto& [name, id] : ids)
        EXPECT_TRUE(seen.count(id)) << name << " has no entry in the command table";
    EXPECT_EQ(FindCommand(12345), nullptr);
}

// Menus: balanced popups, known commands, and the texts as the program has
// them, spelling included.
TEST(CommandTable, MenusAreWellFormedAndKeepTheirTexts)
{
    // Depth counts open popups; it must never go below 0 and must be back to 0 at each menu's end.
    for (int menuId : MenuIds()) {
        int depth = 0;
        for (const MenuItem& item : Menu(menuId)) {
            if (item.kind == MenuItem::PopupBegin)
                ++depth;
            if (item.kind == MenuItem::PopupEnd)
                --depth;
            EXPECT_GE(depth, 0) << menuId;
            if (item.kind == MenuItem::Command) {
                ASSERT_NE(FindCommand(item.id), nullptr) << menuId << ": " << item.id;
                EXPECT_TRUE(item.text || FindCommand(item.id)->menuText) << menuId << ": " << item.id;
            }
        }
        EXPECT_EQ(depth, 0) << menuId;
    }
    EXPECT_TRUE(Menu(999).empty());

    struct Case {
        int menu;
        uint32_t id;
        const char* text;
    };
    // One command can carry different texts per menu; for example ID_PICTURE_CHECK reads "Chec&k
    // \tSpace" in 128, "Chec&k\tSpace" in 356 and "Chec&k\tSPACE" in 357.
    const Case cases[] = {
        {128, ID_WALLPAPER_TILED, "Titled\tCtrl+Shift+W"},  {356, ID_WALLPAPER_TILED, "&Tiled"},
        {128, ID_PICTURE_CHECK, "Chec&k \tSpace"},          {356, ID_PICTURE_CHECK, "Chec&k\tSpace"},
        {357, ID_PICTURE_CHECK, "Chec&k\tSPACE"},           {358, ID_PICTURE_CHECK, "&Select"},
        {358, ID_PICTURE_DELETE, "Delete          Del"},    {357, ID_PICTURE_DELETE, "&Delete\tDel"},
        {128, ID_TASK_RENAME, "R&ename Task"},              {256, ID_TASK_RENAME, "&Rename Task"},
        {128, ID_PROFILE_RENAME, "R&ename Profile"},        {317, ID_PROFILE_RENAME, "Re&name Profile"},
        {128, ID_TASK_ABORT, "Ab&ort"},                     {386, ID_TASK_ABORT, "Abor&t"},
        {128, ID_HELP_FINDER, "&Contents\tF1"},             {386, ID_FILE_NEW, "New Project"},
        {386, ID_VIEW_DROP_BOX, "Show D&rop Box"},          {428, ID_QUEUE_COPY_URL, "Copy URL to clipboard"},
        {356, ID_RATING_CLEAR, "Clear Rating\t0"},          {128, ID_FILE_MRU_FILE1, "Projects..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuText(c.menu, c.id), c.text) << c.menu << ": " << c.id;

    // The tray menu, in its order.
    std::vector<uint32_t> tray;
    for (const MenuItem& item : Menu(386))
        tray.push_back(item.kind == MenuItem::Command ? item.id : item.kind == MenuItem::Separator ? 0 : 1);
    const std::vector<uint32_t> expected = {1, ID_TRAY_SHOW_HIDE, ID_VIEW_DROP_BOX, 0, ID_FILE_NEW, ID_FILE_OPEN,
                                            ID_PROJECT_PROPERTIES, 0, ID_TASK_NEW, 0, ID_TASK_START, ID_TASK_PAUSE,
                                            ID_TASK_ABORT, 0, ID_VIEW_OPTIONS, 0, ID_APP_ABOUT, ID_APP_EXIT, 1};
    EXPECT_EQ(tray, expected);
}

// Accelerator table 128 in its order; F1 is ID_HELP (no handler), not the
// Contents command its menu text shows.
TEST(CommandTable, AcceleratorsInTheirOrder)
{
    // Raw numbers rather than names, so any renumbering of these commands shows here.
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Ctrl+T", 32821},   {"Ctrl+A", 32859}, {"Alt+A", 32860},  {"Shift+F1", 57669}, {"Ctrl+Del", 32864},
        {"Ctrl+N", 57600},   {"Ctrl+O", 57601}, {"Ctrl+S", 57603}, {"F1", 57670},       {"Ctrl+I", 32858},
        {"Ctrl+K", 32907},   {"F6", 57680},     {"Shift+F6", 57681}, {"Ctrl+P", 32849}, {"Ctrl+Q", 32903},
        {"F2", 32803},       {"Ctrl+L", 32895}, {"Ctrl+W", 32884}, {"Alt+W", 32886},    {"Ctrl+Shift+W", 32885},
        {"F3", 32827},
    };
    std::vector<std::pair<std::string, uint32_t>> actual;
    for (const Accelerator& a : Accelerators()) {
        actual.emplace_back(a.key, a.id);
        // Each accelerator's key must match the key recorded on its command.
        EXPECT_STREQ(FindCommand(a.id)->key, a.key) << a.id;
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(FindCommand(ID_HELP)->handler, CommandHandler::None);
    EXPECT_EQ(FindCommand(ID_QUEUE_OPEN_BROWSER)->handler, CommandHandler::None);
}

TEST(CommandTable, ToolbarButtonsInTheirOrder)
{
    const std::vector<uint32_t> expected = {
        ID_TASK_NEW, ID_TASK_REMOVE, 0, ID_TASK_START, ID_TASK_PAUSE, ID_TASK_ABORT, 0, ID_FILE_NEW, ID_FILE_OPEN,
        ID_FILE_SAVE, 0, ID_PICTURE_SEARCH, ID_VIEW_OPTIONS, 0, ID_PICTURE_DELETE, ID_PICTURE_COPY_TO,
        ID_PICTURE_MOVE_TO, ID_PICTURE_PROPERTIES, 0, ID_VIEW_THUMBNAILS, ID_VIEW_DETAIL, 0, ID_APP_ABOUT,
        ID_CONTEXT_HELP};
    // Separators appear as 0 among the button ids.
    EXPECT_EQ(std::vector<uint32_t>(ToolbarButtons().begin(), ToolbarButtons().end()), expected);
}
