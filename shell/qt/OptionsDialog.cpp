/*
 * Assembles the Options dialog from five property pages that all edit one shared CAppOptions copy,
 * and moves values between that copy and the program's options. AddOptionsPages creates the pages
 * and hands each the shared copy; FillOptionsPages and ReadOptionsPages copy values in and out
 * through CopyPageOptions; EditOptions runs these around the modal loop in that order.
 */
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
    // Every page gets the same shared pointer, so a value changed on one page is the value the
    // other pages and ReadOptionsPages see.
    for (COptionsPage* page : {static_cast<COptionsPage*>(pages.connection), static_cast<COptionsPage*>(pages.download),
                               static_cast<COptionsPage*>(pages.browser), static_cast<COptionsPage*>(pages.slideShow),
                               static_cast<COptionsPage*>(pages.project)})
        page->SetOptions(pages.values);
    dialog.SetTitle(LoadString(kStrTitle));
    return pages;
}

void FillOptionsPages(const COptionsPages& pages, const CAppOptions& options)
{
    CopyPageOptions(options, *pages.values);
}

void ReadOptionsPages(const COptionsPages& pages, CAppOptions& options)
{
    CopyPageOptions(*pages.values, options);
}

bool EditOptions(CAppOptions& options, QWidget* owner)
{
    CSettingsDialog dialog(owner);
    const COptionsPages pages = AddOptionsPages(dialog);
    FillOptionsPages(pages, options);
    // Any answer other than IDOK returns before the copy back, leaving options as they were.
    if (dialog.DoModal() != IDOK)
        return false;
    ReadOptionsPages(pages, options);
    dialog.DestroyPages();
    return true;
}

} // namespace kv
