#pragma once
// The program's main frame with its own panes and views, made and shown as
// the program shows it, for the tests that drive the whole window.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "shell/qt/DockingWnd.h"
#include "shell/qt/MainFrame.h"
#include "shell/qt/MainFrameViews.h"

namespace kvtest {

// Makes, loads and shows the frame and gives its project pane. It asserts:
// call it inside ASSERT_NO_FATAL_FAILURE.
inline void ShowRealFrame(std::unique_ptr<CMainFrame>& frame, kv::CDockingWnd*& pane)
{
    kv::SetFrameWindowFactory({});
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    frame->show();
    QApplication::processEvents();
    pane = dynamic_cast<kv::CDockingWnd*>(frame->ProjectPane());
    ASSERT_NE(pane, nullptr);
}

} // namespace kvtest
