/*
 * Lays out a password dialog as a framed icon on the left, a form of masked edits in the middle
 * and a vertical column of dialog buttons on the right. The dialog owns every widget made here.
 */
#include "shell/qt/PasswordForm.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

#include "shell/qt/ModalDialog.h"

namespace kv {

void BuildPasswordForm(CModalDialog* dialog, std::initializer_list<std::pair<int, const char*>> fields,
                       QLineEdit** edits)
{
    auto* frame = new QFrame(dialog);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    auto* icon = new QLabel(frame);
    icon->setObjectName(QStringLiteral("365"));
    const QIcon fallback = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    // Uses the theme's password icon, or the style's information icon when the theme has none,
    // scaled to 32 by 32 pixels.
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("dialog-password"), fallback).pixmap(32, 32));
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(icon);

    auto* form = new QFormLayout;
    int i = 0;
    // Each field pair is a control id and a label. `edits` must have room for as many pointers as
    // there are fields, and it is filled in the same order.
    for (const auto& [id, label] : fields) {
        auto* edit = new QLineEdit(dialog);
        edit->setObjectName(QString::number(id));
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(kPasswordChars);
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 28);
        form->addRow(QString::fromUtf8(label), edit);
        edits[i++] = edit;
    }

    auto* layout = new QHBoxLayout(dialog);
    layout->addWidget(frame, 0, Qt::AlignTop);
    layout->addLayout(form, 1);
    AddDialogButtons(dialog, layout, 0, Qt::Vertical);
    // SetFixedSize makes the dialog exactly its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace kv
