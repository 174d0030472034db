/*
 * Builds the Browser&Viewer options page as three stacked groups whose controls are each bound to
 * one CAppOptions member: a thumbnails-per-page number line with two checks, a two-choice radio
 * group for the viewer and a tray-icon check.
 */
#include "shell/qt/PropBrowser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "shell/qt/DialogControls.h"

namespace kv {

void CPropBrowser::BuildPage(QWidget* page)
{
    using O = CAppOptions;
    QGroupBox* browser = NewGroup(page, "Browser");
    auto* browserLayout = new QVBoxLayout(browser);
    // The group's layout is made just above, so it already exists when NumberLine builds this row;
    // nothing NumberLine returns is placed here.
    NumberLine(browser, "Thumbnails per page(1~500):", 1116, 1117, &O::picPerPage, "(Need restart Kestrovane)");
    browserLayout->addWidget(Check(browser, 1065, "Auto select new picture", &O::autoSelect));
    browserLayout->addWidget(Check(browser, 1007, "Store thumbnails", &O::saveThumb));

    QGroupBox* viewer = NewGroup(page, "Viewer");
    auto* viewerLayout = new QHBoxLayout(viewer);
    // The button group is owned by the page, not the Viewer box, and is bound to fitPage; the two
    // radios below join it in this order.
    QButtonGroup* fitPage = RadioGroup(page, &O::fitPage);
    viewerLayout->addWidget(NewRadio(viewer, 1114, "Fit Picture", fitPage));
    viewerLayout->addWidget(NewRadio(viewer, 1115, "Full Size", fitPage));
    viewerLayout->addStretch(1);

    QGroupBox* tray = NewGroup(page, "Tray Icon");
    auto* trayLayout = new QVBoxLayout(tray);
    trayLayout->addWidget(Check(tray, 1067, "Hide to system tray icon when minimized", &O::trayIcon));

    // The stretch after the last group keeps the groups packed at the top when the page is taller
    // than they are.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(browser);
    layout->addWidget(viewer);
    layout->addWidget(tray);
    layout->addStretch(1);
}

} // namespace kv
