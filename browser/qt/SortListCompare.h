#pragma once
// The comparison of the sortable list's column click. Which rule applies is
// decided by the first text alone:
//   1. a consists of digits only (an empty text counts): the decimal values
//      of a and b;
//   2. a is a date "dd/mm/yyyy" (exactly 10 characters): characters 7-10 as a
//      number, then 4-5, then 1-2;
//   3. otherwise the texts by the locale's case-sensitive comparison.
// b is read the way a number or a date is read from any text (leading blanks
// and a sign, then the digits; missing characters read as nothing), so b need
// not be a number or 10 characters long. Numbers are compared by their digits,
// so values of any length compare right.
//
// Since the rule follows a, compare(a, b) and compare(b, a) need not agree:
// sort with SortIndices, which stays in bounds and ends whatever the answers.
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

class QString;

namespace kv {

// A number read from text: its sign and its digits without leading zeros.
struct SortNumber {
    bool negative = false;
    std::string magnitude;
};

// -1, 0 or 1.
int CompareSortNumbers(const SortNumber& a, const SortNumber& b);

// What the rules need of one text, read once before a sort.
struct SortListKey {
    bool digitsOnly = false;
    bool isDate = false;
    SortNumber number;                   // the whole text read as a number
    int32_t year = 0, month = 0, day = 0;  // characters 7-10, 4-5 and 1-2 read as numbers

    // withDateFields: also read the date fields (needed only when some text
    // of the column is a date).
    static SortListKey FromText(const QString& text, bool withDateFields = true);
};

// Rules 1 and 2 for a and b (a is digits only or a date).
int CompareNumbersOrDates(const SortListKey& a, const SortListKey& b);

// The comparison of a and b: -1, 0 or 1. For texts under rule 3 it returns
// textOrder(), the caller's comparison of the two texts.
template <class TextOrder>
int CompareSortListKeys(const SortListKey& a, const SortListKey& b, TextOrder&& textOrder)
{
    if (a.digitsOnly || a.isDate)
        return CompareNumbersOrDates(a, b);
    const int order = textOrder();
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// A stable merge sort of 0..count-1 by less(i, j) ("row i goes before row j").
// Takes every answer as given, so an inconsistent comparison gives some order
// but never reads outside the range.
template <class Less>
std::vector<int32_t> SortIndices(int32_t count, Less&& less)
{
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    std::vector<int32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<int32_t>(i);
    std::vector<int32_t> merged(n);
    // Bottom-up: every index read lies within [0, count).
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t mid = std::min(left + width, n);
            const size_t right = std::min(left + 2 * width, n);
            size_t i = left, j = mid, out = left;
            while (i < mid && j < right)
                merged[out++] = less(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid)
                merged[out++] = order[i++];
            while (j < right)
                merged[out++] = order[j++];
        }
        order.swap(merged);
    }
    return order;
}

} // namespace kv
