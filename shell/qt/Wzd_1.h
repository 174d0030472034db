#pragma once
// New-task wizard page "General" (template 107): name, start URL, picture
// filter profile and site login.
//
// The profile list shows every profile but the first (the Profiles tree's
// root); m_nProfileId is taken from the selection when OK takes the page's
// values and again when the window ends, so the user's choice counts
// whichever way the caller reads it.
#include <cstdint>
#include <string>

#include "shell/qt/SettingsPage.h"
#include "shell/qt/TaskFormRules.h"

class CProfileList;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kv {

class CWzd_1 : public CSettingsPage {
public:
    enum { IDD = 107 };
    CWzd_1() : CSettingsPage(IDD) {}

    const CProfileList* m_pProfiles = nullptr;  // not owned
    std::string m_strName, m_strUrl, m_strAccount, m_strPassword, m_strLoginUrl;
    int32_t m_nProfileId = 0;
    int m_bRequired = 0, m_bManual = 0, m_bRemember = 0;

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnInitDialog() override;
    void OnDestroy() override;

private:
    void OnManualClicked();

    QLineEdit* m_name = nullptr;
    QLineEdit* m_url = nullptr;
    QComboBox* m_profile = nullptr;
    QLineEdit* m_account = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_loginUrl = nullptr;
    LoginControls m_login;
};

} // namespace kv
