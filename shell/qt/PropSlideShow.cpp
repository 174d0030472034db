#include "shell/qt/PropSlideShow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/SpinButton.h"

namespace kv {

void CPropSlideShow::BuildControls(QWidget* page)
{
    QGroupBox* sequence = NewGroup(page, "Se&quence");
    auto* seqLayout = new QVBoxLayout(sequence);
    m_type = new QButtonGroup(page);
    seqLayout->addWidget(NewRadio(sequence, 1153, "Forward", m_type));
    seqLayout->addWidget(NewRadio(sequence, 1154, "Reverse", m_type));
    seqLayout->addWidget(NewRadio(sequence, 1155, "Random", m_type));
    m_repeat = NewCheck(sequence, 1156, "Repeat");
    m_effect = NewCheck(sequence, 1157, "Slide Effect");
    m_hideCursor = NewCheck(sequence, 1158, "Hide Cursor");
    for (QWidget* w : {static_cast<QWidget*>(m_repeat), static_cast<QWidget*>(m_effect),
                       static_cast<QWidget*>(m_hideCursor)})
        seqLayout->addWidget(w);

    QGroupBox* timed = NewGroup(page, "Timed(Automatic)Slide Show");
    new QVBoxLayout(timed);
    m_delay = NewNumberLine(timed, "Delay(Second):", 1116, 1117, 0, 99, "");

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sequence);
    layout->addWidget(timed);
    layout->addStretch(1);
}

void CPropSlideShow::DoDataExchange(CDataExchange& dx)
{
    dx.Radio(m_type, m_nType);
    dx.Check(m_repeat, m_bRepeat);
    dx.Check(m_effect, m_bEffect);
    dx.Check(m_hideCursor, m_bHideCursor);
    dx.UInt(m_delay, m_nDelay, 0, 99);
}

} // namespace kv
