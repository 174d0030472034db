#include "shell/qt/MonitorView.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTreeWidgetItem>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "browser/qt/XProgress.h"
#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "core/Project.h"
#include "core/RunningTaskList.h"
#include "engine/CtrlThread.h"
#include "engine/LinkBase.h"
#include "engine/PictureAnnouncer.h"
#include "engine/RunCounters.h"
#include "engine/RunServices.h"
#include "engine/RunSession.h"
#include "engine/XInternet.h"
#include "engine/qt/AnalystWinHost.h"
#include "engine/DownloadThread.h"
#include "platform/file/CoreFile.h"
#include "platform/messages/MessageClock.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/shellops/SysInfo.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/RunFigures.h"
#include "shell/qt/DlgWaitting.h"
#include "shell/qt/ProgressTree.h"

namespace kv {
namespace {

uint32_t TickNow()
{
    return static_cast<uint32_t>(MessageClockNow());
}

std::string FormatLong(const char* format, long value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatDouble(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2lf", value);
    return text;
}

// A string-table text with up to three "%ld".
std::string FormatString(int id, long a = 0, long b = 0, long c = 0)
{
    const std::string& format = LoadString(id);
    std::vector<char> text(format.size() + 80);
    std::snprintf(text.data(), text.size(), format.c_str(), a, b, c);
    return text.data();
}

// Counters in the frame: control id, row, column of the value.
struct CounterPlace {
    int id;
    int row;
    int column;
};
// Row 0 reads "Connections: n   n KB at n KB/sec   h:mm:ss"; below it a
// table: columns Queued, Downloaded, Errors, Duplicate, Filtered; rows Pages
// and Pictures.
constexpr CounterPlace kCounters[] = {
    {1018, 0, 1}, {1039, 0, 2}, {1020, 0, 5}, {1031, 0, 7},
    {1019, 2, 1}, {1023, 2, 2}, {1024, 2, 3},
    {1021, 3, 1}, {1034, 3, 2}, {1035, 3, 3}, {1041, 3, 4}, {1037, 3, 5},
};
struct LabelPlace {
    int id;
    const char* text;
    int row;
    int column;
};
constexpr LabelPlace kLabels[] = {
    {1026, "Connections:", 0, 0}, {1040, "KB", 0, 3}, {1029, "at", 0, 4}, {1030, "KB/sec", 0, 6},
    {1027, "Queued", 1, 1}, {1028, "Downloaded", 1, 2}, {1110, "Errors", 1, 3}, {1032, "Duplicate", 1, 4},
    {1036, "Filtered", 1, 5},
    {1109, "Pages", 2, 0}, {1111, "Pictures", 3, 0},
};

} // namespace

CMonitorView::CMonitorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    hwnd_ = RegisterWidget(this, this);
    m_diskFreeMB = [](const std::string& folder) { return CSysInfo().GetDiskFreeMB(folder); };
    m_makeServices = [](std::shared_ptr<PictureAnnouncer> announcer) {
        return MakeProjectRunServices(std::move(announcer));
    };
    m_waitForThread = [this](int mode, int workers) {
        CDlgWaitting dialog(this);
        // Over when the thread has ended, or when its end notice already
        // ended the run on this side (it may come in the dialog's own loop).
        dialog.m_threadRunning = [this] { return !m_bStopped && m_pCtrlThread && !m_pCtrlThread->IsFinished(); };
        dialog.m_activeItems = [] { return long(g_nActiveItems.load()); };
        dialog.m_nTotal = workers;
        dialog.m_nMode = mode;
        return dialog.DoModal() != IDCANCEL;
    };
    BuildControls();
    SetTimer(hwnd_, kTimerId, kTimerMs);
}

CMonitorView::~CMonitorView()
{
    KillTimer(hwnd_, kTimerId);
    if (m_pCtrlThread) {
        m_pCtrlThread->StopDownload();
        m_pCtrlThread->Join();
    }
    for (auto& run : m_abandoned)
        run.thread->Join();
    UnregisterWidget(this);
}

void CMonitorView::BuildControls()
{
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(235, 240, 249));
    setPalette(look);
    setAutoFillBackground(true);

    m_tree = new CProgressTree(this, 1022);
    auto* root = new QTreeWidgetItem(m_tree);
    root->setText(0, QStringLiteral("Connections") + QString(104, QLatin1Char(' ')));
    root->setExpanded(true);
    m_tree->setItemsExpandable(false);  // a double click neither expands nor collapses
    m_tree->setExpandsOnDoubleClick(false);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("1025"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(m_frame);
    QFont font = this->font();
    font.setPixelSize(11);
    for (const LabelPlace& place : kLabels) {
        auto* label = new QLabel(QString::fromUtf8(place.text), m_frame);
        label->setObjectName(QString::number(place.id));
        label->setFont(font);
        grid->addWidget(label, place.row, place.column);
    }
    for (const CounterPlace& place : kCounters) {
        auto* value = new QLabel(QStringLiteral("0"), m_frame);
        value->setObjectName(QString::number(place.id));
        value->setFont(font);
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
        const std::string& tip = LoadString(place.id);
        if (!tip.empty())
            value->setToolTip(QString::fromStdString(tip));
        grid->addWidget(value, place.row, place.column);
        m_counters.emplace_back(place.id, value);
    }
    grid->setColumnStretch(8, 1);
}

void CMonitorView::resizeEvent(QResizeEvent* event)
{
    const int frameHeight = m_frame->sizeHint().height();
    m_frame->setGeometry(0, height() - frameHeight, width(), frameHeight);
    m_tree->setGeometry(0, 0, width(), height() - frameHeight);
    QWidget::resizeEvent(event);
}

std::string CMonitorView::CounterText(int ctrlId) const
{
    for (const auto& [id, label] : m_counters) {
        if (id == ctrlId)
            return label->text().toStdString();
    }
    return {};
}

void CMonitorView::SetCounter(int ctrlId, const std::string& text)
{
    for (auto& [id, label] : m_counters) {
        if (id == ctrlId)
            label->setText(QString::fromStdString(text));
    }
}

CXProgress* CMonitorView::AddConnectionNode(int width)
{
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    if (!root)
        return nullptr;
    auto* item = new QTreeWidgetItem(root);
    root->setExpanded(true);
    auto* bar = new CXProgress(m_tree, m_nProgressId++);
    bar->setFixedWidth(std::max(width, 490));
    bar->SetRange32(0, 100);
    bar->SetPos(0);
    bar->SetStep(1);
    m_tree->SetItemBar(item, bar);
    return bar;
}

int CMonitorView::RemoveConnectionNode()
{
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        if (m_tree->GetItemBar(root->child(i))) {
            delete root->takeChild(i);
            return 1;
        }
    }
    return 0;
}

int CMonitorView::ConnectionNodeCount() const
{
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    return root ? root->childCount() : 0;
}

int CMonitorView::StartRun(int workerCount, HWND picturesWnd)
{
    // Workers of a run whose wait was given up may still use the link base.
    OnRunFinished();  // lets go of given-up threads that have ended
    if (!m_abandoned.empty())
        return 0;
    workerCount = std::min(workerCount, kMaxWorkers);

    for (auto* counter : {&g_nActiveItems, &g_nPicturesSaved, &g_nDuplicates, &g_nPictureErrors, &g_nFiltered,
                          &g_nPagesRead, &g_nPageErrors, &g_nBytesReceived})
        counter->store(0);
    m_dSpeed = 0;
    m_nSpeedTicks = m_nCheckTicks = 0;
    g_dTotalKBytes = 0;
    m_bDiskShort = m_bLimitReached = m_bOneFolderFull = 0;
    g_bAbortRequested.store(0);

    const std::string dataFolder = theProject.DataFolder();
    CreateDirs(dataFolder);
    if (!theLinkBase.OpenErrorLog(dataFolder + "Project.log")
        && theCoreUi().Ask(LoadString(60043), AskButtons::YesNo) != IDYES)
        return 0;

    m_ownPictures = picturesWnd == nullptr;
    m_announcer = std::make_shared<PictureAnnouncer>(m_ownPictures ? hwnd_ : picturesWnd);
    while (RemoveConnectionNode()) {
    }
    // Each worker's status line goes to its node's bar as posted copies.
    std::vector<std::shared_ptr<IProgressBarFeed>> feeds;
    int prepared = 0;
    for (; prepared < workerCount; ++prepared) {
        CXProgress* bar = AddConnectionNode(kNodeWidth);
        if (!bar)
            break;
        feeds.push_back(bar->Feed());
    }
    // And each has its analysis window: a hidden browser host on this thread
    // that runs the worker's script pages (its page is made on first use).
    std::vector<std::unique_ptr<CAnalystWinHost>> analysts;
    std::vector<IScriptPageRunner*> runners;
    for (int i = 0; i < prepared; ++i) {
        analysts.push_back(std::make_unique<CAnalystWinHost>());
        runners.push_back(analysts.back().get());
    }
    std::shared_ptr<RunServices> services = m_makeServices(m_announcer);
    if (services) {
        services->progressFeed = [feeds](int worker) {
            return worker >= 0 && size_t(worker) < feeds.size() ? feeds[size_t(worker)] : nullptr;
        };
        if (!services->scriptRunner)
            services->scriptRunner = [runners](int worker) {
                return worker >= 0 && size_t(worker) < runners.size() ? runners[size_t(worker)] : nullptr;
            };
    }
    auto thread = std::make_unique<CCtrlThread>(std::move(services));
    thread->SetWorkerCount(prepared);
    thread->SetMonitorWindow(hwnd_);
    thread->SetThumbBox(int32_t(theOptions.thumbWidth) - 10, int32_t(theOptions.thumbHeight) - 10);
    if (prepared == 0 || !thread->Create()) {
        // Nothing ran: the view stays idle, so its timer saves no queue.
        while (RemoveConnectionNode()) {
        }
        theLinkBase.CloseErrorLog();
        m_announcer.reset();
        return 0;
    }
    m_pCtrlThread = std::move(thread);
    m_analysts = std::move(analysts);
    m_nWorkers = prepared;
    m_nRunState = RUN_RUNNING;
    m_bStopped = 0;
    m_bRunEnded = false;
    g_nRunStartTick = g_nLastQueueSaveTick = TickNow();
    m_pCtrlThread->Resume();
    return 1;
}

int CMonitorView::StopRun(int state)
{
    // A Pause or Abort posted while the wait pumps messages finds a stop
    // under way and leaves it alone.
    if (m_inStop || m_nRunState == RUN_ABORTING || m_nRunState == RUN_PAUSING)
        return 1;
    if (!m_pCtrlThread) {
        if (m_nRunState == RUN_RUNNING)
            m_nRunState = state;
        return 1;
    }
    m_inStop = true;
    m_nRunState = state;
    const bool abort = state == RUN_ABORTING;
    if (abort)
        g_bAbortRequested.store(1);
    m_pCtrlThread->StopDownload();
    if (abort) {
        for (int i = 0; i < 6; ++i)
            PumpThreadMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int i = 0; i < 5; ++i)
            PumpThreadMessage();
    } else {
        for (int i = 0; i < 11; ++i)
            PumpThreadMessage();
    }
    if (m_pCtrlThread && !m_pCtrlThread->IsFinished() && !m_waitForThread(abort ? 1 : 0, m_nWorkers)) {
        // Given up: the run ends now on this side; the thread is kept until
        // it ends, so its workers never find the run's objects gone.
        if (m_pCtrlThread && !m_pCtrlThread->IsFinished())
            m_abandoned.push_back({std::move(m_pCtrlThread), std::move(m_analysts)});
        OnRunFinished();
    }
    // The end notice of a thread that ended while we waited.
    if (m_pCtrlThread && m_pCtrlThread->IsFinished())
        PumpUntil([this] { return m_bStopped != 0; }, 2000);
    ReleaseThread();
    if (abort)
        g_bAbortRequested.store(0);
    m_inStop = false;
    return 1;
}

int CMonitorView::PauseRun()
{
    return StopRun(RUN_PAUSING);
}

int CMonitorView::AbortRun()
{
    return StopRun(RUN_ABORTING);
}

int CMonitorView::AbortOnClose()
{
    if (m_pCtrlThread) {
        AbortRun();
        RemoveConnectionNode();
    }
    return 1;
}

void CMonitorView::ReleaseThread()
{
    if (m_pCtrlThread && m_pCtrlThread->IsFinished()) {
        m_pCtrlThread->Join();
        m_pCtrlThread.reset();
        m_analysts.clear();
    }
}

void CMonitorView::WaitForThreadEnd()
{
    while (m_pCtrlThread && !m_pCtrlThread->Join(0)) {
        for (int i = 0; i < 3; ++i)
            PumpThreadMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int i = 0; i < 2; ++i)
            PumpThreadMessage();
    }
    m_pCtrlThread.reset();
    m_analysts.clear();
}

void CMonitorView::RecordOwnPictures()
{
    if (!m_ownPictures || !m_announcer)
        return;
    for (auto& picture : m_announcer->TakeAll())
        RecordAnnouncedPicture(*picture);
}

int CMonitorView::OnRunFinished()
{
    if (m_bStopped) {
        // A late notice of a run already ended: let go of a given-up thread
        // that has ended since.
        std::erase_if(m_abandoned, [](auto& run) { return run.thread->IsFinished() && run.thread->Join(0); });
        if (m_closeDeferred && m_abandoned.empty()) {
            m_closeDeferred = false;
            theLinkBase.CloseErrorLog();
            theRunningTaskList.FreeRecords();
            CXInternet::CloseSession();
        }
        return 0;
    }
    if (m_nRunState == RUN_RUNNING && m_pCtrlThread)
        WaitForThreadEnd();
    while (RemoveConnectionNode()) {
    }
    g_bResumeQueue = 0;
    RecordOwnPictures();
    // The run's figures as it ended; they stand still (elapsed time
    // included) while the completion message waits for the user.
    ShowRunFigures(TickNow(), true);
    m_bRunEnded = true;

    const long pages = g_nPagesRead.load();
    const long saved = g_nPicturesSaved.load();
    const std::string pauseBase = theProject.DataFolder() + "Pause";
    auto dropPauseFiles = [&] {
        DeleteFile(pauseBase + ".m01");
        DeleteFile(pauseBase + ".m02");
        g_nQueuedPages.store(0);
        g_nQueuedPictures.store(0);
    };
    switch (m_nRunState) {
    case RUN_RUNNING: {
        // Failures whose error rows could not be written (a full disk) wait
        // in the pause state for the next run.
        const bool keptFailures = theLinkBase.HasKeptFailures() && theLinkBase.SaveQueue(pauseBase) == 1;
        theLinkBase.Clear();
        const long errors = long(g_nPictureErrors.load()) + g_nPageErrors.load();
        if (saved == 0 && pages == 0 && g_nDuplicates.load() == 0 && g_nFiltered.load() == 0)
            theCoreUi().ShowMessage(LoadString(60124));
        else if (errors < 1)
            theCoreUi().ShowMessage(FormatString(60044, pages, saved));
        else
            theCoreUi().ShowMessage(FormatString(60125, pages, saved, errors));
        if (!keptFailures)
            dropPauseFiles();
        break;
    }
    case RUN_ABORTING:
        theLinkBase.Clear();
        theCoreUi().ShowMessage(FormatString(m_bOneFolderFull ? 60117 : 60045, pages, saved));
        dropPauseFiles();
        break;
    case RUN_PAUSING:
        theLinkBase.SaveQueue(pauseBase);
        g_bResumeQueue = 1;
        if (m_bLimitReached)
            theCoreUi().ShowMessage(LoadString(60114));
        else
            theCoreUi().ShowMessage(FormatString(m_bDiskShort ? 60046 : 60048, pages, saved));
        break;
    default: break;
    }

    if (m_hFrame)
        SendMessage(m_hFrame, WM_RUN_FINISHED, 0, 0);
    m_bStopped = 1;
    m_nRunState = RUN_IDLE;
    // Workers of a given-up thread may still run: the error database, the
    // running tasks and the session stay until a later start finds it ended.
    bool workersLeft = false;
    for (auto& run : m_abandoned)
        workersLeft = workersLeft || !run.thread->IsFinished();
    m_closeDeferred = workersLeft;
    if (!workersLeft) {
        theLinkBase.CloseErrorLog();
        theRunningTaskList.FreeRecords();
        CXInternet::CloseSession();
    }
    return 1;
}

void CMonitorView::ShowCounters()
{
    SetCounter(1021, FormatLong("%ld", g_nQueuedPictures.load()));
    SetCounter(1019, FormatLong("%ld", g_nQueuedPages.load()));
}

void CMonitorView::ShowRunFigures(uint32_t now, bool final)
{
    SetCounter(1018, FormatLong("%ld", g_nActiveItems.load()));
    SetCounter(1034, FormatLong("%ld", g_nPicturesSaved.load()));
    SetCounter(1035, FormatLong("%ld", g_nPictureErrors.load()));
    SetCounter(1037, FormatLong("%ld", g_nFiltered.load()));
    SetCounter(1023, FormatLong("%ld", g_nPagesRead.load()));
    SetCounter(1024, FormatLong("%ld", g_nPageErrors.load()));
    SetCounter(1041, FormatLong("%ld", g_nDuplicates.load()));
    const uint32_t seconds = (now - g_nRunStartTick) / 1000;
    char time[32];
    std::snprintf(time, sizeof time, "%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    SetCounter(1031, time);
    if (final || ++m_nSpeedTicks >= 3) {
        m_nSpeedTicks = 0;
        // Taken and zeroed in one step: bytes received meanwhile count next time.
        const double kb = double(uint32_t(g_nBytesReceived.exchange(0))) / 1024.0;
        g_dTotalKBytes += kb;
        m_dSpeed = final ? 0 : kb / 3;  // nothing comes after the end
        SetCounter(1039, FormatDouble(g_dTotalKBytes));
        SetCounter(1020, FormatDouble(m_dSpeed));
    }
}

void CMonitorView::OnTimer()
{
    KillTimer(hwnd_, kTimerId);
    ShowCounters();
    if (!m_bStopped && !m_bRunEnded) {
        const uint32_t now = TickNow();
        ShowRunFigures(now, false);
        if (theOptions.autoSaveQueue != 0 && (now - g_nLastQueueSaveTick) / 60000 >= theOptions.autoSaveQueue) {
            theLinkBase.SaveQueue(theProject.DataFolder() + "Pause");
            g_nLastQueueSaveTick = now;
        }
        if (++m_nCheckTicks >= 6) {
            m_nCheckTicks = 0;
            const int64_t freeMB = m_diskFreeMB(theProject.GetPictureFolder());
            if (RunDiskShort(freeMB)) {
                m_bDiskShort = 1;
                PostMessage(m_hFrame, WM_COMMAND, ID_TASK_PAUSE, 0);
            }
            if (theOptions.maxPicture != 0 && uint32_t(g_nPicturesSaved.load()) > theOptions.maxPicture) {
                m_bLimitReached = 1;
                PostMessage(m_hFrame, WM_COMMAND, ID_TASK_PAUSE, 0);
            }
            if (theProject.GetFolderMode() == CProject::FOLDER_ONE
                && theProject.GetPictureDatabase().GetCount() > kOneFolderLimit) {
                m_bOneFolderFull = 1;
                PostMessage(m_hFrame, WM_COMMAND, ID_TASK_ABORT, 0);
            }
        }
    }
    SetTimer(hwnd_, kTimerId, kTimerMs);
}

LRESULT CMonitorView::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam == kTimerId)
            OnTimer();
        return 0;
    case WM_RUN_FINISHED: OnRunFinished(); return 0;
    case WM_PICTURE_DOWNLOADED:
        if (m_announcer) {
            if (auto picture = m_announcer->Take(lParam))
                RecordAnnouncedPicture(*picture);
        }
        return 1;
    case WM_CLOSE: return 0;
    default: return 0;
    }
}

} // namespace kv
