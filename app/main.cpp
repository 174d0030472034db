// The program: starts the application object on Qt's event loop and runs the
// message loop until the main window closes.
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <QSocketNotifier>

#include "core/CoreUi.h"
#include "engine/AnalystProcess.h"
#include "engine/RunController.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/help/qt/HelpWindow.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/paths/Paths.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/QtCoreUi.h"

namespace {

// A display is needed unless Qt was told to draw elsewhere (offscreen, a
// frame buffer): say so plainly instead of Qt's abort.
bool HaveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0)
        return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

// SIGTERM and SIGINT close the main window the ordinary way (the project is
// saved and closed), through a pipe the event loop watches.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

// The handler goes in first thing, so a signal during start-up is not lost:
// its byte waits in the pipe until the event loop watches it.
void CatchCloseSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = &OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void CloseOnSignals()
{
    if (g_signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (CMainFrame* frame = theApp.MainFrame())
            kv::PostMessage(frame->FrameHandle(), kv::WM_CLOSE, 0, 0);
        else
            kv::PostQuitMessage(0);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (!HaveDisplay()) {
        std::fprintf(stderr,
                     "kestrovane: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Run it on a desktop, or under Xvfb: xvfb-run -a kestrovane\n");
        return 2;
    }
    CatchCloseSignals();
    kv::PrepareBrowserEngine();  // before the application object: Chromium reads its switches once
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Kestrovane");
    QApplication::setOrganizationName("Tarnwik");
    QApplication::setQuitOnLastWindowClosed(false);
    kv::QtMessagePump::Install();
    kv::InstallHelpWindow();
    kv::QtCoreUi ui;
    SetCoreUi(&ui);
    CloseOnSignals();

    // Script pages run in the analyst process beside the program, so the
    // browser engine's start and its pages never hold up this window; without
    // it they run in the program's own hidden browser.
    SetAnalystProgram(kv::ExecutableFolder() + "kestrovane-analyst");
    theApp.m_hooks.startBrowserEngine = [] {
        // An analyst that cannot be run leaves the script pages to the
        // program's own browser: its engine starts now.
        auto analyst = SharedAnalystProcess();
        if (!analyst || !analyst->Start())
            kv::StartBrowserEngine();
    };
    std::vector<std::string> args(argv + 1, argv + argc);
    int exitCode = 0;
    if (theApp.InitInstance(args)) {
        ui.SetOwner(theApp.MainFrame());
        exitCode = kv::RunMainLoop();
    }
    ui.SetOwner(nullptr);
    theApp.ExitInstance();
    SetCoreUi(nullptr);
    // The project and its picture list were saved and closed with the
    // window. A run's thread that does not end within the close's bound is
    // left to the process's exit: the process ends here, before the objects
    // its workers use are destroyed under them.
    if (!theRunController.EndThreads()) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
