#include "engine/XInternetScriptDownloader.h"

#include "engine/XInternet.h"

int CXInternetScriptDownloader::Connect(std::string& url, std::string_view referrer)
{
    return m_internet.Connect(url, std::string(referrer));
}

long CXInternetScriptDownloader::DownloadToMemory(char* buffer, size_t size)
{
    // The client fills a buffer of its own receive size, no less.
    if (size < CXInternet::kBufferSize)
        return -1;
    return m_internet.DownloadToMemory(buffer, nullptr, 0);
}
