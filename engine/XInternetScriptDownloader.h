#pragma once
// A worker's HTTP client as the HTML parser's fetcher of external scripts.
#include "engine/ScriptDownloader.h"

class CXInternet;

class CXInternetScriptDownloader final : public IScriptDownloader {
public:
    explicit CXInternetScriptDownloader(CXInternet& internet) : m_internet(internet) {}
    int Connect(std::string& url, std::string_view referrer) override;
    // buffer must hold CXInternet::kBufferSize bytes.
    long DownloadToMemory(char* buffer, size_t size) override;

private:
    CXInternet& m_internet;
};
