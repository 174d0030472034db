#pragma once
// A scripted HTTP client for the worker and control-thread tests: every URL
// has a list of answers, one per fetch (the last one repeats), and every call
// is logged. Pictures are written to the save root as a real client would.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/ImageTypes.h"
#include "engine/DownloadClient.h"

namespace kvtest {

struct FakeAnswer {
    int32_t connect = 0;       // ConnectLink's code
    bool connectFailed = false;  // the fetch found no connection to the site
    int32_t result = 0;        // DownloadToFile / ResumeDownload
    int32_t status = 200;
    int32_t lastError = 0;
    int32_t contentLength = 0;
    std::string location;
    int type = IMGTYPE_OTHER;  // IMGTYPE_OTHER: a page
    bool accepts = true;
    std::string uniqueString = "ABCDEFGHIJKLMNOPQRSTUV";
    std::string savedFile;     // a picture's name below the save root (written)
    std::string data;          // a page's text
    bool stopDuring = false;   // the fetch lasts until the client is stopped
    bool throws = false;       // the fetch throws
};

struct FakeWeb {
    std::mutex lock;
    std::map<std::string, std::vector<FakeAnswer>> answers;
    std::map<std::string, size_t> fetches;
    std::vector<std::string> log;  // "connect URL", "get URL", "resume FILE"
    std::string saveRoot;
    std::function<void()> onStopDuring;  // called when such a fetch begins

    void Set(const std::string& url, std::vector<FakeAnswer> list)
    {
        std::lock_guard l(lock);
        answers[url] = std::move(list);
    }
    size_t Count(const std::string& entry)
    {
        std::lock_guard l(lock);
        size_t n = 0;
        for (const auto& e : log)
            n += e == entry;
        return n;
    }
};

class FakeDownloadClient : public IDownloadClient {
public:
    explicit FakeDownloadClient(std::shared_ptr<FakeWeb> web) : m_web(std::move(web)) {}

    void SetUp(const CAppOptions&) override {}
    void SetTask(const RunningTask&) override {}
    void ShowStatus(const std::string&) override {}
    int32_t OpenSession() override { return 0; }
    int32_t ConnectLink(const LinkItem& link) override;
    int32_t DownloadToFile(const std::string& postData, const std::string& taskFolder) override;
    int32_t ResumeDownload(const std::string& savedFile, const std::string& postData) override;
    void Stop() override { m_stopped = true; }

    int32_t LastError() const override { return m_answer.lastError; }
    bool ConnectFailed() const override { return m_answer.connectFailed; }
    int32_t HttpStatus() const override { return m_answer.status; }
    std::string Location() const override { return m_answer.location; }
    int32_t ContentLength() const override { return m_answer.contentLength; }
    kv::SystemTime LastModified() const override { return {}; }
    bool Accepts() const override { return m_answer.accepts; }
    bool IsPictureType() const override { return m_answer.type != IMGTYPE_OTHER; }
    const CImageInfo& ImageInfo() const override { return m_info; }
    std::string SavedFile() const override { return m_answer.savedFile; }
    std::string SaveRoot() const override { return m_web->saveRoot; }
    const char* Data() const override { return m_answer.data.c_str(); }

    std::atomic<bool> m_stopped{false};

private:
    FakeAnswer Next(const std::string& url);

    std::shared_ptr<FakeWeb> m_web;
    std::string m_url;
    FakeAnswer m_answer;
    CImageInfo m_info;
};

} // namespace kvtest
