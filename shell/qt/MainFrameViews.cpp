// Which windows the main frame hosts: the six views of its tab window, the
// profile editor and the two panes. A window that does not exist yet is an
// empty page (or a pane stand-in); plug a window in here when it arrives.
#include "shell/qt/MainFrameViews.h"

#include "platform/messages/qt/WidgetWindow.h"
#include "shell/qt/DockingWnd.h"
#include "shell/qt/FrameStandIns.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MonitorView.h"
#include "shell/qt/ProfileView.h"
#include "shell/qt/QueueView.h"
#include "shell/qt/ReportView.h"
#include "shell/qt/SiteOption.h"

namespace kv {
namespace {

// An empty page: a window of the message layer that handles nothing.
class CEmptyView : public QWidget, public MessageTarget {
public:
    explicit CEmptyView(QWidget* parent) : QWidget(parent) { RegisterWidget(this, this); }
    LRESULT WndProc(UINT, WPARAM, LPARAM) override { return 0; }
};

FrameWindowFactory& Factory()
{
    static FrameWindowFactory factory;
    return factory;
}

// The Report view as the frame drives it.
class CFrameReportView : public CReportView, public IReportView {
public:
    explicit CFrameReportView(QWidget* parent) : CReportView(parent) {}
    void UpdateHeader() override { CReportView::UpdateHeader(); }
    void LoadErrors() override { CReportView::LoadErrors(); }
    void ClearForRun() override { ClearErrors(); }
    void EnableMoveButtons(bool enable) override { CReportView::EnableMoveButtons(enable); }
};

} // namespace

void SetFrameWindowFactory(FrameWindowFactory factory)
{
    Factory() = std::move(factory);
}

QWidget* CreateFrameView(int tab, CMainFrame& frame, QWidget* parent)
{
    if (Factory().view)
        return Factory().view(tab, parent);
    // 0 CThumbView, 1 CSearchView, 2 CReportView, 3 CSiteOption,
    // 4 CMonitorView, 5 CQueueView.
    QWidget* view = nullptr;
    switch (tab) {
    case CMainFrame::TAB_REPORT: view = new CFrameReportView(parent); break;
    case CMainFrame::TAB_OPTION: view = new CSiteOption(parent); break;
    case CMainFrame::TAB_MONITOR: {
        auto* monitor = new CMonitorView(parent);
        monitor->SetFrameWindow(frame.FrameHandle());
        view = monitor;
        break;
    }
    case CMainFrame::TAB_QUEUE: {
        // The link base posts its queue notices to this view.
        auto* queue = new CQueueView(parent);
        queue->AttachToLinkBase();
        view = queue;
        break;
    }
    default: view = new CEmptyView(parent); break;
    }
    return view;
}

QWidget* CreateProfileEditor(CMainFrame& /*frame*/, QWidget* parent)
{
    auto* editor = new CProfileView(parent);
    editor->OnInitialUpdate();
    return editor;
}

IProjectPane* CreateProjectPane(CMainFrame& frame, QWidget* parent)
{
    if (Factory().projectPane)
        return Factory().projectPane(parent);
    return new CDockingWnd(&frame, parent);
}

IPreviewPane* CreatePreviewPane(CMainFrame& /*frame*/, QWidget* parent)
{
    if (Factory().previewPane)
        return Factory().previewPane(parent);
    // CPreviewBar.
    return new CPreviewPaneStandIn(parent);
}

} // namespace kv
