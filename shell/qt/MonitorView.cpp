/*
 * Shows a download run on the Monitor tab and passes start, pause, abort and close to the run
 * controller. StartRun clears old worker nodes, adds one progress bar per worker, and hands the
 * controller their feeds, the analysis runners and hooks that call back into this view for the
 * wait dialog, the outcome and the frame's end notice. A one-second timer reads the controller's
 * status and writes it into counter labels found by control id in m_counters. At a run's end
 * ShowOutcome removes the nodes, shows the final figures and the outcome message.
 */
#include "shell/qt/MonitorView.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdio>

#include "browser/qt/XProgress.h"
#include "core/CoreUi.h"
#include "core/Project.h"
#include "engine/CtrlThread.h"
#include "engine/PauseState.h"
#include "engine/RunController.h"
#include "engine/qt/RunAnalysts.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"
#include "res/Strings.h"
#include "shell/qt/DlgWaitting.h"
#include "shell/qt/ProgressTree.h"

namespace kv {
namespace {

// The run's end could not keep its queue in the pause files.
constexpr int kMsgQueueNotSaved = 62341;

std::string FormatLong(const char* format, long value)
{
    char text[64];
    // A 64-byte buffer holds any single long; e.g. "%ld" with 42 gives "42".
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatDouble(double value)
{
    char text[64];
    // Two decimals always, e.g. 12.5 gives "12.50" and 0 gives "0.00".
    std::snprintf(text, sizeof text, "%.2lf", value);
    return text;
}

// A string-table text with up to three "%ld".
std::string FormatString(int id, long a = 0, long b = 0, long c = 0)
{
    const std::string& format = LoadString(id);
    // Each "%ld" becomes at most 20 characters, so 80 spare bytes hold all three numbers; unused
    // arguments are ignored by snprintf.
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

CMonitorView::CMonitorView(QWidget* parent) : QWidget(parent), m_run(&theRunController)
{
    setObjectName(QString::number(IDD));
    hwnd_ = RegisterWidget(this, this);
    // The default wait runs the wait dialog and answers true unless it ended with Cancel; as a
    // public member it can be replaced before a run starts.
    m_waitForThread = [this](int mode, int workers) {
        CDlgWaitting dialog(this);
        // Over when the thread has ended, or when its end notice already
        // ended the run on this side (it may come in the dialog's own loop).
        dialog.m_threadRunning = [this] {
            const RunStatus status = Run().GetStatus();
            return status.active && status.threadRunning;
        };
        dialog.m_activeItems = [this] { return long(Run().GetStatus().activeItems); };
        dialog.m_nTotal = workers;
        dialog.m_nMode = mode;
        return dialog.DoModal() != IDCANCEL;
    };
    BuildControls();
    SetTimer(hwnd_, kTimerId, kTimerMs);
}

CMonitorView::~CMonitorView()
{
    // The timer is stopped first so no status refresh runs while the view is torn down.
    KillTimer(hwnd_, kTimerId);
    // The run's progress bars and analysis windows go with this view.
    if (Run().GetStatus().active)
        Run().StopAndJoin();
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
    // The root must stay open because the worker nodes live under it.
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
        // Each counter keeps room for eight digits, so growing values do not shift the grid.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
        // A counter's tooltip is the string-table text with its own control id; with no text, no
        // tooltip is set.
        const std::string& tip = LoadString(place.id);
        if (!tip.empty())
            value->setToolTip(QString::fromStdString(tip));
        grid->addWidget(value, place.row, place.column);
        // SetCounter and CounterText search this list, so a counter missing here can neither be
        // set nor read.
        m_counters.emplace_back(place.id, value);
    }
    // Columns 0 to 7 are used; stretching column 8 keeps the grid packed to the left.
    grid->setColumnStretch(8, 1);
}

void CMonitorView::resizeEvent(QResizeEvent* event)
{
    // The counter frame sits at the bottom at its preferred height and the tree takes all the
    // height above it.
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
    // An unknown control id gives an empty string.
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
    // Bar ids come from m_nProgressId, starting at 100 and never reused, so the second run's bars
    // continue after the first run's ids.
    auto* bar = new CXProgress(m_tree, m_nProgressId++);
    // Bars are at least 490 pixels wide; StartRun asks for kNodeWidth, 700.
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
        // Only children carrying a bar count; one node goes per call, so callers loop until 0 to
        // clear them all.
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
    // This counts every child of the root, including any without a bar.
    return root ? root->childCount() : 0;
}

int CMonitorView::StartRun(int workerCount, HWND picturesWnd, const CRunController::Preparation* prepare)
{
    // The clamp keeps workers within CCtrlThread::kMaxWorkers; e.g. asking for more yields exactly
    // that maximum.
    workerCount = std::min(workerCount, CCtrlThread::kMaxWorkers);
    // Nodes left from an earlier run are cleared before new ones are made.
    while (RemoveConnectionNode()) {
    }
    // Each worker's status line goes to its node's bar as posted copies.
    std::vector<std::shared_ptr<IProgressBarFeed>> feeds;
    int prepared = 0;
    // prepared counts bars actually made; without a root item AddConnectionNode returns null and
    // no worker starts.
    for (; prepared < workerCount; ++prepared) {
        CXProgress* bar = AddConnectionNode(kNodeWidth);
        if (!bar)
            break;
        feeds.push_back(bar->Feed());
    }
    if (prepared == 0)
        return 0;
    // And each has its analysis window: with the analyst program beside the
    // program, every worker's script pages go to that one process; without
    // it, or once it could not be started, to a hidden browser host on this
    // thread (its page is made on first use).
    CRunController::StartOptions start;
    // One analyst runner per prepared worker; the analysts object is moved into keepAlive after
    // its runners are taken, so the start options own it.
    auto analysts = MakeRunAnalysts(ScriptPages::Analyst, prepared);
    start.scriptRunner = analysts->Runners();
    start.keepAlive.push_back(std::move(analysts));
    start.progressFeeds = std::move(feeds);
    start.workers = prepared;
    start.picturesWindow = picturesWnd;
    start.monitorWindow = hwnd_;
    start.makeServices = m_makeServices;
    if (prepare)
        start.prepare = *prepare;
    // The hook calls m_waitForThread when the wait happens, so a replacement set before then is
    // the one used.
    start.hooks.waitForThread = [this](int mode, int workers) { return m_waitForThread(mode, workers); };
    start.hooks.showOutcome = [this](const CRunController::Outcome& outcome) { ShowOutcome(outcome); };
    start.hooks.ended = [this] {
        // The frame is told only when SetFrameWindow gave one.
        if (m_hFrame)
            SendMessage(m_hFrame, WM_RUN_FINISHED, 0, 0);
    };
    // Only a Yes answer lets the run go on without an error log.
    start.goOnWithoutErrorLog = [] { return theCoreUi().Ask(LoadString(60043), AskButtons::YesNo) == IDYES; };
    const CRunController::StartResult result = Run().Start(std::move(start));
    if (result.Started())
        return 1;
    // Nothing ran: the view stays idle, so its timer shows no run.
    while (RemoveConnectionNode()) {
    }
    // A refusal shows the controller's own reason, NOT_SAVED shows string 60019, and any other
    // failure shows nothing.
    if (result.code == CRunController::StartResult::REFUSED)
        theCoreUi().ShowMessage(result.refusal);
    else if (result.code == CRunController::StartResult::NOT_SAVED)
        theCoreUi().ShowMessage(LoadString(60019));
    return 0;
}

int CMonitorView::PauseRun()
{
    Run().Pause();
    return 1;
}

int CMonitorView::AbortRun()
{
    Run().Abort();
    return 1;
}

int CMonitorView::AbortOnClose()
{
    // A node is removed only when the controller reports the close abort took effect.
    if (Run().AbortForClose())
        RemoveConnectionNode();
    return 1;
}

int CMonitorView::OnRunFinished()
{
    return Run().OnRunFinished() ? 1 : 0;
}

void CMonitorView::ShowOutcome(const CRunController::Outcome& outcome)
{
    while (RemoveConnectionNode()) {
    }
    // runEnded is true so the run's counters are written even though the status no longer shows an
    // active run.
    ShowCounters(Run().GetStatus(), true);
    std::string message;
    // A messageId of 0 means no outcome text; its "%ld" fields take pages, saved and errors in
    // that order.
    if (outcome.messageId != 0)
        message = FormatString(outcome.messageId, outcome.pages, outcome.saved, outcome.errors);
    // An unsaved queue adds a note naming the visited-pages file, set off from any outcome text by
    // a blank line.
    if (!outcome.queueSaved) {
        if (!message.empty())
            message += "\n\n";
        message += FillIn(LoadString(kMsgQueueNotSaved),
                          {DisplayUtf8(CPauseState::OfProject().VisitedFile())});
    }
    if (!message.empty())
        theCoreUi().ShowMessage(message);
}

void CMonitorView::ShowCounters(const RunStatus& f, bool runEnded)
{
    SetCounter(1021, FormatLong("%ld", f.queuedPictures));
    SetCounter(1019, FormatLong("%ld", f.queuedPages));
    // With no run on, only the queue counters change and the last run's figures stay visible.
    if (!f.active && !runEnded)
        return;
    SetCounter(1018, FormatLong("%ld", f.activeItems));
    SetCounter(1034, FormatLong("%ld", f.picturesSaved));
    SetCounter(1035, FormatLong("%ld", f.pictureErrors));
    SetCounter(1037, FormatLong("%ld", f.filtered));
    SetCounter(1023, FormatLong("%ld", f.pagesRead));
    SetCounter(1024, FormatLong("%ld", f.pageErrors));
    SetCounter(1041, FormatLong("%ld", f.duplicates));
    // Elapsed time shows as h:mm:ss; e.g. 3725000 ms is 3725 s, giving 1:02:05.
    const uint32_t seconds = f.elapsedMs / 1000;
    char time[32];
    std::snprintf(time, sizeof time, "%d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    SetCounter(1031, time);
    SetCounter(1039, FormatDouble(f.totalKBytes));
    SetCounter(1020, FormatDouble(f.speed));
}

void CMonitorView::OnTimer()
{
    // The timer is stopped while the status is read and shown, then armed again, so each refresh
    // starts a fresh 1000 ms wait.
    KillTimer(hwnd_, kTimerId);
    const RunStatus status = Run().GetStatus();
    ShowCounters(status, false);
    SetTimer(hwnd_, kTimerId, kTimerMs);
}

LRESULT CMonitorView::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_TIMER:
        // Timers with other ids are ignored.
        if (wParam == kTimerId)
            OnTimer();
        return 0;
    case WM_RUN_FINISHED: OnRunFinished(); return 0;
    // WM_CLOSE is swallowed, so the message never closes the view.
    case WM_CLOSE: return 0;
    default: return 0;
    }
}

} // namespace kv
