#pragma once
// Rules the task options form and the new-task wizard share: how the scope
// radios, the depth radios and the login boxes map to a TaskRecord's values,
// the profile drop-down list and the enabling of the login controls.
#include <cstdint>
#include <string>

class CProfileList;
class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QWidget;

namespace kv {

// The scope radios in control order store 0, 4, 1, 2, 3 (LinkScope).
// ScopeButton gives the radio of a stored value, -1 for an unknown value.
int ScopeButton(uint8_t scope);
// The stored value of radio `button`; `kept` when no radio is checked.
uint8_t ScopeValue(int button, uint8_t kept);

// Depth radios 0 "This page only", 1 "This page and" (levels edit), 2 "All levels".
int DepthRadio(int32_t depth);
// The levels text shown for a depth ("" unless the middle radio is meant).
std::string DepthLevels(int32_t depth);
// Depth from the radio and the levels text: 0, the decimal levels (empty or
// unreadable: 0) or -1; `kept` when no radio is checked.
int32_t DepthValue(int radio, const std::string& levels, int32_t kept);

// A group of the five scope radios ("Within current directory only" ...
// "Anywhere") with control ids `ids`, added to `group` as buttons 0-4.
QGroupBox* NewScopeGroup(QWidget* parent, const char* title, const int (&ids)[5], QButtonGroup* group);

// Login mode from "Manual Login URL:" and the hidden "Remember Password?".
uint8_t LoginModeFromChecks(bool manual, bool remember);

// Fills `combo` with every profile of `profiles` but the first (the root of
// the Profiles tree), each item's data its id, and selects the item of
// `selectId`, else the first item.
void FillProfileCombo(QComboBox* combo, const CProfileList* profiles, int32_t selectId);
// Selects the item whose data is `id`; false (selection unchanged) when none.
bool SelectProfile(QComboBox* combo, int32_t id);
// The id of the selected profile, 0 when none is selected.
int32_t SelectedProfileId(const QComboBox* combo);
// The index of the item whose data is `id`, or -1.
int FindProfileItem(const QComboBox* combo, int32_t id);

// The login controls of a task: "Site requires a password" (required),
// "Manual Login URL:" (manual), "Remember Password?" (remember), the
// manual-login URL, account and password edits.
struct LoginControls {
    QAbstractButton* required = nullptr;
    QAbstractButton* manual = nullptr;
    QAbstractButton* remember = nullptr;
    QWidget* loginUrl = nullptr;
    QWidget* account = nullptr;
    QWidget* password = nullptr;

    // manual needs required; remember and the login URL need manual; account
    // and password need required and not manual.
    void ApplyEnabledStates() const;
    // After a click of "Site requires a password": clearing it clears the
    // manual-login box too.
    void OnRequiredClicked() const;
};

} // namespace kv
