#pragma once
// Start-up of the browser engine (Qt WebEngine) and the profile of hidden
// pages.
//
// PrepareBrowserEngine runs before the QApplication is made: Chromium reads
// its switches once. Running as root, Chromium's sandbox cannot start and
// the GPU process is turned off; background networking (update checks, safe
// browsing lists) is always off; the renderers of hidden pages keep the
// program's own priority (Chromium would lower that of a renderer whose pages
// are all hidden, and a busy machine then starves the run); and the number of
// renderer processes is capped. A renderer runs the scripts of its pages one
// after another, so each hidden page in flight has a renderer of its own: the
// hidden pages of a process are at most kMaxRendererProcesses, in flight or
// kept for the next script page (HiddenPagePool.h), and so are its renderers.
// A renderer is some 80 MB resident, much of it shared with the others. While
// a page runs, its renderer is ended as soon as it passes 768 MB
// (RendererWatch.h: read every 50 ms, it is ended within about 100 MB past
// the bound), and one that grew past 768 MB is let go after its page
// (AnalystWinHost.h). The renderers at work together are bounded as well,
// by a quarter of the machine's memory and never under 1.5 GB, two
// renderers at their own bound (RendererWatch.h: the renderer that grew the
// sum past it is ended, within what they grow between two samples). The
// worst case of a process is thus the lower of its 8 renderers at about
// 870 MB each, some 7 GB, and that bound (2 GB on a machine of 8 GB), with
// the browser's own processes and the renderers of pages not at work beside
// it. Short script pages keep to two renderers; only pages whose
// scripts run long spread over more (HiddenPagePool.h).
#include <QtGlobal>

#include <functional>

class QWebEngineProfile;

namespace kv {

inline constexpr int kMaxRendererProcesses = 8;

void PrepareBrowserEngine(int rendererLimit = kMaxRendererProcesses);

// The off-the-record profile of hidden pages (GUI thread): it keeps nothing
// on disk, holds no cookie of the program, refuses every download, and its
// request interceptor refuses every request but the document written into a
// page: a hidden page reaches no network and no file.
QWebEngineProfile* HiddenBrowserProfile();

// Starts the browser engine ahead of the first hidden page (GUI thread), in
// steps on later turns of the event loop: the profile of hidden pages, then
// one blank page, whose renderer process is up when `ready` runs. Call it at
// idle, where no click waits for it; a second call only adds its `ready`.
void StartBrowserEngine(std::function<void()> ready = {});
// True once StartBrowserEngine has finished (or a hidden page was made).
bool BrowserEngineStarted();

// Runs the GUI thread's event loop for ms milliseconds (hidden pages and the
// window messages are served meanwhile).
void RunEventLoopFor(unsigned ms);

} // namespace kv
