#pragma once
// Forms where Enter moves the focus like Tab (Shift+Enter like Shift+Tab):
// the key never reaches the focused control, except in the widgets listed as
// exceptions (a multi-line edit where Enter starts a new line).
#include <QList>

class QObject;
class QWidget;

namespace kv {

// Installs the rule for every widget inside `form` for as long as `form`
// lives; returns the filter (owned by `form`).
QObject* InstallEnterAsTab(QWidget* form, const QList<QWidget*>& exceptions = {});

} // namespace kv
