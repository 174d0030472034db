#pragma once
// Drives the window-message layer from Qt's event loop on the thread that
// installs it (the user-interface thread).
//
// Posts and sends from any thread wake it with one coalesced Qt event; it then
// handles the sent messages and a batch of posted messages and timers for the
// current pump filter, and wakes itself again while more wait, so Qt's paint
// and input interleave. Idle processing runs when Qt is about to block. Every
// Qt event loop (modal dialogs, message boxes, menus) therefore serves the
// layer; WM_QUIT stays in the layer's queue until a loop that ends on it takes
// it.
#include <QObject>

#include <atomic>

#include "platform/messages/MessageTypes.h"

class QDialog;
class QTimer;

namespace kv {

class QtMessagePump : public QObject {
    Q_OBJECT
public:
    // Installs the pump for the calling thread once; later calls return it.
    // It lives as long as the process.
    static QtMessagePump& Install();

    // Asks for a pass over the queue from the event loop.
    void RequestWake();

protected:
    bool event(QEvent* e) override;

private:
    QtMessagePump();
    void Drain();
    void Reexamine();
    void ArmTimer(HWND filter);
    void OnAboutToBlock();

    static const int kWakeEvent;
    std::atomic<bool> eventPending_{false};
    bool idleArmed_ = true;
    bool draining_ = false;
    QTimer* timer_ = nullptr;
};

// The thread's main loop on Qt: returns the WM_QUIT exit code.
int RunMainLoop();

// Runs `dialog` modally (QDialog::exec) as a loop of the layer: the layer's
// messages are served meanwhile, and WM_QUIT ends the dialog with -1 and stays
// queued for the loops outside.
int RunModalDialog(QDialog& dialog);

} // namespace kv
