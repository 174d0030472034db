#pragma once
// A small site of slow pages for whole download runs: /index.html links
// `pages` pages (/page0.html ...), each served after a pause and showing one
// picture of its own (/picN.jpg, a JPEG 40+N by 30 pixels). With a missing
// picture the index also shows /missing.jpg, which answers 404. Every
// request is counted by its path.
#include <map>
#include <mutex>
#include <string>

#include "tests/support/TestServer.h"

namespace kvtest {

class GallerySite {
public:
    // Serves at once, on 127.0.0.1.
    GallerySite(int pages, bool missingPicture, int pageDelayMs = 150);

    std::string BaseUrl() const { return m_http.BaseUrl(); }
    std::string IndexUrl() const { return BaseUrl() + "/index.html"; }
    std::map<std::string, int> Requests();

private:
    TestServer m_http;
    std::mutex m_lock;
    std::map<std::string, int> m_requests;
};

} // namespace kvtest
