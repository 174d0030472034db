#pragma once
// What one download run gives its control thread and workers besides the
// process globals (theLinkBase, theRunningTaskList, theOptions): how to make a
// worker's HTTP client and page analysis, where saved pictures are announced,
// and the project's hand-back of a file-name sequence number.
//
// The run owns it through a shared_ptr that every worker also holds, so a
// worker that outlives its control thread never reaches freed objects.
#include <functional>
#include <memory>
#include <string>

#include "platform/progress/ProgressBarFeed.h"

class IDownloadClient;
class IPageAnalyser;
class IScriptPageRunner;
class PictureAnnouncer;

struct RunServices {
    // A new client for a worker; null when none can be made.
    std::function<std::unique_ptr<IDownloadClient>()> makeClient;
    // The page analysis of a worker (index 0..49), using that worker's client
    // for external scripts. Null: pages are read but not analysed.
    std::function<std::unique_ptr<IPageAnalyser>(IDownloadClient& client, int worker)> makeAnalyser;
    // The hidden browser of a worker (index 0..49): its analysis window, made
    // on the user-interface thread. Null, or null for that worker: pages of
    // tasks that allow scripts are analysed by the HTML parser alone.
    std::function<IScriptPageRunner*(int worker)> scriptRunner;
    // Where saved pictures go; null: they are saved and counted only.
    std::shared_ptr<PictureAnnouncer> announcer;
    // Gives back the file-name template's sequence number of a paused picture.
    std::function<void()> undoSequenceNumber;
    // Shows a message to the user (routed to the user-interface thread).
    std::function<void(const std::string& text)> showMessage;
    // Told on the worker's thread after each saved picture is counted (the
    // run's limit checks); null: nothing.
    std::function<void()> pictureCounted;
    // Told on the worker's thread when a picture could not be written (its
    // file or its record): true when that was for want of space, the run
    // then pausing, and the link is kept for the next run; null or false:
    // the link is recorded as failed.
    std::function<bool()> pictureNotWritten;
    // The progress bar of a worker (index 0..49) in the monitor, fed with
    // copies of the worker's status line; null or null for that worker: none.
    std::function<std::shared_ptr<kv::IProgressBarFeed>(int worker)> progressFeed;
};

// The services of a real run: each worker gets a CXInternet saving into the
// open project and the real page analysis; a paused picture gives its
// sequence number back to theProject. announcer may be null.
std::shared_ptr<RunServices> MakeProjectRunServices(std::shared_ptr<PictureAnnouncer> announcer);
