/*
 * Shows one link's note, URL, referrer and post data in read-only boxes and lets the user test a
 * pattern list against the URL. The constructor builds the widgets and gives each its control id
 * as object name. The caller sets the four m_str texts, then DoModal copies them into the boxes
 * through OnInitDialog, each cut to its limit, and runs the dialog. The test button passes the
 * stored URL bytes, not the shown text, to RunKeywordTest together with the typed patterns.
 */
#include "shell/qt/DlgLinkInfo.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/messages/MessageTypes.h"
#include "platform/text/Text.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/KeywordTestPrompt.h"

namespace kv {

namespace {

// The height fits exactly `lines` text lines plus 12 pixels for frame and margins: with a line
// spacing of 15 and 3 lines, 57 pixels. Tab moves the focus on instead of being taken by the box.
QPlainTextEdit* ReadOnlyText(QWidget* parent, const char* id, int lines)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setReadOnly(true);
    edit->setTabChangesFocus(true);
    edit->setMinimumWidth(380);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 12);
    return edit;
}

// Converts the bytes for display with DisplayUtf8, then keeps at most `limit` QChars; these are
// UTF-16 units, so a character outside the basic plane counts twice.
QString Shown(const std::string& bytes, int limit)
{
    return QString::fromStdString(DisplayUtf8(bytes)).left(limit);
}

} // namespace

CDlgLinkInfo::CDlgLinkInfo(QWidget* parent) : QDialog(parent)
{
    // The object name carries the dialog id 427, as the control names carry the control ids.
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Link Infomation"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    m_note = ReadOnlyText(this, "1119", 2);
    m_url = ReadOnlyText(this, "1038", 3);
    m_referrer = ReadOnlyText(this, "1170", 3);
    m_postData = ReadOnlyText(this, "1171", 2);

    auto* fields = new QGridLayout;
    const std::pair<const char*, QPlainTextEdit*> rows[] = {
        {"Note:", m_note}, {"URL:", m_url}, {"Referrer:", m_referrer}, {"Post data:", m_postData}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(edit);
        // AlignTop keeps each caption level with the first line of its multi-line box.
        fields->addWidget(label, row, 0, Qt::AlignTop);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    fields->setColumnStretch(1, 1);

    auto* group = new QGroupBox(QStringLiteral("Test whether the keywords match the URL"), this);
    m_patterns = NewEdit(group, 1015, kMaxPatterns);
    auto* test = new QPushButton(QStringLiteral("Test Keyword"), group);
    test->setObjectName(QStringLiteral("1166"));
    // Without auto-default, Enter in the pattern edit still presses OK, the default button, even
    // after the test button had the focus.
    test->setAutoDefault(false);
    connect(test, &QPushButton::clicked, this, &CDlgLinkInfo::OnTestKeyword);
    auto* testRow = new QHBoxLayout(group);
    testRow->addWidget(m_patterns, 1);
    testRow->addWidget(test);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

void CDlgLinkInfo::OnInitDialog()
{
    // Filled here rather than in the constructor, because the caller sets the texts after
    // construction.
    m_note->setPlainText(Shown(m_strNote, kMaxNote));
    m_url->setPlainText(Shown(m_strUrl, kMaxText));
    m_referrer->setPlainText(Shown(m_strReferrer, kMaxText));
    m_postData->setPlainText(Shown(m_strPostData, kMaxText));
}

int CDlgLinkInfo::DoModal()
{
    OnInitDialog();
    // The result of exec is not used: closing by OK or by the window frame both give IDOK.
    exec();
    return IDOK;
}

void CDlgLinkInfo::OnTestKeyword()
{
    // The UTF-8 bytes are held in a local so the string_view handed to RunKeywordTest stays valid
    // for the whole call.
    const QByteArray list = m_patterns->text().toUtf8();
    RunKeywordTest(m_strUrl, std::string_view(list.constData(), static_cast<size_t>(list.size())), m_url,
                   m_patterns, false);
}

} // namespace kv
