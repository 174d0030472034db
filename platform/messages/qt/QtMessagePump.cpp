#include "platform/messages/qt/QtMessagePump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "platform/messages/LoopFrame.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"

namespace kv {
namespace {

// Posted messages handled per pass before Qt gets its turn again.
constexpr int kBatch = 256;

thread_local QtMessagePump* t_pump = nullptr;

} // namespace

const int QtMessagePump::kWakeEvent = QEvent::registerEventType();

QtMessagePump& QtMessagePump::Install()
{
    if (!t_pump)
        t_pump = new QtMessagePump;  // never deleted: other threads may still wake it
    return *t_pump;
}

QtMessagePump::QtMessagePump()
{
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { Drain(); });

    SetQueueWakeHandler([this] { RequestWake(); });
    SetPlatformEventsHandler([] { QCoreApplication::processEvents(); });
    LoopFrame::SetLoopEndedHandler([this] { Reexamine(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread())) {
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { idleArmed_ = true; });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnAboutToBlock(); });
    }
    RequestWake();
}

void QtMessagePump::RequestWake()
{
    if (!eventPending_.exchange(true, std::memory_order_acq_rel))
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(kWakeEvent)));
}

bool QtMessagePump::event(QEvent* e)
{
    if (e->type() == kWakeEvent) {
        eventPending_.store(false, std::memory_order_release);
        Drain();
        return true;
    }
    return QObject::event(e);
}

void QtMessagePump::Drain()
{
    ArmQueueWake();
    ServeSentMessages();
    const HWND filter = LoopFrame::CurrentFilter();
    for (int i = 0; i < kBatch; ++i) {
        LoopFrame* loop = LoopFrame::Innermost();
        // Only a loop that ends on WM_QUIT may take it; inside pumps it waits.
        const bool takesQuit = loop && filter == nullptr
                               && (loop->Kind() == LoopKind::Main
                                   || (loop->Kind() == LoopKind::Modal && !loop->QuitHandled()));
        MSG msg;
        const bool got = takesQuit ? PeekMessage(&msg, nullptr, PM_REMOVE)
                                   : PeekMessageNoQuit(&msg, filter, PM_REMOVE);
        if (!got)
            break;
        if (msg.message == WM_QUIT) {
            const int code = static_cast<int>(static_cast<intptr_t>(msg.wParam));
            if (loop->Kind() == LoopKind::Modal)
                PostQuitMessage(code);  // the loops outside end on it too
            loop->EndOnQuit(code);
            break;
        }
        // A handler may open a nested loop: let it go on with the rest.
        RequestWake();
        if (!PreTranslate(msg))
            DispatchMessage(&msg);
    }
    if (HasPendingMessages(filter))
        RequestWake();
    ArmTimer(filter);
}

void QtMessagePump::Reexamine()
{
    // A loop ended: the outer loop's filter may let more through than the
    // inner one did (window pumps end thousands of times in a long pass, so
    // only wake when something waits).
    const HWND filter = LoopFrame::CurrentFilter();
    if (HasPendingMessages(filter) || QuitMessagePending())
        RequestWake();
    else
        ArmTimer(filter);
}

void QtMessagePump::ArmTimer(HWND filter)
{
    const int64_t due = NextTimerDue(filter);
    if (due < 0 || !MessageClockIsSystem()) {
        timer_->stop();
        return;
    }
    const int64_t wait = std::max<int64_t>(0, due - MessageClockNow());
    timer_->start(static_cast<int>(std::min<int64_t>(wait, 24LL * 3600 * 1000)));
}

void QtMessagePump::OnAboutToBlock()
{
    if (!idleArmed_)
        return;
    LoopFrame* loop = LoopFrame::Innermost();
    if (loop && loop->Kind() != LoopKind::Main)
        return;  // idle processing belongs to the main loop
    idleArmed_ = false;
    RunIdleUntilBusy();
}

int RunMainLoop()
{
    QtMessagePump::Install();
    QEventLoop loop;
    LoopFrame frame(LoopKind::Main, nullptr, [&loop](int code) { loop.exit(code); });
    QtMessagePump::Install().RequestWake();
    return loop.exec();
}

int RunModalDialog(QDialog& dialog)
{
    QtMessagePump::Install();
    LoopFrame frame(LoopKind::Modal, WidgetHandle(&dialog), [&dialog](int) { dialog.done(-1); });
    return dialog.exec();
}

} // namespace kv
