/*
 * Builds the Followed Links page. A levels group holds three depth radios in m_depth, the
 * level-count edit beside the middle one and two checkboxes. Below it sit two scope groups side by
 * side, each made by NewScopeGroup from five control ids. The level edit is enabled only while the
 * depth group's checked id is 1, the "This page and" choice. This is set once in OnInitDialog and
 * again after every depth click.
 */
#include "shell/qt/Wzd_2.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/TaskFormRules.h"

namespace kv {

void CWzd_2::BuildControls(QWidget* page)
{
    QGroupBox* levels = NewGroup(page, "Followed links - Levels");
    m_depth = new QButtonGroup(page);
    auto* levelsLayout = new QVBoxLayout(levels);
    levelsLayout->addWidget(NewRadio(levels, 1047, "This page only", m_depth));
    auto* middle = new QHBoxLayout;
    middle->addWidget(NewRadio(levels, 1048, "This page and", m_depth));
    m_levels = NewEdit(levels, 1051, 3, true);
    // Five zeros' width plus 12 pixels leaves room for the three characters the edit allows.
    m_levels->setMaximumWidth(m_levels->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    middle->addWidget(m_levels);
    middle->addWidget(NewLabel(levels, "level(s)"));
    middle->addStretch(1);
    levelsLayout->addLayout(middle);
    levelsLayout->addWidget(NewRadio(levels, 1049, "All levels", m_depth));
    m_script = NewCheck(levels, 1050, "Support J/VB/JavaScript");
    m_sequence = NewCheck(levels, 1007, "Search sequence pictures");
    levelsLayout->addWidget(m_script);
    levelsLayout->addWidget(m_sequence);

    m_pageScope = new QButtonGroup(page);
    m_pictureScope = new QButtonGroup(page);
    // The ids are in radio order, not numeric order, which puts 1060 and 1061 second in each list.
    constexpr int pageIds[5] = {1052, 1060, 1053, 1054, 1055};
    constexpr int pictureIds[5] = {1056, 1061, 1057, 1058, 1059};
    auto* layout = new QGridLayout(page);
    layout->addWidget(levels, 0, 0, 1, 2);
    layout->addWidget(NewScopeGroup(page, "Followed page links - location", pageIds, m_pageScope), 1, 0);
    layout->addWidget(NewScopeGroup(page, "Followed picture links - location", pictureIds, m_pictureScope), 1, 1);
    layout->setRowStretch(2, 1);

    QObject::connect(m_depth, &QButtonGroup::idClicked, page, [this] { OnDepthClicked(); });
}

void CWzd_2::DoDataExchange(CDataExchange& dx)
{
    dx.Radio(m_depth, m_nDepth);
    dx.Text(m_levels, m_strLevels);
    dx.Check(m_script, m_bScript);
    dx.Check(m_sequence, m_bSequence);
    dx.Radio(m_pageScope, m_nPageScope);
    dx.Radio(m_pictureScope, m_nPictureScope);
}

bool CWzd_2::OnInitDialog()
{
    const bool ok = CSettingsPage::OnInitDialog();
    m_levels->setEnabled(m_depth->checkedId() == 1);
    return ok;
}

void CWzd_2::OnDepthClicked()
{
    // Pulls the values first, so the new choice reaches m_nDepth together with the rest of the
    // page.
    UpdateData(true);
    m_levels->setEnabled(m_depth->checkedId() == 1);
}

} // namespace kv
