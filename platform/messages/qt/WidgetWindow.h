#pragma once
// Qt widgets as windows of the message layer.
#include "platform/messages/MessageTarget.h"

class QWidget;

namespace kv {

// Registers `widget` as a window whose messages go to `target` (often the
// widget itself). The parent window is `parent`, or else the nearest ancestor
// widget that has a window. The window ends when the widget is destroyed, or
// earlier with UnregisterWidget. Must be called on the widget's thread.
HWND RegisterWidget(QWidget* widget, MessageTarget* target, int ctrlId = 0, HWND parent = nullptr);
// Ends the widget's window (call it first thing in the destructor of a widget
// that is its own target, so nothing reaches a half-destroyed object).
void UnregisterWidget(QWidget* widget);
// The widget's window, or nullptr.
HWND WidgetHandle(const QWidget* widget);

} // namespace kv
