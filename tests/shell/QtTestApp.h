#pragma once
// The one QApplication of a GUI test executable (offscreen platform), with
// the window-message layer driven from its event loop.
#include <QApplication>

#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"

namespace kvtest {

inline QApplication& TestApp()
{
    static QApplication* app = [] {
        static int argc = 1;
        static char name[] = "kv_tests";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* a = new QApplication(argc, argv);  // lives until the process ends
        QApplication::setQuitOnLastWindowClosed(false);
        kv::QtMessagePump::Install();
        return a;
    }();
    return *app;
}

// Dispatches what is queued and drops the quit message a closed frame leaves
// behind, so that the loops of later tests run.
inline void DrainQuit()
{
    kv::MSG msg;
    while (kv::PeekMessage(&msg, nullptr, kv::PM_REMOVE))
        if (msg.message != kv::WM_QUIT)
            kv::DispatchMessage(&msg);
}

} // namespace kvtest
