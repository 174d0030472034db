#include "browser/qt/StaticFrame.h"

#include <QChildEvent>
#include <QWidget>

#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "res/Strings.h"

namespace kv {

QColor CStaticFrame::BrushColor() { return QColor(235, 240, 249); }

CStaticFrame::CStaticFrame(QWidget* parent, int ctrlId) : QFrame(parent)
{
    if (ctrlId)
        setObjectName(QString::number(ctrlId));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, BrushColor());
    // Labels and boxes drawn on the brush keep a dark text whatever the theme.
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    pal.setColor(QPalette::ButtonText, QColor(0, 0, 0));
    setPalette(pal);
    setAutoFillBackground(true);
}

CStaticFrame::~CStaticFrame() { UnregisterWidget(this); }

HWND CStaticFrame::Attach(int ctrlId)
{
    if (const HWND h = WidgetHandle(this))
        return h;
    return RegisterWidget(this, this, ctrlId);
}

LRESULT CStaticFrame::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Buttons inside the frame reach the handlers of the window around it.
    if (message == WM_COMMAND || message == WM_NOTIFY)
        return SendMessage(GetParent(WidgetHandle(this)), message, wParam, lParam);
    return 0;
}

void CStaticFrame::SetChildTip(QObject* child)
{
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || !w->toolTip().isEmpty())
        return;
    bool ok = false;
    const int id = w->objectName().toInt(&ok);
    if (ok && HasString(id))
        w->setToolTip(QString::fromStdString(LoadString(id)));
}

void CStaticFrame::childEvent(QChildEvent* event)
{
    QFrame::childEvent(event);
    if (event->type() == QEvent::ChildPolished)
        SetChildTip(event->child());
}

bool CStaticFrame::event(QEvent* event)
{
    // A child named after it was added gets its tip when the frame is shown.
    if (event->type() == QEvent::Show)
        for (QObject* c : children())
            SetChildTip(c);
    return QFrame::event(event);
}

} // namespace kv
