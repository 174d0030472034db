#pragma once
// Options page "General" (template 260): proxy server and agent identity
// (CONNECTION section). The caller fills the members, reads them after OK.
#include <cstdint>
#include <string>

#include "shell/qt/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kv {

class CPropConnection : public CSettingsPage {
public:
    enum { IDD = 260 };
    // The agent list, in this order.
    static const char* const kAgents[6];

    CPropConnection() : CSettingsPage(IDD) {}

    uint32_t m_bUseProxy = 0;
    std::string m_strProxyAddress;
    uint32_t m_nProxyPort = 0;
    std::string m_strProxyUser;
    std::string m_strProxyPassword;  // shown masked only
    std::string m_strAgent;

protected:
    void BuildControls(QWidget* page) override;
    void DoDataExchange(CDataExchange& dx) override;
    bool OnInitDialog() override;

private:
    void OnUseProxy();

    QCheckBox* m_useProxy = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_agent = nullptr;
};

} // namespace kv
