/*
 * Each IDownloadClient call goes to the owned CXInternet or to its ProgressSink; the CXInternet
 * holds the connection, the transfer state and the picture filter. The getters report on the last
 * answer it handled: status, redirect location, announced length, modification time and the image
 * it measured. A fetch fails with NETERR_CONNECT after a stop or while no connection is held.
 * EndPicture ends a picture's claim and clears its recorded-elsewhere mark before the next
 * picture.
 */
#pragma once
// The worker's HTTP client as the download worker reaches it: a CXInternet
// with its progress line. Pictures go into the open project unless another
// is given.
#include <memory>

#include "engine/DownloadClient.h"
#include "engine/ProgressSink.h"
#include "engine/XInternet.h"

class IDownloadProject;

class XInternetClient final : public IDownloadClient {
public:
    explicit XInternetClient(IDownloadProject* project = nullptr);

    CXInternet& Internet() { return m_internet; }
    ProgressSink& Progress() { return m_progress; }

    void SetUp(const CAppOptions& options) override;
    void SetTask(const RunningTask& task) override;
    void ShowStatus(const std::string& text) override { m_progress.Set(text, 0); }
    void SetProgressFeed(std::shared_ptr<kv::IProgressBarFeed> feed) override { m_progress.SetFeed(std::move(feed)); }

    int32_t OpenSession() override { return m_internet.OpenSession(); }
    int32_t ConnectLink(const LinkItem& link) override { return m_internet.ConnectLink(link); }
    int32_t DownloadToFile(const std::string& postData, const std::string& taskFolder) override;
    int32_t ResumeDownload(const std::string& savedFile, const std::string& postData) override;
    void EndPicture(bool saved) override { m_internet.EndPicture(saved); }
    bool RecordedElsewhere() const override { return m_internet.RecordedElsewhere(); }
    bool MadeSavedFile() const override { return m_internet.MadeSavedFile(); }
    // Tells how the last ResumeDownload ended: the part was kept, dropped, restarted whole or
    // appended to.
    Continuation LastContinuation() const override { return m_internet.LastContinuation(); }
    void Stop() override { m_internet.Stop(); }

    int32_t LastError() const override { return m_internet.LastError(); }
    bool ConnectFailed() const override { return m_internet.ConnectFailed(); }
    int32_t HttpStatus() const override { return m_internet.HttpStatus(); }
    std::string Location() const override { return m_internet.URLInfo().m_strLocation; }
    int32_t ContentLength() const override { return m_internet.URLInfo().m_nContentLength; }
    kv::SystemTime LastModified() const override { return m_internet.URLInfo().m_lastModified; }
    bool Accepts() const override;
    bool IsPictureType() const override;
    const CImageInfo& ImageInfo() const override { return m_internet.ImageInfo(); }
    std::string SavedFile() const override { return m_internet.SavedFile(); }
    std::string SaveRoot() const override { return m_internet.SaveRoot(); }
    const char* Data() const override { return m_internet.Data(); }

private:
    // Declared before m_internet, so it is built first and destroyed last; m_internet is given a
    // pointer to it as its status bar.
    ProgressSink m_progress;
    // Mutable so that the const getters can reach the filter and the URL info through its
    // accessors.
    mutable CXInternet m_internet;
};
