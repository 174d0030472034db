/*
 * Tests the regex wrapper: by default Compile makes a case-insensitive pattern that Search finds
 * anywhere in the text. Patterns and texts are raw bytes, NUL included. A failed Compile leaves
 * the object invalid with error text, and one compiled object is searched from many threads at
 * once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/regex/Regex.h"

namespace {

TEST(Regex, SearchesAnywhereWithoutRegardToCase)
{
    kv::Regex re;
    ASSERT_TRUE(re.Compile("photo\\d+\\.jpg"));
    EXPECT_TRUE(re.Search("/gallery/PHOTO12.JPG?x=1"));
    EXPECT_FALSE(re.Search("/gallery/photo.jpg"));

    kv::Regex exact;
    // Passing None turns off the default case folding.
    ASSERT_TRUE(exact.Compile("Photo", kv::Regex::None));
    EXPECT_FALSE(exact.Search("photo"));

    kv::Regex empty;
    ASSERT_TRUE(empty.Compile(""));
    // An empty pattern matches any text.
    EXPECT_TRUE(empty.Search("anything"));
}

TEST(Regex, TreatsPatternsAndTextsAsBytes)
{
    kv::Regex re;
    ASSERT_TRUE(re.Compile("caf\xE9"));  // Windows-1252, not UTF-8
    EXPECT_TRUE(re.Search("/CAF\xE9/x.jpg"));
    EXPECT_TRUE(re.Search(std::string("\xFF\xFE/caf\xE9", 8)));
    kv::Regex nul;
    // The length is given so the NUL byte stays part of the pattern.
    ASSERT_TRUE(nul.Compile(std::string("a\0b", 3)));
    EXPECT_TRUE(nul.Search(std::string("xa\0by", 5)));
    EXPECT_FALSE(nul.Search("ab"));
    kv::Regex utf;
    EXPECT_FALSE(utf.Compile("(*UTF)x"));  // UTF mode is never switched on by a pattern
}

TEST(Regex, ReportsCompileErrors)
{
    kv::Regex re;
    EXPECT_FALSE(re.Compile("(abc"));
    EXPECT_FALSE(re.IsValid());
    EXPECT_FALSE(re.ErrorText().empty());
    // After a failed compile, Search reports no match instead of using an older pattern.
    EXPECT_FALSE(re.Search("abc"));
    EXPECT_TRUE(re.Compile("abc"));
    EXPECT_TRUE(re.IsValid());
    kv::Regex moved = std::move(re);
    EXPECT_TRUE(moved.Search("xabcx"));
}

TEST(Regex, CatastrophicPatternEndsAsNoMatch)
{
    kv::Regex re;
    ASSERT_TRUE(re.Compile("^(a+)+$"));
    // No match exists here at all; the check is that Search returns false on a pattern whose
    // backtracking grows explosively.
    const std::string text = std::string(5000, 'a') + "!";
    EXPECT_FALSE(re.Search(text));
    kv::Regex nested;
    ASSERT_TRUE(nested.Compile("(x+x+)+y"));
    EXPECT_FALSE(nested.Search(std::string(200, 'x')));
}

TEST(Regex, OneCompiledPatternServesManyThreads)
{
    kv::Regex re;
    ASSERT_TRUE(re.Compile("/t(\\d+)/"));
    std::vector<std::thread> threads;
    std::vector<int> hits(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i)
                hits[t] += re.Search("http://h/t" + std::to_string(i) + "/x.jpg") ? 1 : 0;
        });
    for (auto& th : threads)
        th.join();
    for (int h : hits)
        EXPECT_EQ(h, 2000);
}

} // namespace
