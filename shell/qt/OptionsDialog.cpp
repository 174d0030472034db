#include "shell/qt/OptionsDialog.h"

#include "platform/messages/MessageTypes.h"
#include "res/Strings.h"
#include "shell/qt/PropBrowser.h"
#include "shell/qt/PropConnection.h"
#include "shell/qt/PropDownload.h"
#include "shell/qt/PropProject.h"
#include "shell/qt/PropSlideShow.h"
#include "shell/qt/SettingsDialog.h"

namespace kv {
namespace {
constexpr int kStrTitle = 60036;       // "System options"
constexpr int kStrGeneral = 60033;
constexpr int kStrDownload = 60034;
constexpr int kStrBrowser = 60035;
constexpr int kStrSlideShow = 60113;
constexpr int kStrProject = 61204;
}

COptionsPages AddOptionsPages(CSettingsDialog& dialog)
{
    COptionsPages pages;
    pages.connection = dialog.AddPage<CPropConnection>(LoadString(kStrGeneral), CPropConnection::IDD);
    pages.download = dialog.AddPage<CPropDownload>(LoadString(kStrDownload), CPropDownload::IDD);
    pages.browser = dialog.AddPage<CPropBrowser>(LoadString(kStrBrowser), CPropBrowser::IDD);
    pages.slideShow = dialog.AddPage<CPropSlideShow>(LoadString(kStrSlideShow), CPropSlideShow::IDD);
    pages.project = dialog.AddPage<CPropProject>(LoadString(kStrProject), CPropProject::IDD);
    dialog.SetTitle(LoadString(kStrTitle));
    return pages;
}

void FillOptionsPages(const COptionsPages& pages, const CAppOptions& o)
{
    CPropConnection& c = *pages.connection;
    c.m_bUseProxy = o.useProxy;
    c.m_strProxyAddress = o.proxyAddress;
    c.m_nProxyPort = o.proxyPort;
    c.m_strProxyUser = o.proxyUser;
    c.m_strProxyPassword = o.proxyPassword;
    c.m_strAgent = o.agent;

    CPropDownload& d = *pages.download;
    d.m_nThread = o.threadCount;
    d.m_nDelay = o.delay;
    d.m_nRetry = o.retry;
    d.m_nTimeout = o.timeout;
    d.m_nFreeSpace = o.freeSpace;
    d.m_nMaxPicture = o.maxPicture;
    d.m_bNoCookie = o.noCookie;
    d.m_nAutoSaveQueue = o.autoSaveQueue;

    CPropBrowser& b = *pages.browser;
    b.m_bAutoSelect = o.autoSelect;
    b.m_nFitPage = static_cast<int>(o.fitPage);
    b.m_nPicPerPage = o.picPerPage;
    b.m_bSaveThumb = o.saveThumb;
    b.m_bTrayIcon = o.trayIcon;

    CPropSlideShow& s = *pages.slideShow;
    s.m_nType = static_cast<int>(o.slideType);
    s.m_bRepeat = o.slideRepeat;
    s.m_bEffect = o.slideEffect;
    s.m_bHideCursor = o.slideHideCursor;
    s.m_nDelay = o.slideDelay;

    CPropProject& p = *pages.project;
    p.m_nType = static_cast<int>(o.projectType);
    p.m_bTips = o.showTips;
    p.m_bStartupDialog = o.startupDialog;
    p.m_bShowSplash = o.showSplash;
}

void ReadOptionsPages(const COptionsPages& pages, CAppOptions& o)
{
    const CPropConnection& c = *pages.connection;
    o.useProxy = c.m_bUseProxy;
    o.proxyAddress = c.m_strProxyAddress;
    o.proxyPort = c.m_nProxyPort;
    o.proxyUser = c.m_strProxyUser;
    o.proxyPassword = c.m_strProxyPassword;
    o.agent = c.m_strAgent;

    const CPropDownload& d = *pages.download;
    o.threadCount = d.m_nThread;
    o.delay = d.m_nDelay;
    o.retry = d.m_nRetry;
    o.timeout = d.m_nTimeout;
    o.freeSpace = d.m_nFreeSpace;
    o.maxPicture = d.m_nMaxPicture;
    o.noCookie = d.m_bNoCookie;
    o.autoSaveQueue = d.m_nAutoSaveQueue;

    const CPropBrowser& b = *pages.browser;
    o.autoSelect = b.m_bAutoSelect;
    o.fitPage = static_cast<uint32_t>(b.m_nFitPage);
    o.picPerPage = b.m_nPicPerPage;
    o.saveThumb = b.m_bSaveThumb;
    o.trayIcon = b.m_bTrayIcon;

    const CPropSlideShow& s = *pages.slideShow;
    o.slideType = static_cast<uint32_t>(s.m_nType);
    o.slideRepeat = s.m_bRepeat;
    o.slideEffect = s.m_bEffect;
    o.slideHideCursor = s.m_bHideCursor;
    o.slideDelay = s.m_nDelay;

    const CPropProject& p = *pages.project;
    o.projectType = static_cast<uint32_t>(p.m_nType);
    o.showTips = p.m_bTips;
    o.startupDialog = p.m_bStartupDialog;
    o.showSplash = p.m_bShowSplash;
}

bool EditOptions(CAppOptions& options, QWidget* owner)
{
    CSettingsDialog dialog(owner);
    const COptionsPages pages = AddOptionsPages(dialog);
    FillOptionsPages(pages, options);
    if (dialog.DoModal() != IDOK)
        return false;
    ReadOptionsPages(pages, options);
    dialog.DestroyPages();
    return true;
}

} // namespace kv
