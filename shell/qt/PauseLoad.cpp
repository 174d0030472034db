/*
 * Sets up the shared item-progress dialog with this dialog's id, its title, its status text and
 * its three counter labels.
 */
#include "shell/qt/PauseLoad.h"

namespace kv {

CPauseLoad::CPauseLoad(QWidget* parent)
    : CItemProgressDlg({IDD, QStringLiteral("Loading paused links..."), QStringLiteral("Loading..."),
                        QStringLiteral("Total links:"), QStringLiteral("Filtered:"), QStringLiteral("Valide:")},
                       parent)
{
}

} // namespace kv
