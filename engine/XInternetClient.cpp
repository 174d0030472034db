/*
 * Adapts the worker's string arguments to CXInternet's pointer-and-length calls, and wires its
 * progress line and project in once.
 */
#include "engine/XInternetClient.h"

#include "core/AppOptions.h"
#include "core/RunningTask.h"
#include "engine/RunController.h"
#include "engine/URLParser.h"

// A null project leaves CXInternet's own project in place; the progress sink becomes its status
// bar.
XInternetClient::XInternetClient(IDownloadProject* project)
{
    if (project != nullptr)
        m_internet.SetProject(project);
    m_internet.SetStatusBar(&m_progress);
}

void XInternetClient::SetUp(const CAppOptions& options)
{
    ApplyConnectionOptions(m_internet, options);
}

void XInternetClient::SetTask(const RunningTask& task)
{
    // The account answers the task's own site only.
    m_internet.SetSiteLogin(task.options.account.str(), task.options.password.str(),
                            task.startUrl ? task.startUrl->Host() : std::string());
    // The filter judges pictures by the task's profile.
    m_internet.Filter().m_profile = task.profile;
}

int32_t XInternetClient::DownloadToFile(const std::string& postData, const std::string& taskFolder)
{
    // An empty body passes null and 0, which is sent as a GET; "a=1" is a POST of 3 bytes. With no
    // target file, the picture's file is named after the filter decides.
    return m_internet.DownloadToFile(nullptr, postData.empty() ? nullptr : postData.c_str(),
                                     static_cast<int32_t>(postData.size()), taskFolder);
}

int32_t XInternetClient::ResumeDownload(const std::string& savedFile, const std::string& postData)
{
    return m_internet.ResumeDownload(savedFile, postData.empty() ? nullptr : postData.c_str(),
                                     static_cast<int32_t>(postData.size()));
}

bool XInternetClient::Accepts() const
{
    return m_internet.Filter().Accepts();
}

bool XInternetClient::IsPictureType() const
{
    return m_internet.Filter().IsPictureType();
}
