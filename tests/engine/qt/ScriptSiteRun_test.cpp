// A whole run over a site whose pictures and pages appear only through
// scripts: the workers' analysis windows run every page in the hidden browser
// and the run finds them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "core/Project.h"
#include "engine/AnalystWin.h"
#include "engine/RunSession.h"
#include "engine/qt/AnalystWinHost.h"
#include "platform/image/ImageFormat.h"
#include "tests/engine/RunTestSupport.h"
#include "tests/engine/qt/BrowserTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"
#include "tests/support/TestServer.h"

namespace {

namespace fs = std::filesystem;

// Markup the HTML parser cannot read as a link: the tag and attribute names
// are put together by the script.
const char kIndex[] =
    "<html><body><script>"
    "var tag = 'im' + 'g', attr = 's' + 'rc';"
    "for (var i = 0; i < 3; i++) document.write('<' + tag + ' ' + attr + '=\"p' + i + '.png\">');"
    "var a = document.createElement('a'); a.setAttribute('hr' + 'ef', 'pa' + 'ge2.html'); document.body.appendChild(a);"
    "</script></body></html>";
const char kPage2[] =
    "<html><body><form name='f'><select name='s' onchange=\"location = 'q' + this.selectedIndex + '.png'\">"
    "<option>one</option><option>two</option></select></form>"
    "<script>window.open('p' + 'op.png');</script></body></html>";

TEST(ScriptSiteRun, EveryPictureMadeByScriptsIsFound)
{
    kvtest::BrowserTestApp();
    kvtest::RunGlobals globals;
    theOptions.delay = 0;
    kvtest::TempDir dir{"kv-scriptrun"};
    kvtest::TestServer http;
    std::set<std::string> names = {"p0.png", "p1.png", "p2.png", "q0.png", "q1.png", "pop.png"};
    std::map<std::string, std::string> pictures;
    int size = 30;
    for (const auto& name : names)
        pictures[name] = kvtest::EncodePicture(kvtest::MakeColorPicture(size, size + 1), kv::ImageFormatPng), size += 5;
    http.Server().Get("/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kIndex, "text/html");
    });
    http.Server().Get("/page2.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kPage2, "text/html");
    });
    http.Server().Get(R"(/(\w+\.png))", [&pictures](const httplib::Request& req, httplib::Response& res) {
        const auto it = pictures.find(req.matches[1]);
        if (it == pictures.end()) {
            res.status = 404;
            return;
        }
        res.set_content(it->second, "image/png");
    });
    http.Start();

    CHiddenPagePool pages;
    std::vector<std::unique_ptr<CAnalystWinHost>> windows;
    RunSessionOptions options;
    options.project = dir.file("scripts.kvp");
    options.url = http.BaseUrl() + "/index.html";
    options.threads = 3;
    options.scriptSupport = 1;
    for (int i = 0; i < options.threads; ++i)
        windows.push_back(std::make_unique<CAnalystWinHost>(pages));
    options.scriptRunner = [&windows](int worker) { return windows[worker].get(); };
    options.runEventLoop = kv::RunEventLoopFor;
    g_nScriptPages.store(0);

    RunSessionResult result;
    ASSERT_EQ(RunSession(options, result), 0) << result.error;
    EXPECT_EQ(result.pictures, 6);
    std::set<std::string> files;
    const std::string folder = CProject::DataFolderOf(options.project) + "Pictures/";
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, names);
    // Both pages went through the browser, and the form of the second
    // (page2.html?s=two) as a page of its own.
    EXPECT_EQ(g_nScriptPages.load(), 3);
}

} // namespace
