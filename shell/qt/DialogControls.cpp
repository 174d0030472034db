/*
 * Creates dialog controls, each parented to the given widget and tagged with its numeric control
 * id as objectName through SetControlId. Edits get their byte limits from LimitBytes in
 * DataExchange. Radio buttons are numbered inside their button group in creation order, so a group
 * built here gives the ids 0..n-1 that CDataExchange::Radio reads and writes.
 */
#include "shell/qt/DialogControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "shell/qt/DataExchange.h"

namespace kv {

void SetControlId(QWidget* control, int id)
{
    // An id of 0 leaves the objectName as it is, so a group made with the default id gets none.
    if (id)
        control->setObjectName(QString::number(id));
}

QCheckBox* NewCheck(QWidget* parent, int id, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    SetControlId(box, id);
    return box;
}

QRadioButton* NewRadio(QWidget* parent, int id, const char* text, QButtonGroup* group)
{
    auto* radio = new QRadioButton(QString::fromUtf8(text), parent);
    SetControlId(radio, id);
    // The id is the number of buttons already in the group: the first radio gets 0, the second 1,
    // and so on, even when the buttons sit in different parents.
    group->addButton(radio, static_cast<int>(group->buttons().size()));
    return radio;
}

QLineEdit* NewEdit(QWidget* parent, int id, size_t maxBytes, bool digitsOnly)
{
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    // A maxBytes of 0 sets no limit, and then digitsOnly has no effect either, because only
    // LimitBytes applies the digit rule.
    if (maxBytes)
        LimitBytes(edit, maxBytes, digitsOnly);
    return edit;
}

QLineEdit* NewPasswordEdit(QWidget* parent, int id, size_t maxBytes)
{
    QLineEdit* edit = NewEdit(parent, id, maxBytes);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QPlainTextEdit* NewMultiEdit(QWidget* parent, int id, size_t maxBytes)
{
    auto* edit = new QPlainTextEdit(parent);
    SetControlId(edit, id);
    // Tab moves the focus instead of typing a tab character, so the tab order passes through
    // multi-line edits too.
    edit->setTabChangesFocus(true);
    if (maxBytes)
        LimitBytes(edit, maxBytes);
    return edit;
}

QGroupBox* NewGroup(QWidget* parent, const char* title, int id)
{
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    SetControlId(group, id);
    return group;
}

QLabel* NewLabel(QWidget* parent, const char* text, QWidget* buddy)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    // With a buddy, the label's mnemonic gives that control the focus.
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QPushButton* NewButton(QWidget* parent, int id, const char* text)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    SetControlId(button, id);
    return button;
}

} // namespace kv
