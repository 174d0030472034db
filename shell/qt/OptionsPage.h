#pragma once
// A page of the Options dialog. Its controls are bound to the options they
// edit as the page builds them; the bindings, in control order, are the
// page's data exchange, and each number's range comes from the options table
// (core/AppOptions.h). Every page of one dialog edits the same copy of the
// options, which the Options dialog fills before and reads after.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/AppOptions.h"
#include "shell/qt/SettingsPage.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace kv {

class COptionsPage : public CSettingsPage {
public:
    explicit COptionsPage(int templateId) : CSettingsPage(templateId) {}

    // The options the page shows and edits (shared by the dialog's pages).
    void SetOptions(std::shared_ptr<CAppOptions> options) { m_options = std::move(options); }
    const std::shared_ptr<CAppOptions>& Options() const { return m_options; }

protected:
    // Builds the page's controls, binding each through the makers below.
    virtual void BuildPage(QWidget* page) = 0;

    // A number line of `group` ("label [edit][spin] unit") for `member`: the
    // page accepts the table's range, the spin steps within SpinMax(); no
    // spin when `spinId` is 0.
    QLineEdit* NumberLine(QGroupBox* group, const char* label, int editId, int spinId,
                          uint32_t CAppOptions::*member, const char* unit);
    QCheckBox* Check(QWidget* parent, int id, const char* text, uint32_t CAppOptions::*member);
    // A radio group whose buttons (ids 0, 1, ... in order) pick `member`.
    QButtonGroup* RadioGroup(QWidget* page, uint32_t CAppOptions::*member);
    // An edit for a text, taking at most the table's byte limit.
    QLineEdit* TextEdit(QWidget* parent, int id, std::string CAppOptions::*member);
    QLineEdit* PasswordEdit(QWidget* parent, int id, std::string CAppOptions::*member);
    // Binds a control made by the page itself.
    void Bind(QLineEdit* edit, uint32_t CAppOptions::*member);
    void Bind(QComboBox* combo, std::string CAppOptions::*member);

private:
    void BuildControls(QWidget* page) final;
    void DoDataExchange(CDataExchange& dx) final;

    struct Binding {
        QWidget* control;
        QButtonGroup* group;  // a radio group instead of a control
        uint32_t CAppOptions::*number;
        std::string CAppOptions::*text;
    };
    void Add(QWidget* control, uint32_t CAppOptions::*number, std::string CAppOptions::*text = nullptr);

    std::shared_ptr<CAppOptions> m_options = std::make_shared<CAppOptions>();
    std::vector<Binding> m_bindings;
};

} // namespace kv
