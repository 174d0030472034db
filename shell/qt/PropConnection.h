#pragma once
// Options page "General" (template 260): proxy server and agent identity
// (CONNECTION section).
#include "shell/qt/OptionsPage.h"

class QCheckBox;
class QLineEdit;

namespace kv {

class CPropConnection : public COptionsPage {
public:
    enum { IDD = 260 };
    // The agent list, in this order.
    static const char* const kAgents[6];

    CPropConnection() : COptionsPage(IDD) {}

protected:
    void BuildPage(QWidget* page) override;
    bool OnInitDialog() override;

private:
    void OnUseProxy();

    QCheckBox* m_useProxy = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};

} // namespace kv
