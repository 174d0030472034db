#include "shell/qt/PasswordForm.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kv {

void BuildPasswordForm(QDialog* dialog, std::initializer_list<std::pair<int, const char*>> fields,
                       QLineEdit** edits)
{
    auto* frame = new QFrame(dialog);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* icon = new QLabel(frame);
    icon->setObjectName(QStringLiteral("365"));
    const QIcon fallback = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-password"), fallback).pixmap(32, 32));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(icon);

    auto* form = new QFormLayout;
    int i = 0;
    for (const auto& [id, label] : fields) {
        auto* edit = new QLineEdit(dialog);
        edit->setObjectName(QString::number(id));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(kPasswordChars);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 28);
        form->addRow(QString::fromUtf8(label), edit);
        edits[i++] = edit;
    }

    auto* buttons = new QDialogButtonBox(Qt::Vertical, dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1150"));
    help->hide();
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    auto* layout = new QHBoxLayout(dialog);
    layout->addWidget(frame, 0, Qt::AlignTop);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kv
