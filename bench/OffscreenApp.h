#pragma once
// The application object of the widget benchmarks: Qt Widgets on the
// offscreen platform, with the message layer's pump installed. Made once.
#include <QApplication>

#include "platform/messages/qt/QtMessagePump.h"

namespace kvbench {

inline QApplication& App()
{
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        kv::QtMessagePump::Install();
        return a;
    }();
    return *app;
}

} // namespace kvbench
