/*
 * Builds and runs the destination folder dialog: a folder edit with a browse button, above OK and
 * Cancel. DoModal registers the widget with the message layer if needed, fills the edit through
 * OnInitDialog, and runs the dialog modally, mapping Accepted to IDOK. m_strFolder is the shared
 * state. OnInitDialog falls back to the pictures folder when it is empty. OnBrowse and OnOK read
 * it back from the edit. OnOK closes the dialog only when ConfirmFolderField reports neither
 * Declined nor Failed.
 */
#include "browser/qt/DlgFolderSel.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "browser/BrowseForFolder.h"
#include "browser/FolderField.h"
#include "browser/qt/ControlIcons.h"
#include "core/CoreUi.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/ui/qt/DialogButtons.h"

namespace kv {

CDlgFolderSel::CDlgFolderSel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Destination Folder"));

    auto* group = new QGroupBox(QStringLiteral("Please select the destination folder"), this);
    auto* row = new QHBoxLayout(group);
    edit_ = new QLineEdit(group);
    edit_->setObjectName(QStringLiteral("1015"));
    edit_->setMaxLength(255);
    // Sizes the edit to about 48 average characters of its own font, so a long path is visible
    // without resizing the dialog.
    edit_->setMinimumWidth(edit_->fontMetrics().averageCharWidth() * 48);
    browse_ = new QPushButton(QStringLiteral("..."), group);
    browse_->setObjectName(QStringLiteral("1140"));
    // Not auto-default, so focusing the browse button does not make it the button that Enter
    // presses.
    browse_->setAutoDefault(false);
    row->addWidget(edit_, 1);
    row->addWidget(browse_);
    connect(browse_, &QPushButton::clicked, this, &CDlgFolderSel::OnBrowse);

    // OK runs OnOK, which decides whether the dialog closes; accept() is routed there as well.
    QDialogButtonBox* buttons = NewOkCancelButtons(this, [this] { OnOK(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

CDlgFolderSel::~CDlgFolderSel() { UnregisterWidget(this); }

int CDlgFolderSel::DoModal()
{
    // Registers only once, so a second DoModal reuses the existing handle.
    if (!WidgetHandle(this))
        RegisterWidget(this, this, 0);
    OnInitDialog();
    return RunModalDialog(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CDlgFolderSel::OnInitDialog()
{
    browse_->setIcon(FolderIcon());
    // An empty value means the caller gave no folder. It falls back to the user's pictures
    // location, or home/Pictures when the platform reports none, and creates that folder so the
    // default exists before it is shown.
    if (m_strFolder.empty()) {
        QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (pictures.isEmpty())
            pictures = QDir::homePath() + QStringLiteral("/Pictures");
        QDir().mkpath(pictures);
        m_strFolder = pictures.toStdString();
        AddTrailingSeparator(m_strFolder);
    }
    edit_->setText(QString::fromStdString(m_strFolder));
    return true;
}

void CDlgFolderSel::OnBrowse()
{
    // Starts the browser from what is typed now. When the user cancels the browser, m_strFolder
    // still holds the typed text.
    m_strFolder = edit_->text().toStdString();
    CBrowseForFolder browser("Please select the root folder for put pictures", m_strFolder);
    if (browser.Browse()) {
        m_strFolder = browser.GetFolder();
        edit_->setText(QString::fromStdString(m_strFolder));
    }
}

void CDlgFolderSel::FocusFolder()
{
    edit_->setFocus();
    // Selects the whole path so the user can retype it at once.
    edit_->selectAll();
}

void CDlgFolderSel::OnOK()
{
    m_strFolder = edit_->text().toStdString();
    // An empty path is refused before ConfirmFolderField sees it, and the dialog stays open.
    if (m_strFolder.empty()) {
        theCoreUi().ShowMessage("Please select the destination folder.");
        FocusFolder();
        return;
    }
    const FolderFieldResult r = ConfirmFolderField(m_strFolder);
    // The edit is refreshed from m_strFolder on every outcome, including refusals, so it shows
    // whatever ConfirmFolderField left there.
    edit_->setText(QString::fromStdString(m_strFolder));
    // Any other result closes the dialog as Accepted.
    if (r == FolderFieldResult::Declined || r == FolderFieldResult::Failed) {
        FocusFolder();
        return;
    }
    done(QDialog::Accepted);
}

// Every message sent through the message layer is answered with 0.
LRESULT CDlgFolderSel::WndProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace kv
