/*
 * Puts a single script edit on the page, limited to the length of the TaskOptions script field,
 * and exchanges its text with m_strScript.
 */
#include "shell/qt/Wzd_5.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/TaskOptions.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {

void CWzd_5::BuildControls(QWidget* page)
{
    m_script = NewMultiEdit(page, 1050, TaskOptions().script.kMaxLength);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_script);
}

void CWzd_5::DoDataExchange(CDataExchange& dx) { dx.Text(m_script, m_strScript); }

} // namespace kv
