#pragma once
// Pieces the run tests share: a reset of the link base and run counters
// around each test, a window that collects what a run posts, and a reader of
// the error database.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/AppOptions.h"
#include "engine/LinkBase.h"
#include "engine/PictureAnnouncer.h"
#include "engine/RunCounters.h"
#include "platform/messages/MessageTarget.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "tests/support/ErrorRows.h"

namespace kvtest {

using ::ResetRunCounters;

// Empties theLinkBase and the counters, and restores the options a test changes.
class RunGlobals {
public:
    RunGlobals() : m_options(theOptions)
    {
        theLinkBase.SetStopped(false);
        theLinkBase.Clear();
        ResetRunCounters();
    }
    ~RunGlobals()
    {
        theLinkBase.CloseErrorLog();
        theLinkBase.SetStopped(false);
        theLinkBase.Clear();
        theOptions = m_options;
    }
    RunGlobals(const RunGlobals&) = delete;
    RunGlobals& operator=(const RunGlobals&) = delete;

private:
    CAppOptions m_options;
};

// A window of the test's thread: counts WM_RUN_FINISHED and takes every
// announced picture from the announcer (no database: handed over as they are).
class RunWindow : public kv::MessageTarget {
public:
    RunWindow() : hwnd(kv::CreateWindowHandle(this)), announcer(std::make_shared<PictureAnnouncer>(hwnd)) {}
    ~RunWindow() override { kv::DestroyWindowHandle(hwnd); }
    RunWindow(const RunWindow&) = delete;
    RunWindow& operator=(const RunWindow&) = delete;

    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM, kv::LPARAM) override
    {
        if (message == kv::WM_RUN_FINISHED) {
            ++finished;
            if (onFinished)
                onFinished();
        }
        if (message == kv::WM_PICTURE_DOWNLOADED) {
            for (auto& p : announcer->TakeAll())
                pictures.push_back(std::move(p));
        }
        return 0;
    }

    const kv::HWND hwnd;
    std::shared_ptr<PictureAnnouncer> announcer;
    int finished = 0;
    // Told of each end notice, as a run's owner hands it to its controller.
    std::function<void()> onFinished;
    std::vector<std::unique_ptr<AnnouncedPicture>> pictures;
};

} // namespace kvtest
