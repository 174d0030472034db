#pragma once
// One SQL text built with SQLite's own printf (sqlite3_vmprintf).
//
// Outside text (URLs, titles, referrers, anything from a page or a user) goes
// into SQL only through %Q (quoted literal, NULL for a null pointer) or %q
// (quotes doubled, for use inside '...'). Conversions that paste text as it
// stands (%s, %z) are refused at compile time, and every argument is checked
// against its conversion, so a format and its arguments can never disagree:
//
//     CppSQLite3Sql sql;
//     db.ExecuteStatement(sql.Format("insert into err (url,site) values (%Q,%d)", url, site));
#include <concepts>
#include <cstddef>
#include <type_traits>

namespace sqlfmt {

enum class ArgKind { Int, Long, Double, Text, Other };

template <class T>
consteval ArgKind KindOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                  std::is_same_v<U, std::nullptr_t>)
        return ArgKind::Text;
    else if constexpr (std::is_integral_v<U> && sizeof(U) <= sizeof(int))
        return ArgKind::Int;
    else if constexpr (std::is_integral_v<U> && sizeof(U) == sizeof(long long))
        return ArgKind::Long;
    else if constexpr (std::is_floating_point_v<U> && sizeof(U) <= sizeof(double))
        return ArgKind::Double;
    else
        return ArgKind::Other;
}

// Not constexpr on purpose: reaching one of these while checking a format is
// the compile error, and its name says what is wrong.
void OutsideTextGoesOnlyThroughPercentQOrPercentLowerQ();
void UnsupportedSqlFormatConversion();
void SqlFormatArgumentDoesNotMatchConversion();
void SqlFormatArgumentCountDoesNotMatch();

consteval void Expect(const ArgKind* kinds, std::size_t count, std::size_t& next, ArgKind want)
{
    if (next >= count)
        SqlFormatArgumentCountDoesNotMatch();
    if (kinds[next] != want)
        SqlFormatArgumentDoesNotMatchConversion();
    ++next;
}

// Steps over a width or a precision: "*" takes an int argument, digits
// stand for themselves.
consteval const char* SkipFieldSize(const char* f, const ArgKind* kinds, std::size_t count, std::size_t& next)
{
    if (*f == '*') {
        Expect(kinds, count, next, ArgKind::Int);
        ++f;
    }
    while (*f >= '0' && *f <= '9')
        ++f;
    return f;
}

// Walks a printf format the way sqlite3_vmprintf reads it.
consteval void CheckFormat(const char* f, const ArgKind* kinds, std::size_t count)
{
    std::size_t next = 0;
    for (; *f; ++f) {
        if (*f != '%')
            continue;
        ++f;
        if (*f == '%')
            continue;
        while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '!' || *f == '0' ||
               *f == ',')
            ++f;
        f = SkipFieldSize(f, kinds, count, next);
        if (*f == '.')
            f = SkipFieldSize(f + 1, kinds, count, next);
        bool wide = false;
        if (*f == 'l') {
            wide = true;
            ++f;
            if (*f == 'l')
                ++f;
        }
        switch (*f) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            Expect(kinds, count, next, wide ? ArgKind::Long : ArgKind::Int);
            break;
        case 'c':
            Expect(kinds, count, next, ArgKind::Int);
            break;
        case 'f': case 'e': case 'E': case 'g': case 'G':
            Expect(kinds, count, next, ArgKind::Double);
            break;
        case 'Q': case 'q': case 'w':
            Expect(kinds, count, next, ArgKind::Text);
            break;
        case 's': case 'z':
            OutsideTextGoesOnlyThroughPercentQOrPercentLowerQ();
            break;
        default:
            UnsupportedSqlFormatConversion();
        }
        if (!*f)
            break;
    }
    if (next != count)
        SqlFormatArgumentCountDoesNotMatch();
}

// A format text checked at compile time against the argument types.
template <class... Args>
class FormatString {
public:
    template <class S>
        requires std::convertible_to<const S&, const char*>
    consteval FormatString(const S& text) : m_text(text)
    {
        constexpr ArgKind kinds[sizeof...(Args) + 1] = {KindOf<Args>()..., ArgKind::Other};
        CheckFormat(m_text, kinds, sizeof...(Args));
    }
    const char* Text() const { return m_text; }

private:
    const char* m_text;
};

} // namespace sqlfmt

class CppSQLite3Sql {
public:
    CppSQLite3Sql() = default;
    ~CppSQLite3Sql();
    CppSQLite3Sql(const CppSQLite3Sql&) = delete;
    CppSQLite3Sql& operator=(const CppSQLite3Sql&) = delete;

    // Replaces the held text with the formatted one and returns it. Raises a
    // CppSQLite3Exception (SQLITE_NOMEM) when SQLite cannot allocate the text.
    template <class... Args>
    const char* Format(sqlfmt::FormatString<std::type_identity_t<Args>...> format, Args... args)
    {
        return FormatV(format.Text(), args...);
    }
    // Frees the held text.
    void Clear();
    const char* GetText() const { return m_text; }

private:
    const char* FormatV(const char* format, ...);

    char* m_text = nullptr;
};
