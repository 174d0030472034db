/*
 * Builds the string table from the KV_STRING lines of Strings.inc, sorts a copy of it by id on
 * first use, and looks ids up by binary search. LoadString and HasString share that lookup. FillIn
 * does not use the table: it substitutes values into a message text that the caller passes in.
 */
#include "res/Strings.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kv {
namespace {

struct StringEntry {
    int id;
    const char* text;
};

#define KV_STRING(id, text) {id, text},
constexpr StringEntry kStrings[] = {
#include "res/Strings.inc"
};
#undef KV_STRING

// Sorted once; the table is small and read on the GUI thread.
const std::vector<std::pair<int, std::string>>& Table()
{
    // A function-local static, so the sorted copy is built on the first call and reused after
    // that. stable_sort keeps entries with equal ids in file order, and lower_bound then lands on
    // the first of them, so the earlier line of a duplicated id wins.
    static const std::vector<std::pair<int, std::string>> table = [] {
        std::vector<std::pair<int, std::string>> t;
        t.reserve(std::size(kStrings));
        for (const StringEntry& e : kStrings)
            t.emplace_back(e.id, e.text);
        std::stable_sort(t.begin(), t.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return t;
    }();
    return table;
}

const std::pair<int, std::string>* Find(int id)
{
    const auto& t = Table();
    auto it = std::lower_bound(t.begin(), t.end(), id,
                               [](const auto& e, int key) { return e.first < key; });
    return it != t.end() && it->first == id ? &*it : nullptr;
}

} // namespace

const std::string& LoadString(int id)
{
    // A static empty string lets an unknown id still return a reference that stays valid.
    static const std::string empty;
    const auto* e = Find(id);
    return e ? e->second : empty;
}

bool HasString(int id)
{
    return Find(id) != nullptr;
}

std::string FillIn(const std::string& text, std::initializer_list<std::string> values)
{
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && next != values.end()) {
            // "%ld" is tested before "%s". Any other sequence after a '%', and every '%' once the
            // values run out, is copied unchanged. Example: "%ld of %s" with {"3", "7"} gives "3
            // of 7". Extra values are ignored.
            const size_t len = text.compare(i, 3, "%ld") == 0 ? 3 : text.compare(i, 2, "%s") == 0 ? 2 : 0;
            if (len != 0) {
                out += *next++;
                // Skips the rest of the placeholder, less the one character the loop's ++i steps
                // over.
                i += len - 1;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace kv
