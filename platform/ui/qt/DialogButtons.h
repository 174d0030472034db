#pragma once
// The OK and Cancel buttons of a dialog under their control ids (IDOK "1",
// IDCANCEL "2"), OK the default button.
#include <functional>

#include <Qt>

class QDialog;
class QDialogButtonBox;

namespace kv {

// OK runs `onOk` (which decides whether the dialog closes); Cancel rejects the
// dialog. The caller places the box and may add further buttons to it.
QDialogButtonBox* NewOkCancelButtons(QDialog* dialog, std::function<void()> onOk,
                                     Qt::Orientation orientation = Qt::Horizontal);

} // namespace kv
