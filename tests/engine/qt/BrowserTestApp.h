#pragma once
// The QApplication of a browser test, with the browser engine prepared first
// (Chromium reads its switches once).
#include <QApplication>
#include <QElapsedTimer>
#include <functional>

#include "engine/qt/BrowserEngine.h"
#include "tests/shell/QtTestApp.h"

namespace kvtest {

inline QApplication& BrowserTestApp()
{
    static bool prepared = [] {
        kv::PrepareBrowserEngine();
        return true;
    }();
    (void)prepared;
    return TestApp();
}

// Runs the GUI event loop until done() or the time is up; true when done.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace kvtest
