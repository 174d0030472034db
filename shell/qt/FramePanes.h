#pragma once
// What the main frame asks of the windows it hosts. The project pane and the
// views implement these; IPreviewPane (the preview pane) and IPictureView
// (the picture views) are declared in browser/ beside what implements them.
// MainFrameViews.cpp is the one place that says which window is built.
//
// Views are plain QWidgets registered with the message layer. The frame finds
// what a view can do by dynamic_cast: a kv::CommandTarget takes the commands
// routed to the active view, an IPictureView is a picture view (tabs 0 and 1),
// an IReportView the Report view (tab 2), an IQueueView (engine) the Queue
// view (tab 5). A view object carried in a message parameter (WM_SHOW_*,
// WM_PICTURE_SELECTED) is the view's QWidget pointer.
#include <cstdint>
#include <string>

#include <QWidget>

#include "browser/qt/PictureSource.h"
#include "browser/qt/PreviewPane.h"
#include "platform/messages/MessageTypes.h"

namespace kv {

class IProjectPane {
public:
    virtual ~IProjectPane() = default;
    virtual QWidget* Widget() = 0;

    // --- what the update rules read ---
    // The open project's file path; empty without a project.
    virtual std::string ProjectPath() const = 0;
    // "Kestrovane-" followed by the project path.
    virtual std::string Caption() const = 0;
    virtual bool TasksTabShown() const = 0;
    virtual bool ProfilesTabShown() const = 0;
    virtual bool TaskSelected() const = 0;
    virtual bool ProfileSelected() const = 0;

    // --- the commands the frame forwards (results as the pane documents) ---
    virtual int NewProject() = 0;
    // Without a path the user picks the file.
    virtual int OpenProject(const std::string& path) = 0;
    virtual int SaveProject() = 0;
    virtual int CloseProject() = 0;
    virtual int NewTask() = 0;
    virtual int RemoveTask() = 0;
    virtual int RenameTask() = 0;
    virtual void EnableAllTasks(bool enable) = 0;
    virtual int NewProfile() = 0;
    virtual int RemoveProfile() = 0;
    virtual int RenameProfile() = 0;
    virtual void SortTasks(int kind, int order) = 0;
    virtual void SetTaskName(int32_t taskId, const std::string& text) = 0;
    // Starts a run: 1 when it runs.
    virtual int StartProject() = 0;
    virtual void PauseProject() = 0;
    virtual void AbortProject() = 0;
    virtual void OnRunFinished() = 0;
    // Fills the Profiles tree and hands its first profile to the profile
    // editor; the frame calls it once it has made the editor.
    virtual void FillProfilesTree() = 0;
};


class IReportView {
public:
    virtual ~IReportView() = default;
    virtual void UpdateHeader() = 0;
    virtual void LoadErrors() = 0;
    // Empties the list for a new run.
    virtual void ClearForRun() = 0;
    // "Move All to Queue" (1197) and "Move Selected to Queue" (1198).
    virtual void EnableMoveButtons(bool enable) = 0;
};

} // namespace kv
