#pragma once
// Makers of dialog controls that carry their control id as objectName, so
// tests and the focus rules find them by id. Tab order is creation order.
#include <cstddef>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kv {

void SetControlId(QWidget* control, int id);
QCheckBox* NewCheck(QWidget* parent, int id, const char* text);
// The button gets the next id of `group` (0, 1, ... in creation order).
QRadioButton* NewRadio(QWidget* parent, int id, const char* text, QButtonGroup* group);
// An edit taking at most `maxBytes` bytes (0: no limit).
QLineEdit* NewEdit(QWidget* parent, int id, size_t maxBytes, bool digitsOnly = false);
QLineEdit* NewPasswordEdit(QWidget* parent, int id, size_t maxBytes);
QPlainTextEdit* NewMultiEdit(QWidget* parent, int id, size_t maxBytes);
QGroupBox* NewGroup(QWidget* parent, const char* title, int id = 0);
QLabel* NewLabel(QWidget* parent, const char* text, QWidget* buddy = nullptr);
QPushButton* NewButton(QWidget* parent, int id, const char* text);

} // namespace kv
