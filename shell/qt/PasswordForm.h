#pragma once
// The layout the two password dialogs share: icon 365 in a frame at the
// left, masked edits of at most 32 characters beside their labels, OK,
// Cancel and a hidden Help.
#include <initializer_list>
#include <utility>

class QLineEdit;

namespace kv {

class CModalDialog;

inline constexpr int kPasswordChars = 32;

// Builds the dialog's controls; the edits are returned in the order of
// `fields` (control id, label).
void BuildPasswordForm(CModalDialog* dialog, std::initializer_list<std::pair<int, const char*>> fields,
                       QLineEdit** edits);

} // namespace kv
