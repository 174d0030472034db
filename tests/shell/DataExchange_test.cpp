/*
 * Tests the Qt data exchange helpers. ParseWholeNumber and DecimalOrZero are checked against a
 * table of accepted and rejected texts. SetEditText and EditText are checked to round-trip
 * untouched text byte for byte and to normalize it once edited. CDataExchange::Radio is exercised
 * in both directions with a value that matches no button.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QRadioButton>

#include "shell/qt/DataExchange.h"
#include "tests/shell/TaskFormFixtures.h"

namespace kv {
namespace {

TEST(DataExchange, WholeNumbersParseAsTheFrameworkDoes)
{
    // Surrounding spaces and a leading sign are accepted, while inner spaces, hex prefixes, a lone
    // sign and a 22-digit overflow are all rejected.
    const struct {
        const char* text;
        bool ok;
        long long value;
    } cases[] = {
        {"42", true, 42},        {"  7 ", true, 7},  {"-3", true, -3},   {"+5", true, 5},
        {"", false, 0},          {" ", false, 0},    {"12a", false, 0},  {"a12", false, 0},
        {"1 2", false, 0},       {"-", false, 0},    {"0x10", false, 0}, {"1234567890123456789012", false, 0},
    };
    for (const auto& c : cases) {
        long long v = 0;
        // v is only compared when parsing succeeds, so what a failed parse writes into it is not
        // pinned down.
        EXPECT_EQ(ParseWholeNumber(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(DecimalOrZero(""), 0);
    // Eleven nines give 0, the same as empty text, so the caller cannot tell a failure from a real
    // zero.
    EXPECT_EQ(DecimalOrZero("99999999999"), 0);
    EXPECT_EQ(DecimalOrZero("123"), 123);
}

TEST(DataExchange, UntouchedTextsComeBackByteForByte)
{
    kvtest::TestApp();
    QLineEdit line;
    QPlainTextEdit multi;
    // A single non-ASCII byte: the widget shows its two-byte UTF-8 form, yet EditText hands back
    // the one original byte.
    const std::string cp1252 = "Caf\xE9";
    // Mixed line ends show as bare LF in the widget, but the original CRLF and LF mix comes back
    // unchanged.
    const std::string bareLf = "a\nb\r\nc";
    SetEditText(&line, cp1252);
    SetEditText(&multi, bareLf);
    EXPECT_EQ(line.text(), QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(multi.toPlainText(), "a\nb\nc");
    EXPECT_EQ(EditText(&line), cp1252);
    EXPECT_EQ(EditText(&multi), bareLf);
    // Once edited, the text is UTF-8 with CRLF line ends.
    line.setText(line.text() + "s");
    multi.setPlainText(multi.toPlainText() + "\nd");
    EXPECT_EQ(EditText(&line), "Caf\xC3\xA9s");
    EXPECT_EQ(EditText(&multi), "a\r\nb\r\nc\r\nd");
}

TEST(DataExchange, RadioGroupsShowNoneAndKeepTheValueWhenNoneIsChecked)
{
    kvtest::TestApp();
    QWidget w;
    QButtonGroup group;
    for (int i = 0; i < 3; ++i)
        group.addButton(new QRadioButton(&w), i);
    int value = 1;
    // false writes the value into the group and true reads it back. A value with no matching
    // button unchecks every button without turning off exclusivity.
    CDataExchange(false).Radio(&group, value);
    EXPECT_EQ(group.checkedId(), 1);
    value = 7;  // no such button: none shows checked
    CDataExchange(false).Radio(&group, value);
    EXPECT_EQ(group.checkedId(), -1);
    EXPECT_TRUE(group.exclusive());
    // Reading back with nothing checked leaves the value at 7 rather than setting it to -1.
    CDataExchange(true).Radio(&group, value);
    EXPECT_EQ(value, 7);
}

} // namespace
} // namespace kv
