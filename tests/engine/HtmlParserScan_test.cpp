/*
 * These tests cover two helpers of CHtmlParser. FindToken is a static scanner that moves a
 * caller-owned position forward to the first character from a delimiter set, stepping over quoted
 * stretches and comments, and stops at the given length when nothing matches. SetWorkBuffer copies
 * a prefix of a text into the parser's fixed work buffer, NUL-terminates it, and returns the
 * number of characters kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/HtmlParser.h"

namespace {

struct TokenCase {
    const char* name;
    std::string text;
    const char* delimiters;
    size_t start;
    bool found;
    size_t pos;  // where the search ends
};

TEST(HtmlParserScan, FindToken)
{
    // In the first case, index 23 is the '>' after alt='p>q'. Both quoted values are stepped over,
    // so the '>' at 10 (inside "x>y") and the one at 20 (inside 'p>q') are never matched.
    const TokenCase cases[] = {
        {"quoted value holding '>'", "<a href=\"x>y\" alt='p>q'>text", ">", 0, true, 23},
        {"quote between slashes opens nothing", "<a x=/\"/>\"z>\"", ">", 0, true, 8},
        {"quote after a backslash opens nothing", "<a \\\"b>c\">", ">", 0, true, 6},
        {"escaped quote inside a quoted stretch", "<a \"b\\\">c\">", ">", 0, true, 10},
        {"comment ends at its first '->'", "<!-- a > b -->c>", ">", 0, true, 13},
        {"one dash opens a comment", "<!- a > ->x>", ">", 0, true, 9},
        {"no '<' inside a comment", "<!-- <b> -->x<y", "<", 0, true, 13},
        {"comment test comes before the delimiter", "<!-- x --><p>", "<", 0, true, 10},
        {"a set holding a quote steps over nothing", "a \"b\" c", "\"", 0, true, 2},
        {"a set holding '<' steps over no quotes", "a \"<b\" c", "<", 0, true, 3},
        {"line end closes a quote when looking for '>'", "<a t=\"x\n>rest\">", ">", 0, true, 8},
        {"line end does not close it otherwise", "\"a\n=b\"=", "=", 0, true, 6},
        {"unclosed quote runs to the end", "<a href=\"abc", ">", 0, false, 12},
        {"unclosed comment", "<!-- abc", ">", 0, false, 8},
        {"starts from the given position", "a>b>c", ">", 2, true, 3},
        {"empty text", "", ">", 0, false, 0},
        {"two characters left: no quote stepping", "\">", ">", 0, true, 1},
    };
    for (const auto& c : cases) {
        size_t pos = c.start;
        // FindToken takes pos by reference, so the position it reports is the value left in pos
        // afterwards. A search that fails leaves pos at the length it was given.
        const bool found = CHtmlParser::FindToken(c.delimiters, c.text.c_str(), pos, c.text.size());
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(pos, c.pos) << c.name;
    }
}

TEST(HtmlParserScan, FindTokenStaysWithinTheLength)
{
    const std::string text = "abc\"def>ghi>";
    size_t pos = 0;
    // The quote at index 3 never closes within the first seven characters. The scan therefore
    // stops at 7 and never reaches the '>' that sits at index 7, just outside the limit.
    EXPECT_FALSE(CHtmlParser::FindToken(">", text.c_str(), pos, 7));
    EXPECT_EQ(pos, 7u);

    // An unterminated comment near the end looks at its last two characters.
    const std::string comment = "<!-- x>";
    pos = 0;
    EXPECT_TRUE(CHtmlParser::FindToken(">", comment.c_str(), pos, comment.size()));
    EXPECT_EQ(pos, 6u);
}

TEST(HtmlParserScan, WorkBufferCopiesAreCutAndTerminated)
{
    CHtmlParser parser;
    const std::string small = "0123456789";
    // The return value counts the characters copied: here 4 of the 10 offered, which leaves "0123"
    // as the buffer's text.
    EXPECT_EQ(parser.SetWorkBuffer(small.c_str(), 4), 4u);
    EXPECT_STREQ(parser.WorkBuffer(), "0123");

    const std::string big(300000, 'x');
    // A 300000-character text is capped at kWorkBufferSize - 1, so the last slot stays free for
    // the terminator.
    EXPECT_EQ(parser.SetWorkBuffer(big.c_str(), big.size()), CHtmlParser::kWorkBufferSize - 1);
    EXPECT_EQ(std::string(parser.WorkBuffer()).size(), CHtmlParser::kWorkBufferSize - 1);

    // A zero length still writes the terminator, so no earlier content can show through.
    EXPECT_EQ(parser.SetWorkBuffer(big.c_str(), 0), 0u);
    EXPECT_STREQ(parser.WorkBuffer(), "");
}

} // namespace
