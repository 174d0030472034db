#include "shell/qt/PropBrowser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/SpinButton.h"

namespace kv {

void CPropBrowser::BuildControls(QWidget* page)
{
    QGroupBox* browser = NewGroup(page, "Browser");
    auto* browserLayout = new QVBoxLayout(browser);
    m_picPerPage =
        NewNumberLine(browser, "Thumbnails per page(1~500):", 1116, 1117, 1, 500, "(Need restart Kestrovane)");
    m_autoSelect = NewCheck(browser, 1065, "Auto select new picture");
    m_saveThumb = NewCheck(browser, 1007, "Store thumbnails");
    browserLayout->addWidget(m_autoSelect);
    browserLayout->addWidget(m_saveThumb);

    QGroupBox* viewer = NewGroup(page, "Viewer");
    auto* viewerLayout = new QHBoxLayout(viewer);
    m_fitPage = new QButtonGroup(page);
    viewerLayout->addWidget(NewRadio(viewer, 1114, "Fit Picture", m_fitPage));
    viewerLayout->addWidget(NewRadio(viewer, 1115, "Full Size", m_fitPage));
    viewerLayout->addStretch(1);

    QGroupBox* tray = NewGroup(page, "Tray Icon");
    auto* trayLayout = new QVBoxLayout(tray);
    m_trayIcon = NewCheck(tray, 1067, "Hide to system tray icon when minimized");
    trayLayout->addWidget(m_trayIcon);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(browser);
    layout->addWidget(viewer);
    layout->addWidget(tray);
    layout->addStretch(1);
}

void CPropBrowser::DoDataExchange(CDataExchange& dx)
{
    dx.UInt(m_picPerPage, m_nPicPerPage, 1, 500);
    dx.Check(m_autoSelect, m_bAutoSelect);
    dx.Check(m_saveThumb, m_bSaveThumb);
    dx.Radio(m_fitPage, m_nFitPage);
    dx.Check(m_trayIcon, m_bTrayIcon);
}

} // namespace kv
