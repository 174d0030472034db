/*
 * Builds the dialog from a Texts set: a group box holding the progress bar and, when a total
 * caption is given, three rows of caption and value labels, plus a Cancel button wired to reject.
 * Create registers the dialog with the message layer and resets its state through OnInitDialog.
 * Begin sets the total and clears the counters. Step and Steps add to the counters and call
 * ShowSteps, which moves the bar, refreshes the changed labels and accepts the dialog once the
 * done count reaches the total.
 */
#include "shell/qt/ItemProgressDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/qt/XProgress.h"
#include "platform/messages/qt/WidgetWindow.h"

namespace kv {
namespace {

QString Number(int32_t n) { return QString::number(n); }

} // namespace

CItemProgressDlg::CItemProgressDlg(const Texts& texts, QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(texts.idd));
    setWindowTitle(texts.caption);
    setFont(QFont(QStringLiteral("Tahoma"), 9));

    auto* group = new QGroupBox(texts.group, this);
    auto* grid = new QGridLayout(group);
    progress_ = new CXProgress(group, 1130);
    grid->addWidget(progress_, 0, 0, 1, 2);
    // An empty total caption builds no rows and leaves total_, kind1_ and kind0_ null, which is
    // why later code checks each one before use.
    if (!texts.totalLabel.isEmpty()) {
        const struct {
            const QString& caption;
            const char* id;
            QLabel** value;
        } rows[] = {{texts.totalLabel, "1131", &total_},
                    {texts.kind1Label, "1132", &kind1_},
                    {texts.kind0Label, "1133", &kind0_}};
        // Row 0 holds the bar across both columns, so the label rows start at 1.
        int row = 1;
        for (const auto& r : rows) {
            grid->addWidget(new QLabel(r.caption, group), row, 0);
            *r.value = new QLabel(QStringLiteral("0"), group);
            (*r.value)->setObjectName(QString::fromLatin1(r.id));
            grid->addWidget(*r.value, row, 1);
            ++row;
        }
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // The object name "2" is the Cancel button's control id.
    cancel->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::rejected, this, &CItemProgressDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

CItemProgressDlg::~CItemProgressDlg() { UnregisterWidget(this); }

bool CItemProgressDlg::Create(QWidget* owner)
{
    // A second Create returns false and keeps the first registration.
    if (hwnd_)
        return false;
    setParent(owner, windowFlags() | Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    hwnd_ = RegisterWidget(this, this, 0);
    return hwnd_ != nullptr && OnInitDialog();
}

bool CItemProgressDlg::OnInitDialog()
{
    progress_->SetRange32(0, 100);
    progress_->SetPos(0);
    m_nDone = 0;
    m_nLastPercent = 0;
    m_bCancel = false;
    return true;
}

void CItemProgressDlg::Begin(int32_t total)
{
    m_nTotal = total;
    m_nKind0 = 0;
    m_nKind1 = 0;
    m_nDone = 0;
    m_nLastPercent = 0;
    m_bCancel = false;
    if (total_)
        total_->setText(Number(total));
}

void CItemProgressDlg::Step(int kind)
{
    ++m_nDone;
    // A kind other than 0 or 1 counts toward the done total only and changes no label.
    if (kind == 0)
        ++m_nKind0;
    else if (kind == 1)
        ++m_nKind1;
    ShowSteps(kind == 0, kind == 1);
}

void CItemProgressDlg::Steps(int32_t kind0, int32_t kind1)
{
    m_nDone += kind0 + kind1;
    m_nKind0 += kind0;
    m_nKind1 += kind1;
    ShowSteps(kind0 > 0, kind1 > 0);
}

void CItemProgressDlg::ShowSteps(bool kind0Changed, bool kind1Changed)
{
    // The 64-bit product keeps m_nDone * 100 from overflowing on large counts. A total below 1
    // shows 0 percent. For example, 7 done of 9 gives 700 / 9 = 77.
    const int32_t percent =
        m_nTotal < 1 ? 0 : static_cast<int32_t>(static_cast<int64_t>(m_nDone) * 100 / m_nTotal);
    // The bar only moves forward, and an unchanged percent makes no call.
    if (percent > m_nLastPercent) {
        m_nLastPercent = percent;
        // Capped at 100 when more steps arrive than the total.
        progress_->SetPos(std::min(percent, 100));
    }
    if (kind0Changed && kind0_)
        kind0_->setText(Number(m_nKind0));
    if (kind1Changed && kind1_)
        kind1_->setText(Number(m_nKind1));
    // Before any Begin the total is 0, so the first step already ends the dialog.
    if (m_nDone >= m_nTotal)
        done(QDialog::Accepted);  // hides; the caller destroys the dialog
}

void CItemProgressDlg::OnCancel() { m_bCancel = true; }

// Escape, the close box and Cancel only set the flag and do not close the dialog; the caller reads
// IsCancelled.
void CItemProgressDlg::reject() { OnCancel(); }

LRESULT CItemProgressDlg::WndProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace kv
