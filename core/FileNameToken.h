#pragma once
// One item of a parsed file-name template: a placeholder of FileNameKeywords,
// a quoted literal, or an item that is not valid.
#include <cstddef>
#include <cstdint>
#include <string>

struct FileNameToken {
    static constexpr int kLiteral = 100;
    static constexpr int kInvalid = -1;
    static constexpr int32_t kNotGiven = -2;

    int index = kInvalid;         // 0-20 a placeholder, 100 a literal, -1 not valid
    std::string text;             // the literal, or the parameter text as written (first one)
    int32_t param1 = kNotGiven;
    int32_t param2 = kNotGiven;
    int caseMode = kNotGiven;     // 0 upper, 1 lower, 2 first upper and the rest lower
    char separator = 0;           // '-' or '_' replaces "\", "/" and "."

    // Where the item stands in the template text, for writing the sequence
    // number back: the placeholder's name and the text between its brackets.
    size_t nameBegin = 0;
    size_t nameEnd = 0;
    size_t paramBegin = 0;
    size_t paramEnd = 0;
};
