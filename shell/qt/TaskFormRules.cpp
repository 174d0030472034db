/*
 * Converts between stored task values and the indices of radio groups and combo items, builds the
 * scope radio group, and fills and reads the profile combo. The scope and depth helpers are pure
 * conversions. The combo helpers find items by the profile id kept as item data. LoginControls
 * derives each login control's enabled state from its check boxes.
 */
#include "shell/qt/TaskFormRules.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ProfileList.h"
#include "platform/text/Text.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {
namespace {
// Index is the radio and entry is the stored value: radio 1 stores 4, so ScopeButton(4) is 1 and
// ScopeValue(1, kept) is 4.
constexpr uint8_t kScopeByButton[5] = {0, 4, 1, 2, 3};
constexpr const char* kScopeCaptions[5] = {
    "Within current directory only", "Within current directory && deeper", "Within current site",
    "Within current domain", "Anywhere"};
}

int ScopeButton(uint8_t scope)
{
    for (int i = 0; i < 5; ++i)
        if (kScopeByButton[i] == scope)
            return i;
    return -1;
}

uint8_t ScopeValue(int button, uint8_t kept)
{
    return button >= 0 && button < 5 ? kScopeByButton[button] : kept;
}

// Depth 0 gives radio 0 and -1 gives radio 2; any other value, 3 for example, gives radio 1, and
// DepthLevels(3) is "3".
int DepthRadio(int32_t depth) { return depth == 0 ? 0 : depth == -1 ? 2 : 1; }

std::string DepthLevels(int32_t depth) { return depth == 0 || depth == -1 ? std::string() : std::to_string(depth); }

int32_t DepthValue(int radio, const std::string& levels, int32_t kept)
{
    switch (radio) {
    case 0: return 0;
    // Only the middle radio reads the levels text.
    case 1: return DecimalOrZero(levels);
    case 2: return -1;
    default: return kept;
    }
}

QGroupBox* NewScopeGroup(QWidget* parent, const char* title, const int (&ids)[5], QButtonGroup* group)
{
    QGroupBox* box = NewGroup(parent, title);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < 5; ++i)
        layout->addWidget(NewRadio(box, ids[i], kScopeCaptions[i], group));
    return box;
}

// Manual with remember gives 2, manual alone gives 1, and no manual gives 0 whatever `remember`
// says.
uint8_t LoginModeFromChecks(bool manual, bool remember) { return manual ? (remember ? 2 : 1) : 0; }

void FillProfileCombo(QComboBox* combo, const CProfileList* profiles, int32_t selectId)
{
    combo->clear();
    if (profiles) {
        const auto& list = profiles->Profiles();
        // Starts at 1, so the first profile never appears in the combo.
        for (size_t i = 1; i < list.size(); ++i)
            combo->addItem(QString::fromStdString(DisplayUtf8(list[i].name.view())), list[i].id);
    }
    // An id not in the combo falls back to the first item; an empty combo is left without a
    // selection.
    if (!SelectProfile(combo, selectId) && combo->count() > 0)
        combo->setCurrentIndex(0);
}

int FindProfileItem(const QComboBox* combo, int32_t id)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).toInt() == id)
            return i;
    return -1;
}

bool SelectProfile(QComboBox* combo, int32_t id)
{
    const int index = FindProfileItem(combo, id);
    if (index < 0)
        return false;
    combo->setCurrentIndex(index);
    return true;
}

int32_t SelectedProfileId(const QComboBox* combo)
{
    // No selection (index -1) gives 0 instead of reading invalid data.
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt();
}

void LoginControls::ApplyEnabledStates() const
{
    const bool req = required->isChecked();
    const bool man = manual->isChecked();
    manual->setEnabled(req);
    remember->setEnabled(man);
    loginUrl->setEnabled(man);
    account->setEnabled(req && !man);
    password->setEnabled(req && !man);
}

void LoginControls::OnRequiredClicked() const
{
    // Clearing "required" clears "manual" first, so the recomputed states also disable remember
    // and the login URL.
    if (!required->isChecked())
        manual->setChecked(false);
    ApplyEnabledStates();
}

} // namespace kv
