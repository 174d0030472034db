/*
 * Plays back scripted answers for each URL from a shared fake web, which counts fetches per URL
 * and logs each connect, get and resume. ConnectLink picks the answer that the later
 * DownloadToFile or ResumeDownload calls return.
 */
#include "tests/engine/FakeDownloadClient.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/file/CoreFile.h"
#include "tests/support/TempDir.h"

namespace kvtest {

FakeAnswer FakeDownloadClient::Next(const std::string& url)
{
    std::lock_guard l(m_web->lock);
    auto it = m_web->answers.find(url);
    if (it == m_web->answers.end() || it->second.empty()) {
        FakeAnswer missing;
        missing.status = 404;
        missing.lastError = 10007;
        missing.result = -1;
        return missing;
    }
    size_t& n = m_web->fetches[url];
    // The fetch count picks the answer and is capped at the last one, which then repeats: with two
    // answers and three fetches, index is min(3, 1) = 1.
    const FakeAnswer answer = it->second[std::min(n, it->second.size() - 1)];
    return answer;
}

int32_t FakeDownloadClient::ConnectLink(const LinkItem& link)
{
    m_url = link.url;
    {
        std::lock_guard l(m_web->lock);
        m_web->log.push_back("connect " + m_url);
    }
    // Next takes the lock itself, so it is called only after the scope above has released it.
    m_answer = Next(m_url);
    // A nonzero connect result ends the attempt here, so the fetch is counted now to move the next
    // try on to the next answer.
    if (m_answer.connect != 0) {
        std::lock_guard l(m_web->lock);
        ++m_web->fetches[m_url];
    }
    return m_answer.connect;
}

int32_t FakeDownloadClient::DownloadToFile(const std::string&, const std::string&)
{
    {
        std::lock_guard l(m_web->lock);
        m_web->log.push_back("get " + m_url);
        ++m_web->fetches[m_url];
    }
    if (m_answer.stopDuring) {
        if (m_web->onStopDuring)
            m_web->onStopDuring();
        // Waits until the stop flag is set, so a stop can land mid-download.
        while (!m_stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_answer.throws)
        throw std::runtime_error("client broke");
    m_info = CImageInfo();
    m_info.m_nType = static_cast<int16_t>(m_answer.type);
    m_info.m_strUniqueName = m_answer.uniqueString;
    m_info.m_strFileName = "source.jpg";
    if (IsPictureType() && !m_answer.savedFile.empty() && m_answer.result > 0)
        WriteFileBytes(m_web->saveRoot + m_answer.savedFile, std::string(static_cast<size_t>(m_answer.result), 'x'));
    return m_answer.result;
}

int32_t FakeDownloadClient::ResumeDownload(const std::string& savedFile, const std::string&)
{
    {
        std::lock_guard l(m_web->lock);
        m_web->log.push_back("resume " + savedFile);
        ++m_web->fetches[m_url];
    }
    return m_answer.result;
}

} // namespace kvtest
