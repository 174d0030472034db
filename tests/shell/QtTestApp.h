#pragma once
// The one QApplication of a GUI test executable (offscreen platform), with
// the window-message layer driven from its event loop.
#include <QApplication>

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

} // namespace kvtest
