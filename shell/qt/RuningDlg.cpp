/*
 * Builds dialog 361 as an item progress dialog with every text left empty.
 */
#include "shell/qt/RuningDlg.h"

namespace kv {

CRuningDlg::CRuningDlg(QWidget* parent) : CItemProgressDlg({IDD, QString(), QString(), {}, {}, {}}, parent) {}

} // namespace kv
