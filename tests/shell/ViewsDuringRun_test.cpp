#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "engine/RunSession.h"
#include "browser/qt/SortListCtrl.h"
#include "core/AppOptions.h"
#include "core/Project.h"
#include "engine/LinkBase.h"
#include "engine/RunCounters.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/WindowMessages.h"
#include "platform/settings/SettingsStore.h"
#include "shell/qt/QueueView.h"
#include "shell/qt/ReportView.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"

namespace kv {
namespace {

constexpr int kPages = 40;

// A window whose timer acts as the user while the run goes on.
class UserWindow : public MessageTarget {
public:
    explicit UserWindow(std::function<bool()> act) : hwnd(CreateWindowHandle(this)), act_(std::move(act)) {}
    ~UserWindow() override { DestroyWindowHandle(hwnd); }
    LRESULT WndProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_TIMER && act_())
            KillTimer(hwnd, 1);
        return 0;
    }
    const HWND hwnd;

private:
    std::function<bool()> act_;
};

TEST(ViewsDuringRun, QueueFollowsALiveRunRemovesWhatTheUserSelectedAndTheReportShowsWhatFailed)
{
    kvtest::TestApp();
    SetProcessSettings(MakeMemorySettingsStore());
    const CAppOptions savedOptions = theOptions;
    theLinkBase.SetStopped(false);
    theLinkBase.Clear();

    // The start page links kPages pages; each page answers slowly and links a
    // page that does not exist.
    kvtest::TestServer http;
    std::mutex lock;
    std::multiset<std::string> requested;
    http.Server().Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard l(lock);
            requested.insert(req.path);
        }
        if (req.path == "/index.html") {
            std::string body = "<html><body>";
            for (int i = 0; i < kPages; ++i)
                body += "<a href=\"page" + std::to_string(i) + ".html\">p</a>";
            res.set_content(body + "</body></html>", "text/html");
        } else if (req.path.rfind("/page", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            res.set_content("<html><body><a href=\"gone" + req.path.substr(5) + "\">x</a></body></html>", "text/html");
        } else {
            res.status = 404;
        }
    });
    http.Start();

    kvtest::TempDir dir{"kv-views-run"};
    RunSessionOptions options;
    options.project = dir.file("run.kvp");
    options.url = http.BaseUrl() + "/index.html";
    options.threads = 2;

    CQueueView queue;
    queue.resize(600, 400);
    queue.show();
    queue.AttachToLinkBase();
    CReportView report;
    report.m_dataFolder = [&] { return CProject::DataFolderOf(options.project); };
    report.resize(800, 500);
    report.show();
    report.ClearErrors();  // what the frame does when a run starts
    report.EnableMoveButtons(false);

    // While links wait in the queue: the view shows as many rows as the
    // queue holds, and the user selects the last link and presses Delete.
    std::string removed;
    int32_t rowsSeen = 0, queuedSeen = 0;
    UserWindow user([&] {
        if (theLinkBase.QueuedCount() < 10)
            return false;
        // Workers post their notices under the queue lock: holding it, the
        // notices handled now are all there are.
        std::lock_guard hold(theLinkBase.QueueLock());
        MSG msg;
        while (PeekMessage(&msg, queue.GetSafeHwnd(), PM_REMOVE))
            DispatchMessage(&msg);
        rowsSeen = queue.GetItemCount();
        queuedSeen = theLinkBase.QueuedCount();
        queue.setFocus();
        QTest::keyClick(&queue, Qt::Key_End);
        removed = theLinkBase.GetLinkUrlAt(theLinkBase.FirstSelectedPosition());
        QTest::keyClick(&queue, Qt::Key_Delete);
        return true;
    });
    SetTimer(user.hwnd, 1, 10);

    RunSessionResult result;
    ASSERT_EQ(RunSession(options, result), 0) << result.error;
    KillTimer(user.hwnd, 1);

    // With the notices handled, the rows were the queue.
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(rowsSeen, queuedSeen);
    const std::string removedPath = removed.substr(removed.find("/page"));
    {
        std::lock_guard l(lock);
        EXPECT_EQ(requested.count(removedPath), 0u) << removedPath << " was fetched after its removal";
        EXPECT_EQ(requested.count("/page0.html"), 1u);
    }
    EXPECT_EQ(queue.GetItemCount(), 0);  // the run's end clears the queue

    // After the run the frame reloads the report: one error row per page fetched.
    report.UpdateHeader();
    report.LoadErrors();
    report.EnableMoveButtons(true);
    EXPECT_EQ(report.GetErrorList()->GetItemCount(), kPages - 1);
    EXPECT_TRUE(report.GetErrorList()->GetItemText(0, 2).startsWith("404")) << report.GetErrorList()->GetItemText(0, 2).toStdString();

    // Move all: the failed links wait in the queue for the next run.
    QTest::mouseClick(report.findChild<QWidget*>("1197"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(theLinkBase.QueuedCount(), kPages - 1);
    EXPECT_EQ(queue.GetItemCount(), kPages - 1);
    EXPECT_EQ(report.GetErrorList()->GetItemCount(), 0);

    theLinkBase.SetQueueView(nullptr, nullptr);
    theLinkBase.Clear();
    theProject.Reset();
    theOptions = savedOptions;
    SetProcessSettings(nullptr);
}

} // namespace
} // namespace kv
