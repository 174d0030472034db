// Start and exit of the program with a large project, timed in the process:
// from the process's start to the main window shown with the project open,
// and from the close to the end of the exit. Also a developer's screenshot
// tool: --shot saves the window as a PNG once it shows.
//
//   kv-frame-start --make FOLDER [--pictures N]   makes FOLDER/Big.kvp with N pictures
//   kv-frame-start --open FILE.kvp [--shot FILE.png]
//
// Run each measurement in a fresh process (bench/run-frame-bench does).
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/KestInfoFormat.h"
#include "core/PictureRecord.h"
#include "core/Project.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "shell/qt/AboutDlg.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/QtCoreUi.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Milliseconds since the process started (the kernel's start time, in clock
// ticks since boot, against the uptime).
double SinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char* p = text.c_str() + close + 2;
    for (int field = 3; field < 22; ++field)
        p = std::strchr(p, ' ') + 1;
    const double startTicks = std::strtod(p, nullptr);
    double uptime = 0;
    std::ifstream("/proc/uptime") >> uptime;
    return (uptime - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// When the main window was first shown (mapped on the display), first seen
// exposed by the program, and first painted, in milliseconds since the
// process started (-1: not yet). From shown to painted it stands black.
class FirstPaintProbe : public QObject {
public:
    double shown = -1;
    double exposed = -1;
    double painted = -1;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        CMainFrame* frame = theApp.MainFrame();
        if (!frame)
            return false;
        if (event->type() == QEvent::Show && shown < 0 && receiver == frame)
            shown = SinceProcessStart();
        else if (event->type() == QEvent::Expose && exposed < 0 && receiver == frame->windowHandle() &&
            frame->windowHandle()->isExposed())
            exposed = SinceProcessStart();
        else if (event->type() == QEvent::Paint && painted < 0 && receiver->isWidgetType() &&
                 static_cast<QWidget*>(receiver)->window() == frame)
            painted = SinceProcessStart();
        return false;
    }
};

int Make(const std::string& folder, int pictures)
{
    const std::string path = folder + "/Big.kvp";
    CProject project;
    project.SetTitle("Big");
    project.SetPictureFolder(folder + "/pics/");
    TaskRecord def;
    def.name = "Big";
    project.AddTask(def);
    for (int i = 1; i <= 20; ++i) {
        TaskRecord task;
        task.id = 1;
        task.name = "Gallery " + std::to_string(i);
        task.startUrl = "http://127.0.0.1/gallery" + std::to_string(i) + "/";
        project.AddTask(task);
    }
    if (!project.Create(path) || !project.Save()) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return 1;
    }
    const std::string data = project.DataFolder();
    project.CloseFiles();

    std::string text = kv::FormatHeadLines(pictures);
    for (int i = 1; i <= pictures; ++i) {
        PictureRecord r;
        r.recordOffset = int32_t(text.size());
        r.thumbOffset = 0;  // no thumbnail
        r.pictureId = i;
        r.taskId = 1 + i % 20;
        char unique[23];
        std::snprintf(unique, sizeof unique, "%022d", i);
        r.SetUniqueString(unique);
        r.localFolder = folder + "/pics/" + std::to_string(i % 10) + "/";
        r.localName = std::string(unique) + ".jpg";
        r.sourceName = "IMG_" + std::to_string(i) + ".JPG";
        r.referrer = "http://127.0.0.1/gallery" + std::to_string(1 + i % 20) + "/page" + std::to_string(i % 50) +
                     ".html";
        r.fileTime = 1100000000 + i;
        r.downloadTime = 1200000000 + i;
        r.fileSize = 20000 + i % 300000;
        r.width = 640 + i % 1000;
        r.height = 480 + i % 700;
        r.resolution = 72;
        r.colorDepth = 24;
        r.frames = 1;
        r.mediaType = 1;
        kv::AppendRecordLines(text, r);
    }
    text.append(kv::kRootEndLine);
    if (!kv::WriteFileAtomic(data + std::string(kv::kKestInfoName), text) ||
        !kv::WriteFileAtomic(data + std::string(kv::kThumbnailName), kv::ThumbnailHeader(0))) {
        std::fprintf(stderr, "cannot write the picture list\n");
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

int Open(int argc, char** argv, const std::string& path, const std::string& shot)
{
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kv::QtMessagePump::Install();
    kv::QtCoreUi ui;
    SetCoreUi(&ui);

    FirstPaintProbe paints;
    qt.installEventFilter(&paints);
    const Clock::time_point init = Clock::now();
    if (!theApp.InitInstance({path}))
        return 1;
    const double loaded = SinceProcessStart();
    CMainFrame* frame = theApp.MainFrame();
    ui.SetOwner(frame);
    while (!frame->windowHandle() || !frame->windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QApplication::processEvents();
    const double sinceStart = SinceProcessStart();
    const double initToShown = Ms(Clock::now() - init);
    const int pictures = int(theProject.GetPictureDatabase().GetPictureList().Size());

    if (!shot.empty()) {
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        frame->grab().save(QString::fromStdString(shot));
        frame->ActivateTab(CMainFrame::TAB_OPTION);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        frame->grab().save(QString::fromStdString(shot + ".option.png"));
        frame->ActivateTab(CMainFrame::TAB_PICTURES);
        // The Profiles tab of the project pane, with the profile editor.
        if (auto* paneTabs = frame->ProjectPane()->Widget()->findChild<QTabWidget*>()) {
            paneTabs->setCurrentIndex(1);
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents();
            frame->grab().save(QString::fromStdString(shot + ".profiles.png"));
            paneTabs->setCurrentIndex(0);
        }
        // The About box and the Project menu beside it.
        CAboutDlg about(frame);
        about.show();
        QApplication::processEvents();
        about.grab().save(QString::fromStdString(shot + ".about.png"));
        about.hide();
        QMenu* project = frame->menuBar()->actions().value(0)->menu();
        project->popup(frame->mapToGlobal(QPoint(0, 0)));
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
        project->grab().save(QString::fromStdString(shot + ".menu.png"));
        project->hide();
    }

    const Clock::time_point close = Clock::now();
    kv::PostMessage(frame->FrameHandle(), kv::WM_CLOSE, 0, 0);
    kv::RunMainLoop();
    ui.SetOwner(nullptr);
    theApp.ExitInstance();
    const double exitMs = Ms(Clock::now() - close);

    qt.removeEventFilter(&paints);
    std::printf("pictures %d  start_to_shown_ms %.1f  (init_to_shown_ms %.1f)  exit_ms %.1f\n", pictures,
                sinceStart, initToShown, exitMs);
    // The black time: from the window's show to its first paint.
    std::printf("  shown_ms %.1f  exposed_ms %.1f  painted_ms %.1f  black_ms %.1f  project_loaded_ms %.1f\n",
                paints.shown, paints.exposed, paints.painted, paints.painted - paints.shown, loaded);
    return pictures > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string make, open, shot;
    int pictures = 100000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--make")
            make = argv[i + 1];
        else if (arg == "--open")
            open = argv[i + 1];
        else if (arg == "--shot")
            shot = argv[i + 1];
        else if (arg == "--pictures")
            pictures = std::atoi(argv[i + 1]);
    }
    if (!make.empty())
        return Make(make, pictures);
    if (!open.empty())
        return Open(argc, argv, open, shot);
    std::fprintf(stderr, "usage: kv-frame-start --make FOLDER [--pictures N] | --open FILE.kvp [--shot FILE.png]\n");
    return 2;
}
