#include "shell/qt/DataExchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>

#include <cstdlib>

#include "core/CoreUi.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace kv {
namespace {

// The framework's validation messages (string table).
constexpr int kMsgParseInt = 61712;        // "Please enter an integer."
constexpr int kMsgParseIntRange = 61714;   // "... between %1 and %2."
constexpr int kMsgParseUInt = 61719;       // "Please enter a positive integer."

// What an exchange showed in a control, so save mode can hand back the
// loaded bytes when the text was not touched.
constexpr const char* kShownProperty = "kvShown";
constexpr const char* kStoredProperty = "kvStored";

size_t StoredSize(const QString& text, bool crlf)
{
    size_t bytes = static_cast<size_t>(text.toUtf8().size());
    if (crlf)
        bytes += static_cast<size_t>(text.count(QLatin1Char('\n')));
    return bytes;
}

// Refuses a text longer than the field; digits only when asked. A text
// shown longer than that (Windows-1252 bytes of an older file grow as UTF-8)
// may still be shortened.
class FieldValidator : public QValidator {
public:
    FieldValidator(size_t maxBytes, bool digitsOnly, QLineEdit* edit)
        : QValidator(edit), maxBytes_(maxBytes), digitsOnly_(digitsOnly)
    {
        // The edit's text while a change is checked is already the new one:
        // keep the size of the last accepted text instead.
        shownSize_ = StoredSize(edit->text(), false);
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { shownSize_ = StoredSize(text, false); });
    }

    State validate(QString& input, int&) const override
    {
        const size_t size = StoredSize(input, false);
        if (size > maxBytes_ && size >= shownSize_)
            return Invalid;
        if (digitsOnly_)
            for (QChar c : input)
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return Invalid;
        return Acceptable;
    }

private:
    size_t shownSize_ = 0;
    size_t maxBytes_;
    bool digitsOnly_;
};

// Cuts what was just typed or pasted into a multi-line edit so that its
// stored form fits the field, as a limited Windows edit inserts only up to
// its limit.
class PlainTextLimiter : public QObject {
public:
    PlainTextLimiter(QPlainTextEdit* edit, size_t maxBytes) : QObject(edit), edit_(edit), maxBytes_(maxBytes)
    {
        connect(edit->document(), &QTextDocument::contentsChange, this, &PlainTextLimiter::OnChange);
    }

private:
    void OnChange(int position, int, int added)
    {
        if (busy_ || added <= 0)
            return;
        QString text = edit_->toPlainText();
        if (StoredSize(text, true) <= maxBytes_)
            return;
        busy_ = true;
        const int end = std::min<int>(position + added, static_cast<int>(text.size()));
        int cut = end;
        // Drop inserted characters from the end of the insertion until it fits.
        while (cut > position && StoredSize(text.left(cut) + text.mid(end), true) > maxBytes_) {
            --cut;
            if (cut > position && text.at(cut).isLowSurrogate())
                --cut;
        }
        QTextCursor cursor(edit_->document());
        cursor.setPosition(cut);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        edit_->setTextCursor(cursor);
        busy_ = false;
    }

    QPlainTextEdit* edit_;
    size_t maxBytes_;
    bool busy_ = false;
};

QString Format(int id, const QString& a = {}, const QString& b = {})
{
    QString text = QString::fromStdString(LoadString(id));
    text.replace(QLatin1String("%1"), a);
    text.replace(QLatin1String("%2"), b);
    return text;
}

// The loaded bytes when the control still shows what the load put there.
bool Unchanged(const QObject* control, const QString& now, std::string& value)
{
    const QVariant shown = control->property(kShownProperty);
    if (!shown.isValid() || shown.toString() != now)
        return false;
    value = control->property(kStoredProperty).toByteArray().toStdString();
    return true;
}

void Remember(QObject* control, const std::string& stored, const QString& shown)
{
    control->setProperty(kShownProperty, shown);
    control->setProperty(kStoredProperty, QByteArray::fromStdString(stored));
}

} // namespace

std::string StoredText(const QString& shown, bool crlf)
{
    std::string out = shown.toStdString();
    if (!crlf)
        return out;
    std::string converted;
    converted.reserve(out.size() + out.size() / 16);
    for (char c : out) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

QString ShownText(const std::string& stored, bool crlf)
{
    QString text = QString::fromStdString(DisplayUtf8(stored));
    if (crlf)
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

void SetEditText(QLineEdit* edit, const std::string& text)
{
    const QString shown = ShownText(text, false);
    edit->setText(shown);
    Remember(edit, text, edit->text());
}

void SetEditText(QPlainTextEdit* edit, const std::string& text)
{
    const QString shown = ShownText(text, true);
    edit->setPlainText(shown);
    Remember(edit, text, edit->toPlainText());
}

std::string EditText(const QLineEdit* edit)
{
    std::string value;
    if (!Unchanged(edit, edit->text(), value))
        value = StoredText(edit->text(), false);
    return value;
}

std::string EditText(const QPlainTextEdit* edit)
{
    std::string value;
    if (!Unchanged(edit, edit->toPlainText(), value))
        value = StoredText(edit->toPlainText(), true);
    return value;
}

void LimitBytes(QLineEdit* edit, size_t maxBytes, bool digitsOnly)
{
    // The character limit cuts a paste of plain ASCII at the limit; the
    // validator refuses what would pass the byte limit.
    edit->setMaxLength(static_cast<int>(maxBytes));
    edit->setValidator(new FieldValidator(maxBytes, digitsOnly, edit));
}

void LimitBytes(QPlainTextEdit* edit, size_t maxBytes) { new PlainTextLimiter(edit, maxBytes); }

void LimitBytes(QComboBox* combo, size_t maxBytes)
{
    if (combo->lineEdit())
        LimitBytes(combo->lineEdit(), maxBytes);
}

bool ParseWholeNumber(const QString& text, long long& value)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (*p == ' ' || *p == '\t')
        ++p;
    const char* start = p;
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    const char* end = p;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != 0 || end - start > 18)
        return false;
    value = std::strtoll(std::string(start, end).c_str(), nullptr, 10);
    return true;
}

int32_t DecimalOrZero(const std::string& text)
{
    long long value = 0;
    if (!ParseWholeNumber(QString::fromStdString(text), value) || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

void CDataExchange::Fail(QWidget* control, const std::string& message)
{
    failed_ = true;
    failedControl_ = control;
    theCoreUi().ShowMessage(message);
    if (!control)
        return;
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

template <class Edit> void CDataExchange::EditTextExchange(Edit* edit, std::string& value)
{
    if (failed_)
        return;
    if (m_bSaveAndValidate)
        value = EditText(edit);
    else
        SetEditText(edit, value);
}

void CDataExchange::Text(QLineEdit* edit, std::string& value) { EditTextExchange(edit, value); }
void CDataExchange::Text(QPlainTextEdit* edit, std::string& value) { EditTextExchange(edit, value); }

void CDataExchange::Text(QComboBox* combo, std::string& value)
{
    if (failed_)
        return;
    if (!m_bSaveAndValidate) {
        const QString shown = ShownText(value, false);
        combo->setEditText(shown);
        Remember(combo, value, combo->currentText());
    } else if (!Unchanged(combo, combo->currentText(), value)) {
        value = StoredText(combo->currentText(), false);
    }
}

void CDataExchange::Check(QAbstractButton* box, int& value)
{
    if (failed_)
        return;
    if (m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void CDataExchange::Check(QAbstractButton* box, uint8_t& value)
{
    int v = value;
    Check(box, v);
    value = static_cast<uint8_t>(v);
}

void CDataExchange::Check(QAbstractButton* box, uint32_t& value)
{
    int v = static_cast<int>(value != 0);
    Check(box, v);
    if (m_bSaveAndValidate)
        value = static_cast<uint32_t>(v);
}

void CDataExchange::Radio(QButtonGroup* group, int& value)
{
    if (failed_)
        return;
    if (m_bSaveAndValidate) {
        // With no button checked the value stays as it was.
        if (group->checkedId() >= 0)
            value = group->checkedId();
        return;
    }
    // An exclusive group cannot show "none checked": open it while clearing.
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(group->id(b) == value);
    group->setExclusive(exclusive);
}

bool CDataExchange::Number(QLineEdit* edit, long long& value, long long min, long long max, bool isUnsigned)
{
    if (failed_)
        return false;
    if (!m_bSaveAndValidate) {
        edit->setText(QString::number(value));
        return false;
    }
    long long parsed = 0;
    if (!ParseWholeNumber(edit->text(), parsed) || (isUnsigned && parsed < 0)) {
        Fail(edit, LoadString(isUnsigned ? kMsgParseUInt : kMsgParseInt));
        return false;
    }
    if (parsed < min || parsed > max) {
        Fail(edit, Format(kMsgParseIntRange, QString::number(min), QString::number(max)).toStdString());
        return false;
    }
    value = parsed;
    return true;
}

void CDataExchange::Int(QLineEdit* edit, int& value, int min, int max)
{
    long long v = value;
    if (Number(edit, v, min, max, false))
        value = static_cast<int>(v);
}

void CDataExchange::UInt(QLineEdit* edit, uint32_t& value, uint32_t min, uint32_t max)
{
    long long v = value;
    if (Number(edit, v, min, max, true))
        value = static_cast<uint32_t>(v);
}

} // namespace kv
