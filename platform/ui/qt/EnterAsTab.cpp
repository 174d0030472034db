#include "platform/ui/qt/EnterAsTab.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace kv {
namespace {

bool TakesTabFocus(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window()) && w->isEnabled() &&
           !w->focusProxy();
}

class EnterAsTabFilter : public QObject {
public:
    EnterAsTabFilter(QWidget* form, const QList<QWidget*>& exceptions) : QObject(form), form_(form)
    {
        for (QWidget* w : exceptions)
            exceptions_.append(QPointer<QWidget>(w));
        // The key goes to the focused child, which can lie anywhere below the
        // form: watch the application and keep to the form's own widgets.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !form_ || (w != form_ && !form_->isAncestorOf(w)))
            return false;
        for (const QPointer<QWidget>& e : exceptions_)
            if (e && (e == w || e->isAncestorOf(w)))
                return false;
        MoveFocus(w, !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }

private:
    // The next (or previous) widget of the form's focus chain that takes Tab.
    void MoveFocus(QWidget* from, bool forward)
    {
        QWidget* w = from;
        for (int guard = 0; guard < 10000; ++guard) {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == from)
                return;
            if ((w == form_ || form_->isAncestorOf(w)) && TakesTabFocus(w)) {
                w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
    }

    QPointer<QWidget> form_;
    QList<QPointer<QWidget>> exceptions_;
};

} // namespace

QObject* InstallEnterAsTab(QWidget* form, const QList<QWidget*>& exceptions)
{
    return new EnterAsTabFilter(form, exceptions);
}

} // namespace kv
