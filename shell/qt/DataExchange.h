#pragma once
// Dialog data exchange: a dialog keeps its values in plain members, separate
// from its controls, and one DoDataExchange(CDataExchange&) lists the
// bindings in control order. Load mode copies members into the controls;
// save mode copies the controls into the members and validates them. The
// first failure in save mode shows the framework's message through
// theCoreUi(), gives the control the focus, selects its text and stops the
// exchange (Failed() is then true and later bindings do nothing).
//
// Texts are bytes (std::string). A control shows them through DisplayUtf8;
// when its text is still what the load showed, save mode hands back the
// loaded bytes unchanged, so a Windows-1252 name or a pattern list with bare
// LF line ends survives a look at the form byte for byte.
//
// Field limits are byte limits: LimitBytes() makes an edit refuse a text
// whose UTF-8 form is longer than the stored field allows (paste is cut at
// the limit like typing). Multi-line edits store CRLF line ends and count
// them as two bytes.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace kv {

class CDataExchange {
public:
    // true: controls -> members with validation; false: members -> controls.
    explicit CDataExchange(bool saveAndValidate) : m_bSaveAndValidate(saveAndValidate) {}

    const bool m_bSaveAndValidate;
    bool Failed() const { return failed_; }
    // The control whose value failed, or nullptr.
    QWidget* FailedControl() const { return failedControl_; }

    void Text(QLineEdit* edit, std::string& value);
    void Text(QPlainTextEdit* edit, std::string& value);  // CRLF stored, LF shown
    void Text(QComboBox* combo, std::string& value);      // an editable combo's text
    void Check(QAbstractButton* box, int& value);
    void Check(QAbstractButton* box, uint8_t& value);
    void Check(QAbstractButton* box, uint32_t& value);
    // Radio group with ids 0..n-1 in control order. A value outside them
    // shows no button checked; with none checked, save keeps the value.
    void Radio(QButtonGroup* group, int& value);
    // Whole numbers in a plain edit, checked against [min, max] on save.
    void Int(QLineEdit* edit, int& value, int min, int max);
    void UInt(QLineEdit* edit, uint32_t& value, uint32_t min, uint32_t max);

private:
    void Fail(QWidget* control, const std::string& message);
    template <class Edit> void EditTextExchange(Edit* edit, std::string& value);
    // Load shows `value`; save parses and checks it. True when save took a value.
    bool Number(QLineEdit* edit, long long& value, long long min, long long max, bool isUnsigned);
    bool failed_ = false;
    QWidget* failedControl_ = nullptr;
};

// Makes `edit` take at most `maxBytes` bytes of UTF-8, and only the digits 0-9
// when `digitsOnly`.
void LimitBytes(QLineEdit* edit, size_t maxBytes, bool digitsOnly = false);
// Makes `edit` take at most `maxBytes` bytes in its stored (CRLF) form.
void LimitBytes(QPlainTextEdit* edit, size_t maxBytes);
// Makes an editable combo's text take at most `maxBytes` bytes.
void LimitBytes(QComboBox* combo, size_t maxBytes);

// The stored form of an edit's text: UTF-8, with CRLF line ends when `crlf`.
std::string StoredText(const QString& shown, bool crlf);
// How stored bytes are shown: DisplayUtf8, with CRLF line ends as LF when `crlf`.
QString ShownText(const std::string& stored, bool crlf);

// Puts `text` into an edit as the load of an exchange does.
void SetEditText(QLineEdit* edit, const std::string& text);
void SetEditText(QPlainTextEdit* edit, const std::string& text);
// The bytes of an edit as the save of an exchange reads them (no validation).
std::string EditText(const QLineEdit* edit);
std::string EditText(const QPlainTextEdit* edit);

// The framework's parse of a whole number: optional blanks, an optional sign,
// digits, optional blanks. False for anything else (and for an empty text).
bool ParseWholeNumber(const QString& text, long long& value);
// The decimal value of a number edit for the record: an empty or unreadable
// number gives 0.
int32_t DecimalOrZero(const std::string& text);

} // namespace kv
