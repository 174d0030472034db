/*
 * Builds a Pictures view over a fresh picture database in a temporary folder, with a recording
 * main window, for the view's tests. SetUp installs in-memory settings, resets the program's
 * shared flags and options, creates the database and gives the recorder a window handle.
 * AddPictures fills the database, optionally with real JPEG files. MakeView then builds the view,
 * shows it and waits for its posted sort to run, since the first page appears only after that.
 * Send goes through the message layer to the view's handle, and WaitUntil and Serve pump both Qt
 * events and thread messages so that posted work runs. TearDown drops the view before destroying
 * the main window handle.
 */
#pragma once
// A Pictures view over a picture database of its own in a temporary folder,
// with a recording main window, for the view's tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browser/qt/ThumbView.h"
#include "browser/qt/XListCtrl.h"
#include "core/AppOptions.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/image/ImageKit.h"
#include "platform/image/ImageFormat.h"
#include "platform/messages/Pumps.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace kvtest {

// A window that records what reaches it.
struct MainRecorder : kv::MessageTarget {
    // One message as it arrived, in the order received.
    struct Sent {
        kv::UINT message;
        kv::WPARAM wParam;
        kv::LPARAM lParam;
    };
    std::vector<Sent> log;
    kv::LRESULT WndProc(kv::UINT message, kv::WPARAM wParam, kv::LPARAM lParam) override
    {
        log.push_back({message, wParam, lParam});
        return 0;
    }
    // Counts the messages of one kind in the log.
    int Count(kv::UINT message) const
    {
        int n = 0;
        for (const Sent& s : log)
            n += s.message == message;
        return n;
    }
    // Searches from the newest entry, so the most recent message of that kind is found. Returns
    // nullptr when none arrived.
    const Sent* Last(kv::UINT message) const
    {
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->message == message)
                return &*it;
        return nullptr;
    }
};

// Serves Qt events and the message layer until `done` or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    // The deadline is fixed once, at the start.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        kv::PumpThreadMessage();
        // The condition is checked after each pump and before the deadline. A condition met by the
        // first pump returns at once, and one met at the deadline still counts.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        // A short sleep between passes keeps the loop from spinning on the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

inline void Serve(int ms = 20)
{
    // The condition is never met, so this pumps for the whole time and then returns.
    WaitUntil([] { return false; }, ms);
}

class ThumbViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fresh in-memory settings for each test, so values a view writes on close do not carry
        // into the next test.
        kv::SetProcessSettings(kv::MakeMemorySettingsStore());
        theOptions = CAppOptions{};
        theProjectReadOnly = false;
        thePictureListsChanged = false;
        // Create returns 1 when the database is made.
        ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
        mainHwnd = kv::CreateWindowHandle(&main);
    }
    void TearDown() override
    {
        // The view goes first, while the main window handle it was given still exists.
        view.reset();
        kv::DestroyWindowHandle(mainHwnd);
        theProjectReadOnly = false;
    }

    // Adds `n` pictures of `task`; with `files`, each gets a real JPEG of its
    // own size (width 40 + its number), so a thumbnail tells whose it is.
    std::vector<int32_t> AddPictures(int n, int32_t task = 1, bool files = false)
    {
        std::vector<int32_t> ids;
        const std::string folder = (dir.path() / "pics").string() + "/";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < n; ++i) {
            // The counter runs across calls, so each picture's file name, size, width and unique
            // string stay distinct within one test. A second call continues the numbering.
            const int number = next_++;
            NewPicture p;
            p.taskId = task;
            p.localName = "p" + std::to_string(number) + ".jpg";
            p.localFolder = folder;
            p.sourceName = "source" + std::to_string(number) + ".jpg";
            p.referrer = "http://example.com/page" + std::to_string(number);
            p.mediaType = 5;
            // The stored size is 1000 times the number plus one, for example 3000 for picture 2.
            // It is not the JPEG's actual size.
            p.fileSize = 1000 * (number + 1);
            p.width = 40 + number;
            p.height = 30;
            char unique[24];
            // "UQ", the number in 18 digits and "xx" make 22 characters plus the terminator.
            std::snprintf(unique, sizeof unique, "UQ%018dxx", number);
            p.SetUniqueString(unique);
            if (files) {
                kv::ImageKit img;
                img.Create(40 + number, 30, 24);
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40 + number; ++x)
                        img.SetPixelColor(x, y, kv::Rgb{uint8_t(number * 37), uint8_t(x * 3), uint8_t(200 - y)});
                EXPECT_TRUE(img.Save(folder + p.localName.str(), kv::ImageFormatJpg));
            }
            // A picture that fails to store is missing from the returned ids, so later indices
            // would shift.
            auto stored = db.AddPicture(p, nullptr);
            EXPECT_TRUE(stored.has_value());
            if (stored)
                ids.push_back(stored->pictureId);
        }
        return ids;
    }

    // Makes the view, sets it up and lets the posted sort show the first page.
    void MakeView(int width = 900, int height = 600)
    {
        view = std::make_unique<kv::CThumbView>();
        view->SetDatabase(&db);
        view->SetMainWindow(mainHwnd);
        view->resize(width, height);
        view->OnInitialUpdate();
        view->show();
        // SortKind stays negative until the posted sort has run. The wait fails the test after
        // five seconds.
        ASSERT_TRUE(WaitUntil([&] { return view->SortKind() >= 0; }));
    }

    kv::HWND ViewHwnd() const { return kv::WidgetHandle(view.get()); }
    kv::LRESULT Send(kv::UINT message, kv::WPARAM wParam = 0, kv::LPARAM lParam = 0)
    {
        // SendMessage returns the view's result, so a test can check what a message handler
        // answered.
        return kv::SendMessage(ViewHwnd(), message, wParam, lParam);
    }
    int32_t RowId(int row) const
    {
        const PictureRecord* r = view->List()->GetRecord(row);
        // -1 is returned when the row has no record.
        return r ? r->pictureId : -1;
    }
    int Selected() const { return view->List()->GetSelectedRow(); }
    // Children are found by object name, which is their control id written as a decimal number.
    template <typename T> T* Child(int id) const { return view->findChild<T*>(QString::number(id)); }
    QString Text(int id) const { return Child<QLineEdit>(id)->text(); }
    void Click(int buttonId) { QTest::mouseClick(Child<QToolButton>(buttonId), Qt::LeftButton); }

    // This is the first member, so the Qt test application exists before the folder, database and
    // view are made. The comma expression only produces the bool.
    bool app_ = (TestApp(), true);
    // Declared before the database, so the folder is removed only after the database is gone.
    TempDir dir{"kv-thumbview"};
    CPictureDatabase db;
    MainRecorder main;
    kv::HWND mainHwnd = nullptr;
    std::unique_ptr<kv::CThumbView> view;
    // It holds scripted answers and records the questions and messages the view produces.
    ScriptedUi ui;
    // This is the next picture number AddPictures hands out.
    int next_ = 0;
};

} // namespace kvtest
