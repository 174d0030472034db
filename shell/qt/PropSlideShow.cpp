/*
 * Builds the Slide Show options page: a sequence group holding a three-choice radio group for the
 * order and three checks, and a timed group with one delay number line, each bound to a
 * CAppOptions member.
 */
#include "shell/qt/PropSlideShow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/qt/DialogControls.h"

namespace kv {

void CPropSlideShow::BuildPage(QWidget* page)
{
    using O = CAppOptions;
    QGroupBox* sequence = NewGroup(page, "Se&quence");
    auto* seqLayout = new QVBoxLayout(sequence);
    // The radio group is owned by the page and bound to slideType; Forward, Reverse and Random
    // join it in this order.
    QButtonGroup* type = RadioGroup(page, &O::slideType);
    seqLayout->addWidget(NewRadio(sequence, 1153, "Forward", type));
    seqLayout->addWidget(NewRadio(sequence, 1154, "Reverse", type));
    seqLayout->addWidget(NewRadio(sequence, 1155, "Random", type));
    seqLayout->addWidget(Check(sequence, 1156, "Repeat", &O::slideRepeat));
    seqLayout->addWidget(Check(sequence, 1157, "Slide Effect", &O::slideEffect));
    seqLayout->addWidget(Check(sequence, 1158, "Hide Cursor", &O::slideHideCursor));

    QGroupBox* timed = NewGroup(page, "Timed(Automatic)Slide Show");
    // The layout must exist before NumberLine builds its row inside the group.
    new QVBoxLayout(timed);
    NumberLine(timed, "Delay(Second):", 1116, 1117, &O::slideDelay, "");

    // Sequence above timed; the stretch keeps both at the top.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sequence);
    layout->addWidget(timed);
    layout->addStretch(1);
}

} // namespace kv
