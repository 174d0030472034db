/*
 * A dialog that tests patterns: a multi-line URL edit and a one-line pattern edit, both
 * byte-limited, next to a vertical button box with Test, Cancel and Help. accept() is overridden
 * to run RunKeywordTest on the UTF-8 bytes of both entries without calling QDialog::accept, so
 * pressing Test leaves the dialog open; Cancel closes it through reject. DoModal turns the result
 * into 1 or 2.
 */
#include "shell/qt/DlgKeyTest.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/help/Help.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/KeywordTestPrompt.h"

namespace kv {


CDlgKeyTest::CDlgKeyTest(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Picture/Page URL keyword filter  test"));
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    auto* urlLabel = new QLabel(QStringLiteral("URL:"), this);
    // NewMultiEdit limits the URL to kMaxUrl bytes of UTF-8 in its stored CRLF form, and NewEdit
    // limits the patterns to kMaxPatterns bytes.
    m_url = NewMultiEdit(this, 1038, kMaxUrl);
    m_url->setMinimumSize(360, 72);
    urlLabel->setBuddy(m_url);

    auto* patternLabel = new QLabel(QStringLiteral("Keyword:"), this);
    m_patterns = NewEdit(this, 1015, kMaxPatterns);
    patternLabel->setBuddy(m_patterns);

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton* test = buttons->addButton(QStringLiteral("&Test"), QDialogButtonBox::AcceptRole);
    test->setObjectName(QStringLiteral("1"));
    test->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    QPushButton* help = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1172"));
    // The accepted signal reaches the overridden accept(), which tests the entries and does not
    // close the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgKeyTest::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgKeyTest::reject);
    // Help opens the kHelpTopic help topic.
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpPathTopic(kHelpTopic)); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(urlLabel, 0, 0, Qt::AlignTop);
    layout->addWidget(m_url, 0, 1);
    layout->addWidget(patternLabel, 1, 0);
    layout->addWidget(m_patterns, 1, 1);
    layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);
}

// exec returns Accepted only if something calls QDialog's own accept or done, which accept() here
// does not do; Cancel or closing the window gives 2.
int CDlgKeyTest::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

void CDlgKeyTest::accept()
{
    // toPlainText gives LF line ends, not the stored CRLF form. The string_views below point into
    // these byte arrays, which live until the call returns.
    const QByteArray url = m_url->toPlainText().toUtf8();
    const QByteArray list = m_patterns->text().toUtf8();
    RunKeywordTest(std::string_view(url.constData(), static_cast<size_t>(url.size())),
                   std::string_view(list.constData(), static_cast<size_t>(list.size())), m_url, m_patterns, true);
}

} // namespace kv
