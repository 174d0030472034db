/*
 * Each fake registers with the message layer when built, so posts and sends addressed to its
 * handle reach its WndProc. That WndProc appends the message and both parameters to `received` and
 * returns 0. The project pane also logs every interface call by name in `calls`. Its result fields
 * let a test make an open, a new task or a start fail, and its `status` holds the run state the
 * test reads back. The preview pane owns a FakeWindow as its full-screen window. TraceRecorder
 * gathers every trace record while it exists.
 */
#pragma once
// Windows the main frame hosts, as fakes that record what reaches them, and a
// CoreUi that records messages and answers questions.
#include <mutex>
#include <string>
#include <vector>

#include <QWidget>

#include "core/CoreUi.h"
#include "platform/messages/CommandTarget.h"
#include "platform/messages/MessageTrace.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "engine/RunStatus.h"
#include "shell/qt/FramePanes.h"

namespace kvtest {

struct Received {
    kv::UINT message;
    kv::WPARAM wParam;
    kv::LPARAM lParam;
    // The defaulted == compares all three fields, so whole received lists can be checked with
    // EXPECT_EQ.
    bool operator==(const Received&) const = default;
};

class FakeWindow : public kv::MessageTarget {
public:
    // The handle is made here with this object as its target and released in the destructor, so it
    // stays valid exactly as long as the object.
    FakeWindow() { hwnd = kv::CreateWindowHandle(this); }
    ~FakeWindow() override { kv::DestroyWindowHandle(hwnd); }
    kv::LRESULT WndProc(kv::UINT m, kv::WPARAM w, kv::LPARAM l) override
    {
        received.push_back({m, w, l});
        return 0;
    }
    kv::HWND hwnd;
    std::vector<Received> received;
};

class FakeProjectPane : public QWidget, public kv::IProjectPane, public kv::MessageTarget {
public:
    // Ties the widget to this object as its message target, so messages sent to the widget's
    // handle arrive in WndProc below.
    explicit FakeProjectPane(QWidget* parent) : QWidget(parent) { kv::RegisterWidget(this, this); }
    kv::LRESULT WndProc(kv::UINT m, kv::WPARAM w, kv::LPARAM l) override
    {
        received.push_back({m, w, l});
        return 0;
    }
    QWidget* Widget() override { return this; }
    std::string ProjectPath() const override { return path; }
    // With no project path the caption is just "Kestrovane-".
    std::string Caption() const override { return "Kestrovane-" + path; }
    // profilesTab picks which of the two tabs reports as shown, so exactly one of them is shown at
    // any time.
    bool TasksTabShown() const override { return !profilesTab; }
    bool ProfilesTabShown() const override { return profilesTab; }
    bool TaskSelected() const override { return taskSelected; }
    bool ProfileSelected() const override { return false; }
    // The comma operator logs the call first, then returns 1.
    int NewProject() override { return Log("NewProject"), 1; }
    int OpenProject(const std::string& p) override
    {
        Log("OpenProject(" + p + ")");
        // The path changes only on a successful open of a non-empty path. With openResult 0, a
        // failed open of "/p/c.kvp" leaves "/p/b.kvp" in place.
        if (openResult && !p.empty())
            path = p;
        return openResult;
    }
    int SaveProject() override { return Log("SaveProject"), 1; }
    int CloseProject() override { return Log("CloseProject"), 1; }
    int NewTask() override { return Log("NewTask"), newTaskResult; }
    int RemoveTask() override { return Log("RemoveTask"), 1; }
    int RenameTask() override { return Log("RenameTask"), 1; }
    void EnableAllTasks(bool on) override { Log(on ? "EnableAll" : "DisableAll"); }
    int NewProfile() override { return Log("NewProfile"), 1; }
    int RemoveProfile() override { return Log("RemoveProfile"), 1; }
    int RenameProfile() override { return Log("RenameProfile"), 1; }
    void SortTasks(int kind, int order) override
    {
        Log("SortTasks(" + std::to_string(kind) + "," + std::to_string(order) + ")");
    }
    void SetTaskName(int32_t, const std::string&) override {}
    // The run controller's status as the real pane's start and the run's
    // end leave it: a started run is active until its end is told.
    int StartProject() override
    {
        Log("StartProject");
        // A startResult of 0 makes the start fail and leaves the run inactive.
        status.active = startResult != 0;
        return startResult;
    }
    void PauseProject() override { Log("PauseProject"); }
    void AbortProject() override { Log("AbortProject"); }
    void OnRunFinished() override
    {
        Log("OnRunFinished");
        // Only `active` is cleared; `state` and `starting` keep whatever the test set.
        status.active = false;
    }
    void FillProfilesTree() override { Log("FillProfilesTree"); }

    void Log(const std::string& call) { calls.push_back(call); }
    std::string path;
    bool profilesTab = false;
    bool taskSelected = false;
    // All three results default to 1, meaning success; a test sets one to 0 to take the failure
    // path.
    int openResult = 1;
    int newTaskResult = 1;
    int startResult = 1;
    RunStatus status;
    std::vector<std::string> calls;
    std::vector<Received> received;
};

class FakePreviewPane : public QWidget, public kv::IPreviewPane, public kv::MessageTarget {
public:
    explicit FakePreviewPane(QWidget* parent) : QWidget(parent) { kv::RegisterWidget(this, this); }
    kv::LRESULT WndProc(kv::UINT m, kv::WPARAM w, kv::LPARAM l) override
    {
        received.push_back({m, w, l});
        return 0;
    }
    QWidget* Widget() override { return this; }
    bool HasCurrentPicture() const override { return current; }
    bool PictureLoaded() const override { return current; }
    bool CurrentPictureChecked() const override { return false; }
    // Gives -1 when there is no current picture, otherwise pictureId (77 unless a test changes
    // it).
    int32_t CurrentPictureId() const override { return current ? pictureId : -1; }
    void ShowPicture(const std::string& path, int mediaType, kv::LPARAM picture, QWidget* view) override
    {
        // Joins path, media type, picture and view address with '|', e.g.
        // "/pics/a1.jpg|20001|1234|" followed by the view pointer as a number.
        shown.push_back(path + "|" + std::to_string(mediaType) + "|" + std::to_string(picture) + "|" +
                        std::to_string(reinterpret_cast<uintptr_t>(view)));
    }
    void SetWallpaper(int mode) override { wallpapers.push_back(mode); }
    void CloseViewer() override { ++viewerClosed; }
    // Messages to this handle land in fullScreen.received, which is how full-screen commands are
    // observed.
    kv::HWND FullScreenWindow() const override { return fullScreen.hwnd; }

    bool current = true;
    int32_t pictureId = 77;
    FakeWindow fullScreen;
    std::vector<std::string> shown;
    std::vector<int> wallpapers;
    int viewerClosed = 0;
    std::vector<Received> received;
};

// A picture view (and, on tab 2, the Report view) that records its messages.
class FakeView : public QWidget, public kv::MessageTarget, public kv::IPictureView, public kv::IReportView {
public:
    // The tab number fills the path "/pics/a<tab>.jpg" and the status text "picture of tab <tab>".
    FakeView(int tab, QWidget* parent) : QWidget(parent), tab(tab) { kv::RegisterWidget(this, this); }
    kv::LRESULT WndProc(kv::UINT m, kv::WPARAM w, kv::LPARAM l) override
    {
        received.push_back({m, w, l});
        return 0;
    }
    std::string CurrentPath() const override { return "/pics/a" + std::to_string(tab) + ".jpg"; }
    int CurrentMediaType() const override { return 20001; }
    std::string StatusText() const override { return "picture of tab " + std::to_string(tab); }
    void SetListChanged() override { calls.push_back("SetListChanged"); }
    void UpdateHeader() override { calls.push_back("UpdateHeader"); }
    void LoadErrors() override { calls.push_back("LoadErrors"); }
    void ClearForRun() override { calls.push_back("ClearForRun"); }
    void EnableMoveButtons(bool on) override { calls.push_back(on ? "EnableMove" : "DisableMove"); }

    int tab;
    std::vector<Received> received;
    std::vector<std::string> calls;
};

class RecordingUi : public CoreUi {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // The button set is ignored; every question is recorded and gets the same preset answer.
    int Ask(const std::string& text, AskButtons) override
    {
        questions.push_back(text);
        return answer;
    }
    bool AskPassword(const uint8_t*) override { return false; }
    std::unique_ptr<kv::IProgress> CreateProgress(const std::string&) override { return nullptr; }
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    int answer = 6;  // IDYES
};

// Every post and send while it lives.
class TraceRecorder {
public:
    TraceRecorder()
    {
        // The lambda captures this, so the destructor must remove it. The mutex keeps the trace
        // callback and Take from touching records_ at the same time.
        kv::SetMessageTrace([this](const kv::MessageTraceRecord& r) {
            std::lock_guard<std::mutex> guard(lock_);
            records_.push_back(r);
        });
    }
    // An empty function uninstalls the trace.
    ~TraceRecorder() { kv::SetMessageTrace({}); }
    std::vector<kv::MessageTraceRecord> Take()
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Hands back everything gathered and leaves the list empty, so each Take returns only the
        // records since the previous call.
        return std::exchange(records_, {});
    }

private:
    std::mutex lock_;
    std::vector<kv::MessageTraceRecord> records_;
};

} // namespace kvtest
