#pragma once
// The windows the main frame hosts (MainFrameViews.cpp says which).
#include <functional>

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

// Tests put windows of their own in the frame; an empty function keeps the
// program's own.
struct FrameWindowFactory {
    std::function<QWidget*(int tab, QWidget* parent)> view;
    std::function<IProjectPane*(QWidget* parent)> projectPane;
    std::function<IPreviewPane*(QWidget* parent)> previewPane;
};
void SetFrameWindowFactory(FrameWindowFactory factory);

} // namespace kv
