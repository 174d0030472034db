/*
 * Builds the database maintenance progress dialog by giving the item-progress base its dialog id
 * and fixed captions.
 */
#include "shell/qt/MaintanceDlg.h"

namespace kv {

CMaintanceDlg::CMaintanceDlg(QWidget* parent)
    : CItemProgressDlg({IDD, QStringLiteral("Maintenancing database..."), QStringLiteral("Maintenancing..."),
                        QStringLiteral("Total items:"), QStringLiteral("Finished:"), QStringLiteral("Unused data:")},
                       parent)
{
}

} // namespace kv
