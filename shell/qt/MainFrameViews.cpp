// Which windows the main frame hosts: the six views of its tab window, the
// profile editor and the two panes. A window that does not exist yet is an
// empty page (or a pane stand-in); plug a window in here when it arrives.
#include "shell/qt/MainFrameViews.h"

#include "platform/messages/qt/WidgetWindow.h"
#include "shell/qt/FrameStandIns.h"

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

} // namespace

void SetFrameWindowFactory(FrameWindowFactory factory)
{
    Factory() = std::move(factory);
}

QWidget* CreateFrameView(int tab, CMainFrame& /*frame*/, QWidget* parent)
{
    if (Factory().view)
        return Factory().view(tab, parent);
    // 0 CThumbView, 1 CSearchView, 2 CReportView, 3 CSiteOption,
    // 4 CMonitorView, 5 CQueueView.
    QWidget* view = nullptr;
    switch (tab) {
    default: view = new CEmptyView(parent); break;
    }
    return view;
}

QWidget* CreateProfileEditor(CMainFrame& /*frame*/, QWidget* parent)
{
    // CProfileView.
    return new CEmptyView(parent);
}

IProjectPane* CreateProjectPane(CMainFrame& /*frame*/, QWidget* parent)
{
    if (Factory().projectPane)
        return Factory().projectPane(parent);
    // CDockingWnd.
    return new CProjectPaneStandIn(parent);
}

IPreviewPane* CreatePreviewPane(CMainFrame& /*frame*/, QWidget* parent)
{
    if (Factory().previewPane)
        return Factory().previewPane(parent);
    // CPreviewBar.
    return new CPreviewPaneStandIn(parent);
}

} // namespace kv
