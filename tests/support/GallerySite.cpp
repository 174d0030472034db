/*
 * Serves the gallery through one catch-all GET handler that counts each path under the lock, then
 * picks its answer by path prefix. Requests copies the counts under the same lock, since server
 * threads write them.
 */
#include "tests/support/GallerySite.h"

#include <chrono>
#include <thread>

#include "platform/image/ImageFormat.h"
#include "tests/support/TestPictures.h"

namespace kvtest {

GallerySite::GallerySite(int pages, bool missingPicture, int pageDelayMs)
{
    m_http.Server().Get(R"(/(.*))", [=, this](const httplib::Request& req, httplib::Response& res) {
        const std::string& path = req.path;
        {
            std::lock_guard guard(m_lock);
            ++m_requests[path];
        }
        if (path == "/index.html") {
            std::string body = missingPicture ? "<html><body><img src=\"missing.jpg\">" : "<html><body>";
            for (int i = 0; i < pages; ++i)
                body += "<a href=\"page" + std::to_string(i) + ".html\">p</a>";
            res.set_content(body + "</body></html>", "text/html");
        } else if (path.rfind("/page", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pageDelayMs));
            // For "/page3.html", the number is the text from index 5 up to the first dot, "3".
            const std::string n = path.substr(5, path.find('.') - 5);
            res.set_content("<html><body><img src=\"pic" + n + ".jpg\"></body></html>", "text/html");
        } else if (path.rfind("/pic", 0) == 0) {
            // stoi reads the leading digits of "12.jpg" as 12, which gives a 52 by 30 picture.
            const int n = std::stoi(path.substr(4));
            res.set_content(EncodePicture(MakeColorPicture(40 + n, 30), kv::ImageFormatJpg), "image/jpeg");
        } else {
            res.status = 404;
        }
    });
    m_http.Start();
}

std::map<std::string, int> GallerySite::Requests()
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

} // namespace kvtest
