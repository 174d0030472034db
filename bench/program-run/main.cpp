// A download run started from the program's own window, offscreen, timed the
// way kv-crawl times its run: the main window with its project pane and
// monitor view, a new project, one task for the start URL (as the user makes
// it: the address on the clipboard, the wizard finished), Start, and the run
// to its end. Meanwhile a 10 ms timer on the GUI thread measures how late the
// event loop serves it (the latency a user would feel), and a 20 ms watch
// notes when the Monitor's figures change and how far the Pictures view is
// behind the pictures stored.
//
//   kv-program-run --project FILE.kvp --url URL [--threads N] [--scripts 0|1]
//                  [--folder-mode M] [--existing N] [--shot FILE.png]
//                  [--shot-at N] [--window-id-file FILE]
//
// --scripts sets the new task's script support in the wizard (kv-crawl's
// --scripts; without it the program's default, 1, holds).
// --folder-mode is the new project's folder mode (default 1, one folder).
// --existing puts N pictures (records without files) into the new project
// before the run, under the task the run adds.
// --shot also saves the main window showing the Monitor tab while the run is
// under way, once --shot-at pictures (default 20) are saved, and again two
// seconds later as FILE-later.png (QT_SCALE_FACTOR=2 for 200%).
// --window-id-file writes the main window's X window id there once it is
// shown (for a probe from outside, under X).
// Prints one line: seconds=... pictures=... pages=... max_latency_ms=...
// p99_latency_ms=... late_over_50ms=... monitor_gap_ms=... (the longest time
// the Monitor's run time stood still during the run) view_lag_ms=... (the
// longest time a stored picture waited to be counted by the Pictures view).
#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "browser/qt/ThumbView.h"
#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/CoreUi.h"
#include "core/Project.h"
#include "core/TaskRecord.h"
#include "engine/AnalystProcess.h"
#include "engine/RunController.h"
#include "engine/RunCounters.h"
#include "engine/qt/BrowserEngine.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/paths/Paths.h"
#include "res/CommandIds.h"
#include "shell/qt/DlgNewProject.h"
#include "shell/qt/DlgTaskWizard.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MonitorView.h"

namespace {

using Clock = std::chrono::steady_clock;

// Messages are printed, questions answered No (as when nobody is there).
class ConsoleUi final : public CoreUi {
public:
    void ShowMessage(const std::string& text) override { last = text; }
    bool AskPassword(const uint8_t*) override { return false; }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override { return nullptr; }
    std::string last;
};

int Usage()
{
    std::fprintf(stderr, "usage: kv-program-run --project FILE.kvp --url URL [--threads N] [--scripts 0|1]\n"
                         "                      [--folder-mode M] [--existing N] [--shot FILE.png] [--shot-at N] "
                         "[--window-id-file FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string project, url, shot, windowIdFile;
    int threads = 10;
    int scripts = -1;
    int existing = 0;
    int shotAt = 20;
    int folderMode = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (arg == "--project")
            project = argv[++i];
        else if (arg == "--url")
            url = argv[++i];
        else if (arg == "--threads")
            threads = std::atoi(argv[++i]);
        else if (arg == "--scripts")
            scripts = std::atoi(argv[++i]);
        else if (arg == "--shot")
            shot = argv[++i];
        else if (arg == "--shot-at")
            shotAt = std::atoi(argv[++i]);
        else if (arg == "--folder-mode")
            folderMode = std::atoi(argv[++i]);
        else if (arg == "--existing")
            existing = std::atoi(argv[++i]);
        else if (arg == "--window-id-file")
            windowIdFile = argv[++i];
        else
            return Usage();
    }
    if (project.empty() || url.empty() || threads < 1)
        return Usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    kv::PrepareBrowserEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kestrovane");
    QApplication::setOrganizationName("Tarnwik");
    QApplication::setQuitOnLastWindowClosed(false);
    kv::QtMessagePump::Install();
    ConsoleUi ui;
    SetCoreUi(&ui);
    if (!theOptions.Load())
        std::fprintf(stderr, "kv-program-run: the settings cannot be read; the defaults apply\n");

    // As the program: script pages go to the analyst process beside it (the
    // build's, in the app folder next to this tool's), started at idle.
    SetAnalystProgram(kv::ExecutableFolder() + "../app/kestrovane-analyst");
    auto frame = std::make_unique<CMainFrame>();
    frame->SetBrowserStarter([] {
        // An analyst that cannot be run leaves the script pages to the
        // program's own browser: its engine starts now.
        auto analyst = SharedAnalystProcess();
        if (!analyst || !analyst->Start())
            kv::StartBrowserEngine();
    });
    if (!frame->LoadFrame())
        return 1;
    frame->resize(1280, 800);
    frame->show();
    auto* pane = dynamic_cast<kv::CDockingWnd*>(frame->ProjectPane());
    auto* monitor = dynamic_cast<kv::CMonitorView*>(frame->View(CMainFrame::TAB_MONITOR));
    if (!pane || !monitor) {
        std::fprintf(stderr, "kv-program-run: the window has no project pane or monitor view\n");
        return 1;
    }
    theOptions.threadCount = uint32_t(threads);
    const kv::HWND F = frame->FrameHandle();
    auto command = [&](kv::UINT id) { kv::SendMessage(F, kv::WM_COMMAND, id, 0); };

    // Timed from here, as kv-crawl times from its project's opening.
    const auto start = Clock::now();
    pane->m_runNewProject = [&](kv::CDlgNewProject& dialog) {
        const size_t dot = project.rfind('.');
        const size_t slash = project.rfind('/');
        dialog.m_strName = project.substr(slash == std::string::npos ? 0 : slash + 1,
                                          dot == std::string::npos ? std::string::npos : dot - slash - 1);
        dialog.m_strPicFolder = CProject::DataFolderOf(project) + "Pictures/";
        dialog.m_nFolderMode = folderMode;
        dialog.m_strProjectPath = project;
        return kv::IDOK;
    };
    command(ID_FILE_NEW);
    if (pane->ProjectPath() != project) {
        std::fprintf(stderr, "kv-program-run: the project could not be made: %s\n", ui.last.c_str());
        return 1;
    }
    if (existing > 0) {
        // Records of pictures saved by earlier runs of the task the run adds
        // (id 1), as a project that has been used for a while holds them.
        CPictureDatabase& db = theProject.GetPictureDatabase();
        for (int n = 0; n < existing; ++n) {
            NewPicture p;
            p.taskId = 1;
            p.localName = "earlier" + std::to_string(n) + ".jpg";
            p.localFolder = CProject::DataFolderOf(project) + "Pictures/";
            p.sourceName = p.localName;
            p.mediaType = 5;
            p.fileSize = 20000;
            char unique[24];
            std::snprintf(unique, sizeof unique, "EX%018dxx", n);
            p.SetUniqueString(unique);
            if (!db.AddPicture(p, nullptr)) {
                std::fprintf(stderr, "kv-program-run: cannot add the earlier pictures\n");
                return 1;
            }
        }
        db.Flush();
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(url));
    pane->m_runTaskWizard = [scripts](kv::CDlgTaskWizard& wizard) {
        if (scripts >= 0) {  // the user sets the script box on the wizard's second page
            TaskRecord shown;
            wizard.ReadPages(shown);
            shown.options.scriptSupport = uint8_t(scripts != 0);
            wizard.FillPages(shown);
        }
        return kv::IDOK;
    };
    command(ID_TASK_NEW);
    frame->ActivateTab(CMainFrame::TAB_MONITOR);

    // The event loop's lateness, from the start on.
    std::vector<double> late;
    double worstAt = 0;  // seconds from the start to the worst lateness
    auto last = Clock::now();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        const double ms = std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - 10.0);
        if (late.empty() || ms > *std::max_element(late.begin(), late.end()))
            worstAt = std::chrono::duration<double>(last - start).count();
        late.push_back(ms);
        last = now;
    });
    probe.start(10);

    if (!windowIdFile.empty()) {
        QApplication::processEvents();
        if (FILE* out = std::fopen(windowIdFile.c_str(), "w")) {
            std::fprintf(out, "0x%llx\n", static_cast<unsigned long long>(frame->winId()));
            std::fclose(out);
        }
    }

    // The Monitor's run time: the longest time it stood still while the run
    // went on (its figures are renewed every second).
    std::string shownTime;
    Clock::time_point timeChanged{};
    double monitorGap = 0;
    // The Pictures view against the pictures stored: when each count of
    // stored pictures was first reached, and the longest wait of a stored
    // picture for the view to count it.
    auto* pictures = dynamic_cast<kv::CThumbView*>(frame->View(CMainFrame::TAB_PICTURES));
    int viewBase = -1;
    std::vector<std::pair<int64_t, Clock::time_point>> storedAt;
    double viewLag = 0;
    auto storedNow = [] { return theRunController.GetStatus().picturesStored; };
    auto runEnded = [&] { return !monitor->Run().GetStatus().active; };

    bool shotTaken = shot.empty();
    bool laterTaken = shot.empty();
    Clock::time_point shotTime{};
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (!shotTaken && g_nPicturesSaved.load() >= shotAt) {
            shotTaken = true;
            shotTime = now;
            frame->grab().save(QString::fromStdString(shot));
        }
        if (shotTaken && !laterTaken && now - shotTime >= std::chrono::seconds(2)) {
            laterTaken = true;
            const size_t dot = shot.rfind('.');
            frame->grab().save(QString::fromStdString(shot.substr(0, dot) + "-later" + shot.substr(dot)));
        }
        if (runEnded()) {
            app.quit();
            return;
        }
        const std::string time = monitor->CounterText(1031);
        if (time != shownTime) {
            if (!shownTime.empty() && shownTime != "0")
                monitorGap = std::max(monitorGap, std::chrono::duration<double, std::milli>(now - timeChanged).count());
            shownTime = time;
            timeChanged = now;
        }
        if (pictures) {
            if (viewBase < 0)
                viewBase = pictures->PictureCount();
            const int64_t stored = storedNow();
            if (storedAt.empty() || stored > storedAt.back().first)
                storedAt.emplace_back(stored, now);
            const int64_t counted = pictures->PictureCount() - viewBase;
            // The first moment more pictures were stored than the view counts now.
            auto waiting = std::upper_bound(storedAt.begin(), storedAt.end(), counted,
                                            [](int64_t value, const auto& entry) { return value < entry.first; });
            if (waiting != storedAt.end())
                viewLag = std::max(viewLag, std::chrono::duration<double, std::milli>(now - waiting->second).count());
        }
    });
    command(ID_TASK_START);
    if (runEnded()) {
        std::fprintf(stderr, "kv-program-run: the run did not start: %s\n", ui.last.c_str());
        return 1;
    }
    last = Clock::now();
    watch.start(20);
    app.exec();
    probe.stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::sort(late.begin(), late.end());
    const double maxLate = late.empty() ? 0 : late.back();
    const double p99 = late.empty() ? 0 : late[std::min(late.size() - 1, size_t(double(late.size()) * 0.99))];
    const long over50 = long(std::count_if(late.begin(), late.end(), [](double v) { return v > 50.0; }));
    std::printf("seconds=%.3f pictures=%d pages=%ld max_latency_ms=%.1f p99_latency_ms=%.1f late_over_50ms=%ld "
                "worst_at_s=%.2f monitor_gap_ms=%.0f view_lag_ms=%.0f view_pictures=%d\n",
                seconds, theProject.GetPictureDatabase().GetCount() - existing, long(g_nPagesRead.load()), maxLate,
                p99, over50, worstAt, monitorGap, viewLag, pictures ? pictures->PictureCount() : -1);
    std::fprintf(stderr, "kv-program-run: %s\n", ui.last.c_str());
    pane->CloseProject();
    frame.reset();
    SetCoreUi(nullptr);
    return 0;
}
