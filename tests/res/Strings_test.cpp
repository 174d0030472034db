#include "res/Strings.h"

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

// Texts are looked up by id; an unknown id gives an empty text.
TEST(StringTable, LooksUpTextsById)
{
    EXPECT_EQ(kv::LoadString(60069), "There are no items to show in this view.");
    EXPECT_TRUE(kv::HasString(60069));
    EXPECT_FALSE(kv::HasString(-5));
    EXPECT_EQ(kv::LoadString(-5), "");
}

// The table's source is merged from many changes: an id given twice would
// silently shadow a text, so every id must appear once.
TEST(StringTable, EveryIdAppearsOnce)
{
    std::ifstream in(KV_SOURCE_DIR "/res/Strings.inc");
    ASSERT_TRUE(in.good());
    const std::regex entry(R"(^\s*KV_STRING\(\s*(\d+)\s*,)");
    std::map<int, int> seen;
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, entry))
            ++seen[std::stoi(m[1])];
    }
    EXPECT_FALSE(seen.empty());
    for (const auto& [id, count] : seen)
        EXPECT_EQ(count, 1) << "string " << id << " is defined " << count << " times";
}
