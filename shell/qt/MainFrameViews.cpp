// Which windows the main frame hosts: the six views of its tab window, the
// profile editor and the two panes. A window that does not exist yet is an
// empty page (or a pane stand-in); plug a window in here when it arrives.
#include "shell/qt/MainFrameViews.h"

#include <QGuiApplication>

#include "browser/qt/KestProperty.h"
#include "browser/qt/PictureSource.h"
#include "browser/qt/PreviewBar.h"
#include "browser/qt/SearchView.h"
#include "browser/qt/ThumbView.h"
#include "browser/qt/XListCtrl.h"
#include "core/PictureList.h"
#include "engine/RunController.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "shell/qt/DockingWnd.h"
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

// A picture view (Pictures or Search) as the frame drives it: it tells the
// frame of the selected picture and opens the properties dialog for its list;
// the preview pane acts on its selected picture.
template <class View>
class CFramePictureView : public View, public IPictureView, public IPictureSource {
public:
    CFramePictureView(CMainFrame& frame, QWidget* parent) : View(parent)
    {
        this->SetMainWindow(frame.FrameHandle());
        this->List()->SetPropertiesHandler(
            [this](const PictureRecord& r) { return ShowPictureProperties(this, this->Database(), r); });
        // The list's popup is the frame's menu, so its items follow the
        // frame's and the active view's update handlers.
        this->List()->SetContextMenuProvider([&frame](int id) { return frame.ContextMenu(id); });
    }
    std::string CurrentPath() const override { return View::CurrentPath(); }
    int CurrentMediaType() const override { return View::CurrentMediaType(); }
    std::string StatusText() const override { return thePictureStatusText; }
    void SetListChanged() override { thePictureListsChanged = true; }

    int32_t CurrentPictureId() const override { return View::CurrentPictureId(); }
    bool IsSelectedPictureChecked() const override
    {
        CXListCtrl* list = this->List();
        const int row = list ? list->GetSelectedRow() : -1;
        const XListItemData* data = row >= 0 ? list->GetRowData(row) : nullptr;
        return data && data->enabled && list->GetCheck(row, 0) == 1;
    }
    int ToggleCheckSelected() override
    {
        const bool shift = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
        return this->List() ? this->List()->ToggleCheckSelected(shift) : 0;
    }
    int DeleteSelectedPicture() override { return View::DeleteSelectedPicture(); }
    int CopySelectedPicture() override { return View::CopySelectedPicture(); }
    int MoveSelectedPicture() override { return View::MoveSelectedPicture(); }
    int RateSelectedPicture(char rating) override { return View::RateSelectedPicture(rating); }
};

// The Pictures view takes the run's stored pictures from the run controller.
class CFramePicturesView : public CFramePictureView<CThumbView> {
public:
    CFramePicturesView(CMainFrame& frame, QWidget* parent) : CFramePictureView(frame, parent)
    {
        SetPictureSource([] { return theRunController.TakeStoredPictures(); });
        OnInitialUpdate();
    }
};

class CFrameSearchView : public CFramePictureView<CSearchView> {
public:
    CFrameSearchView(CMainFrame& frame, QWidget* parent) : CFramePictureView(frame, parent) { OnInitialUpdate(); }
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
    case CMainFrame::TAB_PICTURES: view = new CFramePicturesView(frame, parent); break;
    case CMainFrame::TAB_SEARCH: view = new CFrameSearchView(frame, parent); break;
    case CMainFrame::TAB_REPORT: view = new CFrameReportView(parent); break;
    case CMainFrame::TAB_OPTION: {
        // The form lists the project pane's profiles (made before the views)
        // and shows its first texts once it is up.
        auto* form = new CSiteOption(parent);
        if (auto* pane = dynamic_cast<CDockingWnd*>(frame.ProjectPane()))
            form->SetProfileList(&pane->Profiles());
        form->OnInitialUpdate();
        view = form;
        break;
    }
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

IPreviewPane* CreatePreviewPane(CMainFrame& frame, QWidget* parent)
{
    if (Factory().previewPane)
        return Factory().previewPane(parent);
    return new CPreviewBar(parent, frame.FrameHandle(), [&frame] { return frame.ContextMenu(357); });
}

} // namespace kv
