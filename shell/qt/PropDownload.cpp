#include "shell/qt/PropDownload.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/SpinButton.h"

namespace kv {
void CPropDownload::BuildControls(QWidget* page)
{
    QGroupBox* session = NewGroup(page, "Session Setting");
    new QVBoxLayout(session);
    m_thread = NewNumberLine(session, "Max &connections(1~50):", 1102, 1093, 1, 50, "");
    m_timeout = NewNumberLine(session, "&Timeout(1~999):", 1103, 1094, 1, 999, "seconds");
    m_delay = NewNumberLine(session, "&Pause between connections(0~999):", 1001, 1095, 0, 999, "seconds");
    m_retry = NewNumberLine(session, "&Max retries(0~99):", 1104, 1096, 0, 99, "");
    m_noCookie = NewCheck(session, 1065, "Don't use IE cookie");
    session->layout()->addWidget(m_noCookie);

    QGroupBox* limit = NewGroup(page, "Download Limit");
    new QVBoxLayout(limit);
    m_freeSpace = NewNumberLine(limit, "Pause when disk free space less than(0~9999):", 1016, 1097, 0, 999, "MB");
    m_maxPicture = NewNumberLine(limit, "Pause when download(0~999999):", 1017, 0, 0, 0, "Pictures");

    QGroupBox* queue = NewGroup(page, "Queue");
    new QVBoxLayout(queue);
    m_autoSave = NewNumberLine(queue, "Auto save queue every(0~999):", 1018, 1098, 0, 999, "Minutes");

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(session);
    layout->addWidget(limit);
    layout->addWidget(queue);
    layout->addStretch(1);
}

void CPropDownload::DoDataExchange(CDataExchange& dx)
{
    dx.UInt(m_thread, m_nThread, 1, 50);
    dx.UInt(m_timeout, m_nTimeout, 1, 999);
    dx.UInt(m_delay, m_nDelay, 0, 999);
    dx.UInt(m_retry, m_nRetry, 0, 99);
    dx.Check(m_noCookie, m_bNoCookie);
    dx.UInt(m_freeSpace, m_nFreeSpace, 0, 9999);
    dx.UInt(m_maxPicture, m_nMaxPicture, 0, 999999);
    dx.UInt(m_autoSave, m_nAutoSaveQueue, 0, 999);
}

} // namespace kv
