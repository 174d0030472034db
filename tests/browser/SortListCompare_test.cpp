#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <random>

#include "browser/qt/SortListCompare.h"

namespace kv {
namespace {

int Compare(const char* a, const char* b)
{
    return CompareSortListKeys(SortListKey::FromText(QString::fromUtf8(a)), SortListKey::FromText(QString::fromUtf8(b)),
                               [&] { return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b)); });
}

TEST(SortListCompare, TheFirstTextChoosesNumberDateOrText)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"9", "10", -1},
        {"100", "10", 1},
        {"007", "7", 0},
        {"", "0", 0},                       // an empty text counts as digits
        {"5", "12a", -1},                   // b is read as far as it is a number
        {"5", "abc", 1},                    // b without digits reads as 0
        {"5", " -3", 1},                    // blanks and a sign, as atol reads
        {"12345678901234567890123", "99999999999999999999", 1},  // beyond 64 bits
        {"31/12/2006", "01/01/2007", -1},
        {"01/02/2007", "31/01/2007", 1},    // month before day
        {"15/06/2007", "15/06/2007", 0},
        {"31/12/2006", "2007", 1},          // a short b: missing fields read as nothing
        {"31/12/2006", "", 1},
        {"12a", "5", -1},                   // a is not a number: texts
        {"abc", "abd", -1},
        {"B", "a", -1},                     // case-sensitive
        {"1/12/2006", "01/01/2007", 1},     // 9 characters: a text
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(SortListCompare, MergeSortIsStableAndStaysInRangeWhateverTheComparisonSays)
{
    std::vector<int> values = {3, 1, 2, 1, 3, 2, 1};
    const auto order = SortIndices(static_cast<int32_t>(values.size()),
                                   [&](int32_t a, int32_t b) { return values[a] < values[b]; });
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 6, 2, 5, 0, 4}));

    // A comparison that answers at random: every index comes out exactly once.
    std::mt19937 random(7);
    for (int32_t count : {0, 1, 2, 17, 1000}) {
        auto shuffled = SortIndices(count, [&](int32_t a, int32_t b) {
            EXPECT_TRUE(a >= 0 && a < count && b >= 0 && b < count);
            return (random() & 1) != 0;
        });
        std::sort(shuffled.begin(), shuffled.end());
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(shuffled[static_cast<size_t>(i)], i);
    }
}

} // namespace
} // namespace kv
