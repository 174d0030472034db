#pragma once
// What the frame hosts in place of a pane that does not exist yet: empty
// windows with sound defaults. The project stand-in still opens, saves and
// closes projects (no trees, no task commands), so the program can browse a
// project before the real pane arrives.
#include <string>

#include <QWidget>

#include "platform/messages/MessageTarget.h"
#include "shell/qt/FramePanes.h"

namespace kv {

class CProjectPaneStandIn : public QWidget, public IProjectPane, public MessageTarget {
    Q_OBJECT
public:
    LRESULT WndProc(UINT, WPARAM, LPARAM) override { return 0; }
    explicit CProjectPaneStandIn(QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    std::string ProjectPath() const override { return path_; }
    std::string Caption() const override { return "Kestrovane-" + path_; }
    bool TasksTabShown() const override { return true; }
    bool ProfilesTabShown() const override { return false; }
    bool TaskSelected() const override { return false; }
    bool ProfileSelected() const override { return false; }
    int NewProject() override { return 0; }
    int OpenProject(const std::string& path) override;
    int SaveProject() override;
    int CloseProject() override;
    int NewTask() override { return 0; }
    int RemoveTask() override { return 0; }
    int RenameTask() override { return 0; }
    void EnableAllTasks(bool) override {}
    int NewProfile() override { return 0; }
    int RemoveProfile() override { return 0; }
    int RenameProfile() override { return 0; }
    void SortTasks(int, int) override {}
    void SetTaskName(int32_t, const std::string&) override {}
    int StartProject() override { return 0; }
    void PauseProject() override {}
    void AbortProject() override {}
    void OnRunFinished() override {}

private:
    std::string path_;
};

class CPreviewPaneStandIn : public QWidget, public IPreviewPane, public MessageTarget {
    Q_OBJECT
public:
    LRESULT WndProc(UINT, WPARAM, LPARAM) override { return 0; }
    explicit CPreviewPaneStandIn(QWidget* parent = nullptr);
    QWidget* Widget() override { return this; }
    bool HasCurrentPicture() const override { return false; }
    bool PictureLoaded() const override { return false; }
    bool CurrentPictureChecked() const override { return false; }
    int32_t CurrentPictureId() const override { return -1; }
    void ShowPicture(const std::string&, int, LPARAM, QWidget*) override {}
    void SetWallpaper(int) override {}
    void CloseViewer() override {}
    HWND FullScreenWindow() const override { return nullptr; }
};

} // namespace kv
