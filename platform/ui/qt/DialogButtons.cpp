/*
 * Builds a dialog's OK/Cancel box: OK is the default button and runs the caller's onOk, and Cancel
 * rejects the dialog.
 */
#include "platform/ui/qt/DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace kv {

QDialogButtonBox* NewOkCancelButtons(QDialog* dialog, std::function<void()> onOk, Qt::Orientation orientation)
{
    auto* buttons = new QDialogButtonBox(orientation, dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    // onOk is connected with the dialog as its context, so the connection ends with the dialog.
    // Nothing here calls accept(), so onOk must close the dialog itself.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, std::move(onOk));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace kv
