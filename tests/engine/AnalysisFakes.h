#pragma once
// Test doubles for the page analysis: a link sink that records, an HTTP
// client that serves scripts from a table, a hidden browser that answers
// with set links.
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "core/LinkItem.h"
#include "engine/LinkSink.h"
#include "engine/ScriptDownloader.h"
#include "engine/ScriptPageRunner.h"

struct RecordingSink : ILinkSink {
    std::vector<LinkItem> links;
    int AddLink(LinkItem& link) override
    {
        links.push_back(link);
        return 1;
    }
    std::vector<std::string> Urls() const
    {
        std::vector<std::string> urls;
        for (const auto& l : links)
            urls.push_back(l.url);
        return urls;
    }
};

struct FakeDownloader : IScriptDownloader {
    std::map<std::string, std::string> bodies;  // by URL; a missing URL fails to connect
    std::vector<std::string> connects;
    std::string current;
    int Connect(std::string& url, std::string_view) override
    {
        connects.push_back(url);
        if (!bodies.count(url))
            return 10005;
        current = url;
        return 0;
    }
    long DownloadToMemory(char* buffer, size_t size) override
    {
        const std::string& body = bodies[current];
        const size_t n = std::min(body.size(), size - 1);
        std::copy(body.begin(), body.begin() + static_cast<long>(n), buffer);
        return static_cast<long>(n);
    }
};

struct FakeRunner : IScriptPageRunner {
    bool loaded = true;
    ScriptPageFailure failure = ScriptPageFailure::None;  // when not loaded
    std::vector<CapturedLink> answer;
    std::vector<std::string> pages;  // script pages handed in
    std::vector<std::string> urls;
    ScriptPageResult Run(std::string_view scriptPage, std::string_view pageUrl, const std::atomic<int>&) override
    {
        pages.emplace_back(scriptPage);
        urls.emplace_back(pageUrl);
        ScriptPageResult result;
        result.loaded = loaded;
        if (loaded)
            result.links = answer;
        else
            result.failure = failure;
        return result;
    }
};
