#include "browser/qt/SortListCompare.h"

#include <QString>

#include <algorithm>

namespace kv {
namespace {

// Reads a number the way atol starts: blanks, a sign, then digits. Leading
// zeros are dropped so the digits compare by length first.
SortNumber ReadNumber(const QString& text, qsizetype from, qsizetype length)
{
    SortNumber number;
    bool& negative = number.negative;
    std::string& magnitude = number.magnitude;
    const qsizetype end = std::min(text.size(), from + length);
    qsizetype i = from;
    while (i < end && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i < end && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    for (; i < end && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (!magnitude.empty() || text[i] != u'0')
            magnitude.push_back(static_cast<char>(text[i].unicode()));
    if (magnitude.empty())
        negative = false;  // -0 is 0
    return number;
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

SortListKey SortListKey::FromText(const QString& text)
{
    SortListKey key;
    key.digitsOnly = std::all_of(text.begin(), text.end(), IsDigit);
    key.isDate = text.size() == 10 && IsDigit(text[0]) && IsDigit(text[1]) && text[2] == u'/' &&
                 IsDigit(text[3]) && IsDigit(text[4]) && text[5] == u'/' && IsDigit(text[6]) &&
                 IsDigit(text[7]) && IsDigit(text[8]) && IsDigit(text[9]);
    key.number = ReadNumber(text, 0, text.size());
    key.year = ReadNumber(text, 6, 4);
    key.month = ReadNumber(text, 3, 2);
    key.day = ReadNumber(text, 0, 2);
    return key;
}

int CompareSortNumbers(const SortNumber& a, const SortNumber& b)
{
    if (a.negative != b.negative)
        return a.negative ? -1 : 1;
    int order = 0;
    if (a.magnitude.size() != b.magnitude.size())
        order = a.magnitude.size() < b.magnitude.size() ? -1 : 1;
    else
        order = std::clamp(a.magnitude.compare(b.magnitude), -1, 1);
    return a.negative ? -order : order;
}

int CompareNumbersOrDates(const SortListKey& a, const SortListKey& b)
{
    if (a.digitsOnly)
        return CompareSortNumbers(a.number, b.number);
    if (int order = CompareSortNumbers(a.year, b.year))
        return order;
    if (int order = CompareSortNumbers(a.month, b.month))
        return order;
    return CompareSortNumbers(a.day, b.day);
}

std::vector<int32_t> SortIndices(int32_t count, const std::function<bool(int32_t, int32_t)>& less)
{
    std::vector<int32_t> order(static_cast<size_t>(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    std::vector<int32_t> merged(order.size());
    // Bottom-up merge sort: every index is read from within [0, count).
    for (size_t width = 1; width < order.size(); width *= 2) {
        for (size_t left = 0; left < order.size(); left += 2 * width) {
            const size_t mid = std::min(left + width, order.size());
            const size_t right = std::min(left + 2 * width, order.size());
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
