/*
 * Gives a QWidget a message-layer window by keeping the handle, as an integer, in a dynamic
 * property that WidgetHandle reads back. The widget's destroyed signal ends the window.
 */
#include "platform/messages/qt/WidgetWindow.h"

#include <QObject>
#include <QVariant>
#include <QWidget>

#include "platform/messages/WindowMessages.h"

namespace kv {
namespace {

constexpr const char* kHandleProperty = "kvWindowHandle";

} // namespace

HWND RegisterWidget(QWidget* widget, MessageTarget* target, int ctrlId, HWND parent)
{
    // A widget keeps at most one window; a second registration gives nullptr.
    if (!widget || WidgetHandle(widget))
        return nullptr;
    // Stops at the first ancestor that has a window.
    if (!parent)
        for (QWidget* w = widget->parentWidget(); w && !parent; w = w->parentWidget())
            parent = WidgetHandle(w);
    const HWND h = CreateWindowHandle(target, parent, ctrlId);
    if (!h)
        return nullptr;
    widget->setProperty(kHandleProperty, QVariant::fromValue(reinterpret_cast<quintptr>(h)));
    QObject::connect(widget, &QObject::destroyed, [h] { DestroyWindowHandle(h); });
    return h;
}

void UnregisterWidget(QWidget* widget)
{
    if (const HWND h = WidgetHandle(widget)) {
        DestroyWindowHandle(h);
        // Clearing the property lets the widget be registered again.
        widget->setProperty(kHandleProperty, QVariant());
    }
}

HWND WidgetHandle(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const QVariant v = widget->property(kHandleProperty);
    return v.isValid() ? reinterpret_cast<HWND>(v.value<quintptr>()) : nullptr;
}

} // namespace kv
