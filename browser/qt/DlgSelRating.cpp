/*
 * Builds and runs the rating dialog: a six-entry list (No Rating, then Rating 1 to 5) above OK and
 * Cancel. DoModal registers the widget if needed, selects m_nRating in the list through
 * OnInitDialog, and runs the dialog modally, mapping Accepted to IDOK. OnOK stores the chosen
 * index in m_nRating and its character in m_cRating, so a list index equals a rating.
 */
#include "browser/qt/DlgSelRating.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"

namespace kv {

CDlgSelRating::CDlgSelRating(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Set checked pictures's rating ..."));
    list_ = new QComboBox(this);
    list_->setObjectName(QStringLiteral("1010"));
    list_->addItems({QStringLiteral("No Rating"), QStringLiteral("Rating 1"), QStringLiteral("Rating 2"),
                     QStringLiteral("Rating 3"), QStringLiteral("Rating 4"), QStringLiteral("Rating 5")});
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    // OK goes to OnOK, which stores the result before closing; Cancel rejects and leaves both
    // fields as they were.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelRating::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    setMinimumWidth(list_->fontMetrics().averageCharWidth() * 40);
}

CDlgSelRating::~CDlgSelRating() { UnregisterWidget(this); }

char CDlgSelRating::RatingChar(int index)
{
    // Index 3 gives '3'. Index 0 (No Rating), -1 (no selection) and anything above 5 all give '0'.
    return index >= 1 && index <= 5 ? static_cast<char>('0' + index) : '0';
}

int CDlgSelRating::DoModal()
{
    if (!WidgetHandle(this))
        RegisterWidget(this, this, 0);
    OnInitDialog();
    return RunModalDialog(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDlgSelRating::OnInitDialog()
{
    // A value outside 0..5 clears the selection to -1; unless the user then picks an entry, OnOK
    // turns that into '0'.
    list_->setCurrentIndex(m_nRating >= 0 && m_nRating < list_->count() ? m_nRating : -1);
    return true;
}

void CDlgSelRating::OnOK()
{
    // The index is -1 when nothing is selected.
    m_nRating = list_->currentIndex();
    m_cRating = RatingChar(m_nRating);
    done(QDialog::Accepted);
}

LRESULT CDlgSelRating::WndProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace kv
