#include "shell/qt/PropConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {

const char* const CPropConnection::kAgents[6] = {
    "Anonymous",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows.98)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows.NT 5.0)",
    "Kestrovane1.1",
};

void CPropConnection::BuildControls(QWidget* page)
{
    QGroupBox* proxy = NewGroup(page, "Proxy Server");
    m_useProxy = NewCheck(proxy, 1006, "Connect to the Internet using a proxy server");
    m_address = NewEdit(proxy, 1091, 0);
    m_port = NewEdit(proxy, 1092, 5, true);  // the "#####" mask
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    m_user = NewEdit(proxy, 1009, 64);
    m_password = NewPasswordEdit(proxy, 1008, 64);
    auto* grid = new QGridLayout(proxy);
    grid->addWidget(m_useProxy, 0, 0, 1, 4);
    grid->addWidget(NewLabel(proxy, "Address:", m_address), 1, 0);
    grid->addWidget(m_address, 1, 1);
    grid->addWidget(NewLabel(proxy, "Port:", m_port), 1, 2);
    grid->addWidget(m_port, 1, 3);
    grid->addWidget(NewLabel(proxy, "Proxy authentication(Leave blank if not required"), 2, 0, 1, 4);
    grid->addWidget(NewLabel(proxy, "Username:", m_user), 3, 0);
    grid->addWidget(m_user, 3, 1, 1, 3);
    grid->addWidget(NewLabel(proxy, "Password:", m_password), 4, 0);
    grid->addWidget(m_password, 4, 1, 1, 3);
    grid->setColumnStretch(1, 1);

    QGroupBox* identity = NewGroup(page, "Agent Identity");
    m_agent = new QComboBox(identity);
    SetControlId(m_agent, 1090);
    m_agent->setEditable(true);
    m_agent->setInsertPolicy(QComboBox::NoInsert);
    for (const char* agent : kAgents)
        m_agent->addItem(QString::fromLatin1(agent));
    LimitBytes(m_agent, 64);
    auto* row = new QGridLayout(identity);
    row->addWidget(NewLabel(identity, "Identiry as:", m_agent), 0, 0);
    row->addWidget(m_agent, 0, 1);
    row->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(proxy);
    layout->addWidget(identity);
    layout->addStretch(1);
    QObject::connect(m_useProxy, &QCheckBox::clicked, page, [this] { OnUseProxy(); });
}

void CPropConnection::DoDataExchange(CDataExchange& dx)
{
    dx.Check(m_useProxy, m_bUseProxy);
    dx.Text(m_address, m_strProxyAddress);
    dx.UInt(m_port, m_nProxyPort, 0, 65535);
    dx.Text(m_user, m_strProxyUser);
    dx.Text(m_password, m_strProxyPassword);
    dx.Text(m_agent, m_strAgent);
}

bool CPropConnection::OnInitDialog()
{
    const bool ok = CSettingsPage::OnInitDialog();
    OnUseProxy();
    return ok;
}

void CPropConnection::OnUseProxy()
{
    const bool on = m_useProxy->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_port),
                       static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password)})
        w->setEnabled(on);
}

} // namespace kv
