#pragma once
// The part of a worker's HTTP client that the HTML parser uses to fetch a
// page's external scripts: connect to a URL with the page as referrer, then
// read the response into a buffer.
#include <cstddef>
#include <string>
#include <string_view>

class IScriptDownloader {
public:
    virtual ~IScriptDownloader() = default;
    // 0 when connected, else a client error code. The client may replace
    // url with its normalised form.
    virtual int Connect(std::string& url, std::string_view referrer) = 0;
    // Reads the response (GET, no post data) into buffer, at most size - 1
    // bytes; returns the number of bytes placed there, or -1.
    virtual long DownloadToMemory(char* buffer, size_t size) = 0;
};
