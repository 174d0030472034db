#pragma once
// What a download worker needs of its HTTP client: set-up from the program
// options, the task of each link, connect, fetch into a file or resume one,
// and what the last transfer left behind (status, header values, the file
// information, the saved path and the data of a page).
//
// The worker's client is CXInternet; the run reaches it through this
// interface, so that the worker's own logic (retries, resumes, redirects,
// failure records) can also be driven by a scripted client.
#include <cstdint>
#include <memory>
#include <string>

#include "core/ImageInfo.h"
#include "core/LinkItem.h"
#include "engine/DownloadResults.h"
#include "platform/inet/Inet.h"
#include "platform/progress/ProgressBarFeed.h"

class CAppOptions;
struct RunningTask;

class IDownloadClient {
public:
    virtual ~IDownloadClient() = default;

    // Proxy, agent, time-out and request attempts from the options.
    virtual void SetUp(const CAppOptions& options) = 0;
    // The task's site account and picture-filter profile, for each link.
    virtual void SetTask(const RunningTask& task) = 0;
    // A progress text for the worker's status line.
    virtual void ShowStatus(const std::string& text) = 0;
    // The bar that shows the status line in the monitor (copies are handed
    // to it; nothing waits for the user interface). Default: none.
    virtual void SetProgressFeed(std::shared_ptr<kv::IProgressBarFeed> /*feed*/) {}

    virtual int32_t OpenSession() = 0;
    // 0, or a client code.
    virtual int32_t ConnectLink(const LinkItem& link) = 0;
    // Bytes received, or one of the results in DownloadResults.h.
    virtual int32_t DownloadToFile(const std::string& postData, const std::string& taskFolder) = 0;
    virtual int32_t ResumeDownload(const std::string& savedFile, const std::string& postData) = 0;

    // The link in hand has ended, its picture saved and recorded or not:
    // another link to the same picture may then save it. Default: nothing.
    virtual void EndPicture(bool /*saved*/) {}
    // Another link's copy of the picture in hand was recorded: this link is
    // a duplicate and ends. Default: never.
    virtual bool RecordedElsewhere() const { return false; }
    // The last saved picture's file was made by this link's transfers (not
    // found on disk). Default: yes.
    virtual bool MadeSavedFile() const { return true; }
    // What the last ResumeDownload did with the kept part. Default: appended.
    virtual Continuation LastContinuation() const { return Continuation::Appended; }

    // Any thread: ends the current transfer and every later step.
    virtual void Stop() = 0;

    virtual int32_t LastError() const = 0;
    // The last fetch failed because no connection to the site could be made
    // (refused, host not found, connect time-out): the site may be back at
    // the next try. The connection is made by the fetch, not by ConnectLink.
    virtual bool ConnectFailed() const = 0;
    // Status of the last response; 0 when none came.
    virtual int32_t HttpStatus() const = 0;
    virtual std::string Location() const = 0;
    virtual int32_t ContentLength() const = 0;
    virtual kv::SystemTime LastModified() const = 0;
    // The profile's verdict and the picture-type test on the last transfer.
    virtual bool Accepts() const = 0;
    virtual bool IsPictureType() const = 0;
    virtual const CImageInfo& ImageInfo() const = 0;
    // The last picture's path below the save root, and the save root.
    virtual std::string SavedFile() const = 0;
    virtual std::string SaveRoot() const = 0;
    // The data of the last transfer that was not written to a file.
    virtual const char* Data() const = 0;
};
