// The picture search as the user meets it in the main window: from the click
// on OK in "Search pictures" to the Search tab painted with the results, over
// a large project (make one with kv-frame-start --make). Each search is timed
// in three steps: the click to the end of the pass (the progress dialog
// gone), the pass's end to the command's return (the Search tab and its page
// filled), and the return to the last paint of the Search tab.
//
//   kv-search-window --open FILE.kvp [--runs N]
//
// bench/run-search-bench runs it under a virtual display with a window
// manager, as a user sees it.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/PictureList.h"
#include "core/Project.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "shell/qt/KestrovanaApp.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/QtCoreUi.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Notes the times of the events a search goes through: the progress dialog
// hidden, and every paint of the Search tab or a widget inside it.
class Watch : public QObject {
public:
    explicit Watch(QWidget* searchView) : view_(searchView) {}
    Clock::time_point lastPaint{};
    Clock::time_point dialogHidden{};

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(object);
        if (!widget)
            return false;
        if (event->type() == QEvent::Paint && (widget == view_ || view_->isAncestorOf(widget)))
            lastPaint = Clock::now();
        else if (event->type() == QEvent::Hide && widget->objectName() == QLatin1String("360"))
            dialogHidden = Clock::now();  // "Searching pictures..."
        return false;
    }

private:
    QWidget* view_;
};

struct Timing {
    double pass = 0, fill = 0, paint = 0, total = 0;
    size_t found = 0;
};

// One search: the criteria typed into the dialog, OK clicked, then the event
// loop run until the Search tab has not painted for a while.
Timing Search(CMainFrame* frame, Watch& watch, const QString& name)
{
    Clock::time_point clicked{};
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("359") || !w->isVisible())
                continue;
            w->findChild<QLineEdit*>(QStringLiteral("1138"))->setText(name);
            for (const char* id : {"1139", "1134", "1135"})
                w->findChild<QLineEdit*>(QLatin1String(id))->clear();
            clicked = Clock::now();
            w->findChild<QAbstractButton*>(QStringLiteral("1"))->click();
            return;
        }
        std::fprintf(stderr, "no search dialog\n");
        std::exit(1);
    });
    watch.lastPaint = watch.dialogHidden = {};
    kv::SendMessage(frame->FrameHandle(), kv::WM_COMMAND, ID_PICTURE_SEARCH, 0);
    const Clock::time_point returned = Clock::now();
    // Paints follow the command; the tab is quiet once none came for 300 ms.
    Clock::time_point quietSince = Clock::now();
    Clock::time_point seen = watch.lastPaint;
    while (Clock::now() - quietSince < std::chrono::milliseconds(300)) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (watch.lastPaint != seen) {
            seen = watch.lastPaint;
            quietSince = Clock::now();
        }
    }
    Timing t;
    const Clock::time_point passEnd = watch.dialogHidden != Clock::time_point{} ? watch.dialogHidden : returned;
    const Clock::time_point painted = std::max(watch.lastPaint, returned);
    t.pass = Ms(passEnd - clicked);
    t.fill = Ms(returned - passEnd);
    t.paint = Ms(painted - returned);
    t.total = Ms(painted - clicked);
    t.found = theSearchPictureList.Size();
    return t;
}

int Open(int argc, char** argv, const std::string& path, int runs)
{
    QApplication qt(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    kv::QtMessagePump::Install();
    kv::QtCoreUi ui;
    SetCoreUi(&ui);
    // No splash, welcome dialog or tip of the day in the way.
    kv::theSettings().WriteInt("PROJECT", "SHOWSPLASH", 0);
    kv::theSettings().WriteInt("PROJECT", "TIPS", 0);

    if (!theApp.InitInstance({path}))
        return 1;
    CMainFrame* frame = theApp.MainFrame();
    ui.SetOwner(frame);
    while (!frame->windowHandle() || !frame->windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    const size_t pictures = theProject.GetPictureDatabase().GetPictureList().Size();

    Watch watch(frame->View(CMainFrame::TAB_SEARCH));
    qt.installEventFilter(&watch);
    // A name that one picture in nine has, and one that every picture has.
    const struct {
        const char* label;
        QString name;
    } searches[] = {{"name IMG_1", QStringLiteral("IMG_1")}, {"name IMG", QStringLiteral("IMG")}};
    int failed = 0;
    for (const auto& s : searches) {
        std::vector<Timing> timings;
        for (int run = 0; run < runs; ++run) {
            frame->ActivateTab(CMainFrame::TAB_PICTURES);
            for (int i = 0; i < 10; ++i)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            timings.push_back(Search(frame, watch, s.name));
        }
        std::vector<double> totals;
        for (const Timing& t : timings)
            totals.push_back(t.total);
        std::sort(totals.begin(), totals.end());
        std::printf("%-10s pictures %zu found %zu  click_to_painted_ms median %.1f (min %.1f max %.1f)\n", s.label,
                    pictures, timings.back().found, totals[totals.size() / 2], totals.front(), totals.back());
        for (const Timing& t : timings)
            std::printf("    pass %.1f  tab_and_page %.1f  paint %.1f  total %.1f\n", t.pass, t.fill, t.paint,
                        t.total);
        std::fflush(stdout);
        failed += timings.back().found == 0;
    }

    kv::PostMessage(frame->FrameHandle(), kv::WM_CLOSE, 0, 0);
    kv::RunMainLoop();
    ui.SetOwner(nullptr);
    theApp.ExitInstance();
    return pictures > 0 && failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string open;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--open")
            open = argv[i + 1];
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    if (open.empty()) {
        std::fprintf(stderr, "usage: kv-search-window --open FILE.kvp [--runs N]\n");
        return 2;
    }
    return Open(argc, argv, open, runs);
}
