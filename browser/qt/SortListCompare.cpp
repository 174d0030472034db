/*
 * Reads the sort keys of one list cell and compares two of them. ReadNumber turns any text into a
 * sign and a digit string. CompareSortNumbers then orders these by sign, then by length, then by
 * digits, so no value can overflow. ReadField reuses the same reading for the short date fields,
 * and FromText gathers everything a comparison needs from one text.
 */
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
    // Reading stops at the text's end, so a field lying past a short text reads as no digits,
    // which is 0.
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

// A date field: at most 4 characters, so it fits in 32 bits.
int32_t ReadField(const QString& text, qsizetype from, qsizetype length)
{
    const SortNumber number = ReadNumber(text, from, length);
    int32_t value = 0;
    // At most four characters are read here, so 9999 is the largest value.
    for (char digit : number.magnitude)
        value = value * 10 + (digit - '0');
    return number.negative ? -value : value;
}

int CompareInts(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

} // namespace

SortListKey SortListKey::FromText(const QString& text, bool withDateFields)
{
    SortListKey key;
    // all_of is true for an empty text, so an empty cell counts as digits only and reads as 0.
    key.digitsOnly = std::all_of(text.begin(), text.end(), IsDigit);
    key.isDate = text.size() == 10 && IsDigit(text[0]) && IsDigit(text[1]) && text[2] == u'/' &&
                 IsDigit(text[3]) && IsDigit(text[4]) && text[5] == u'/' && IsDigit(text[6]) &&
                 IsDigit(text[7]) && IsDigit(text[8]) && IsDigit(text[9]);
    key.number = ReadNumber(text, 0, text.size());
    if (withDateFields) {
        key.year = ReadField(text, 6, 4);
        key.month = ReadField(text, 3, 2);
        key.day = ReadField(text, 0, 2);
    }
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
    // For two negatives the order flips, so -100 sorts before -99.
    return a.negative ? -order : order;
}

int CompareNumbersOrDates(const SortListKey& a, const SortListKey& b)
{
    // The caller only comes here when a is digits only or a date, so otherwise the date fields
    // decide, year first.
    if (a.digitsOnly)
        return CompareSortNumbers(a.number, b.number);
    if (int order = CompareInts(a.year, b.year))
        return order;
    if (int order = CompareInts(a.month, b.month))
        return order;
    return CompareInts(a.day, b.day);
}

} // namespace kv
