/*
 * Builds the General options page: a proxy box whose address, port, user and password edits are
 * enabled only while the proxy check is on, and an editable agent list. BuildPage makes and binds
 * the controls and wires the check's clicks to OnUseProxy; OnInitDialog runs OnUseProxy once after
 * the base has initialised, so the edits match the check's starting state.
 */
#include "shell/qt/PropConnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/qt/DialogControls.h"

namespace kv {

// The choices offered in the agent list, added to it in this order.
const char* const CPropConnection::kAgents[6] = {
    "Anonymous",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows.98)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows.NT 5.0)",
    "Kestrovane1.1",
};

void CPropConnection::BuildPage(QWidget* page)
{
    using O = CAppOptions;
    QGroupBox* proxy = NewGroup(page, "Proxy Server");
    m_useProxy = Check(proxy, 1006, "Connect to the Internet using a proxy server", &O::useProxy);
    m_address = TextEdit(proxy, 1091, &O::proxyAddress);
    // Created by NewEdit and bound separately below, after its width has been capped.
    m_port = NewEdit(proxy, 1092, 5, true);  // the "#####" mask
    // The width fits seven zero digits plus 12 pixels, so the short port field does not stretch
    // with the grid.
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    Bind(m_port, &O::proxyPort);
    m_user = TextEdit(proxy, 1009, &O::proxyUser);
    m_password = PasswordEdit(proxy, 1008, &O::proxyPassword);
    // Four columns: label and edit for the address, label and edit for the port; the check, the
    // note and the user and password edits span from their start column to the end.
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
    // Only the address column takes spare width, so the port stays at its capped width.
    grid->setColumnStretch(1, 1);

    QGroupBox* identity = NewGroup(page, "Agent Identity");
    auto* agent = new QComboBox(identity);
    SetControlId(agent, 1090);
    // Editable with NoInsert: any text can be typed, and typed text is not added to the list of
    // choices.
    agent->setEditable(true);
    agent->setInsertPolicy(QComboBox::NoInsert);
    for (const char* text : kAgents)
        agent->addItem(QString::fromLatin1(text));
    Bind(agent, &O::agent);
    auto* row = new QGridLayout(identity);
    row->addWidget(NewLabel(identity, "Identiry as:", agent), 0, 0);
    row->addWidget(agent, 0, 1);
    row->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(proxy);
    layout->addWidget(identity);
    layout->addStretch(1);
    // `clicked` fires only on a user's click, not when the value is set by code, which is why
    // OnInitDialog also calls OnUseProxy.
    QObject::connect(m_useProxy, &QCheckBox::clicked, page, [this] { OnUseProxy(); });
}

bool CPropConnection::OnInitDialog()
{
    // The base runs first, so the check already shows its starting value when the edits are
    // enabled to match it.
    const bool ok = COptionsPage::OnInitDialog();
    OnUseProxy();
    return ok;
}

void CPropConnection::OnUseProxy()
{
    // All four edits follow the check: enabled when it is on, disabled when it is off.
    const bool on = m_useProxy->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_address), static_cast<QWidget*>(m_port),
                       static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password)})
        w->setEnabled(on);
}

} // namespace kv
