/*
 * Pairs a line edit with a column of up/down arrow buttons that step the edit's whole-number text
 * within a range, and places such edits into rows and into labelled lines of group boxes. The spin
 * keeps no value of its own: each step parses the edit's text, so typed and stepped values never
 * disagree.
 */
#include "shell/qt/SpinButton.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {

CSpinButton::CSpinButton(QWidget* parent, int id, QLineEdit* buddy) : QWidget(parent), buddy_(buddy)
{
    SetControlId(this, id);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each arrow is half the edit's height, at least 8 pixels, so the pair stacks to about the
    // edit's height; for example, a 22-pixel edit gives 15×11 buttons.
    const int h = std::max(8, buddy->sizeHint().height() / 2);
    for (QToolButton* b : {up_, down_}) {
        // Clicking an arrow leaves the focus in the edit, and holding it repeats the step.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setFixedSize(h + 4, h);
        layout->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButton::SetRange(int lower, int upper)
{
    lower_ = lower;
    upper_ = upper;
}

void CSpinButton::Step(int delta)
{
    long long value = 0;
    // Text that does not parse restarts from lower; for a range of 1 to 100, an empty edit steps
    // up to 2 or down to clamp(0) = 1.
    if (!ParseWholeNumber(buddy_->text(), value))
        value = lower_;
    // Doing the sum in long long keeps value + delta from overflowing near the int limits.
    value = std::clamp<long long>(value + delta, lower_, upper_);
    buddy_->setText(QString::number(value));
}

QLineEdit* NewSpinEdit(QWidget* parent, QBoxLayout* row, int editId, int spinId, int lower, int upper)
{
    QLineEdit* edit = NewEdit(parent, editId, 0);
    // About eight digits wide.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    row->addWidget(edit);
    // A zero spinId gives a plain edit without arrows.
    if (spinId) {
        auto* spin = new CSpinButton(parent, spinId, edit);
        spin->SetRange(lower, upper);
        row->addWidget(spin);
    }
    return edit;
}

QLineEdit* NewNumberLine(QGroupBox* group, const char* label, int editId, int spinId, int lower, int upper,
                         const char* unit)
{
    auto* row = new QHBoxLayout;
    QLabel* text = NewLabel(group, label);
    row->addWidget(text, 1);
    QLineEdit* edit = NewSpinEdit(group, row, editId, spinId, lower, upper);
    // The label's mnemonic moves the focus to the edit.
    text->setBuddy(edit);
    auto* unitLabel = NewLabel(group, unit);
    // The units line up in a column at least as wide as "Pictures"; a longer
    // note keeps its whole width.
    unitLabel->setMinimumWidth(std::max(unitLabel->minimumSizeHint().width(),
                                        unitLabel->fontMetrics().horizontalAdvance(QStringLiteral("Pictures")) + 4));
    row->addWidget(unitLabel);
    // The group must already have a box layout; the line is appended below its existing lines.
    static_cast<QBoxLayout*>(group->layout())->addLayout(row);
    return edit;
}

} // namespace kv
