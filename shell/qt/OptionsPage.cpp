/*
 * Binds option page controls to members of CAppOptions and moves values both ways through one data
 * exchange. Each builder helper creates a control, takes its limits from the option's field
 * description and records a binding; DoDataExchange then walks the bindings in the order they were
 * added, against the page's shared options. BuildControls clears the bindings before BuildPage, so
 * rebuilding a page does not bind any control twice.
 */
#include "shell/qt/OptionsPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/SpinButton.h"

namespace kv {

void COptionsPage::BuildControls(QWidget* page)
{
    m_bindings.clear();
    BuildPage(page);
}

void COptionsPage::Add(QWidget* control, uint32_t CAppOptions::*number, std::string CAppOptions::*text)
{
    // A binding holds a control or a radio group, plus either a number member or a text member;
    // DoDataExchange tells the kinds apart by which of these is set.
    m_bindings.push_back({control, nullptr, number, text});
}

QLineEdit* COptionsPage::NumberLine(QGroupBox* group, const char* label, int editId, int spinId,
                                    uint32_t CAppOptions::*member, const char* unit)
{
    const COptionField& f = AppOptionField(member);
    QLineEdit* edit = NewNumberLine(group, label, editId, spinId, static_cast<int>(f.pageMin),
                                    static_cast<int>(f.SpinMax()), unit);
    Add(edit, member);
    return edit;
}

QCheckBox* COptionsPage::Check(QWidget* parent, int id, const char* text, uint32_t CAppOptions::*member)
{
    QCheckBox* box = NewCheck(parent, id, text);
    Add(box, member);
    return box;
}

QButtonGroup* COptionsPage::RadioGroup(QWidget* page, uint32_t CAppOptions::*member)
{
    auto* group = new QButtonGroup(page);
    m_bindings.push_back({nullptr, group, member, nullptr});
    return group;
}

QLineEdit* COptionsPage::TextEdit(QWidget* parent, int id, std::string CAppOptions::*member)
{
    QLineEdit* edit = NewEdit(parent, id, AppOptionField(member).pageMax);
    Add(edit, nullptr, member);
    return edit;
}

QLineEdit* COptionsPage::PasswordEdit(QWidget* parent, int id, std::string CAppOptions::*member)
{
    QLineEdit* edit = NewPasswordEdit(parent, id, AppOptionField(member).pageMax);
    Add(edit, nullptr, member);
    return edit;
}

void COptionsPage::Bind(QLineEdit* edit, uint32_t CAppOptions::*member) { Add(edit, member); }

void COptionsPage::Bind(QComboBox* combo, std::string CAppOptions::*member)
{
    LimitBytes(combo, AppOptionField(member).pageMax);
    Add(combo, nullptr, member);
}

void COptionsPage::DoDataExchange(CDataExchange& dx)
{
    CAppOptions& o = *m_options;
    for (const Binding& b : m_bindings) {
        // The order of tests matters: a group is a radio set, a text member comes before the
        // control's type, and only then is a number bound to a check box or a line edit.
        if (b.group) {
            // The member goes through an int for Radio and is written back, so after the exchange
            // it holds whatever index Radio left.
            int choice = static_cast<int>(o.*b.number);
            dx.Radio(b.group, choice);
            o.*b.number = static_cast<uint32_t>(choice);
        } else if (b.text) {
            if (auto* combo = qobject_cast<QComboBox*>(b.control))
                dx.Text(combo, o.*b.text);
            else
                dx.Text(static_cast<QLineEdit*>(b.control), o.*b.text);
        } else if (auto* box = qobject_cast<QAbstractButton*>(b.control)) {
            dx.Check(box, o.*b.number);
        } else if (auto* edit = qobject_cast<QLineEdit*>(b.control)) {
            const COptionField& f = AppOptionField(b.number);
            // A typed number is checked against the option's page range, pageMin to pageMax.
            dx.UInt(edit, o.*b.number, f.pageMin, f.pageMax);
        }
    }
}

} // namespace kv
