/*
 * Builds the Download options page as three stacked groups: session settings as four number lines
 * and a check, download limits as two number lines and the queue's auto-save interval as one, each
 * bound to a CAppOptions member. Each group's layout is made unnamed before its number lines and
 * reached later through layout().
 */
#include "shell/qt/PropDownload.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

#include "shell/qt/DialogControls.h"

namespace kv {

void CPropDownload::BuildPage(QWidget* page)
{
    using O = CAppOptions;
    QGroupBox* session = NewGroup(page, "Session Setting");
    // The layout is not kept in a variable; the number lines are built after it exists, and the
    // check below reaches it through session->layout().
    new QVBoxLayout(session);
    // An empty last argument leaves the row without a unit text, as for the retries line.
    NumberLine(session, "Max &connections(1~50):", 1102, 1093, &O::threadCount, "");
    NumberLine(session, "&Timeout(1~999):", 1103, 1094, &O::timeout, "seconds");
    NumberLine(session, "&Pause between connections(0~999):", 1001, 1095, &O::delay, "seconds");
    NumberLine(session, "&Max retries(0~99):", 1104, 1096, &O::retry, "");
    // Added after the number lines, so the check sits below them in the same layout.
    session->layout()->addWidget(Check(session, 1065, "Don't use IE cookie", &O::noCookie));

    QGroupBox* limit = NewGroup(page, "Download Limit");
    new QVBoxLayout(limit);
    NumberLine(limit, "Pause when disk free space less than(0~9999):", 1016, 1097, &O::freeSpace, "MB");
    NumberLine(limit, "Pause when download(0~999999):", 1017, 0, &O::maxPicture, "Pictures");

    QGroupBox* queue = NewGroup(page, "Queue");
    new QVBoxLayout(queue);
    NumberLine(queue, "Auto save queue every(0~999):", 1018, 1098, &O::autoSaveQueue, "Minutes");

    // The groups go on the page in this order; the stretch keeps them at the top.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(session);
    layout->addWidget(limit);
    layout->addWidget(queue);
    layout->addStretch(1);
}

} // namespace kv
