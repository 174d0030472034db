#pragma once
// The windows the main frame hosts (MainFrameViews.cpp says which).
#include <QWidget>

#include "shell/qt/FramePanes.h"

class CMainFrame;

namespace kv {

// The view of tab 0 to 5, a window of the message layer, child of `parent`.
QWidget* CreateFrameView(int tab, CMainFrame& frame, QWidget* parent);
// The profile editor (the client while the Profiles tab shows).
QWidget* CreateProfileEditor(CMainFrame& frame, QWidget* parent);
IProjectPane* CreateProjectPane(CMainFrame& frame, QWidget* parent);
IPreviewPane* CreatePreviewPane(CMainFrame& frame, QWidget* parent);

} // namespace kv
