#pragma once
// The Options dialog (dialog 320, "System options"): the settings dialog
// with its five option pages over the program options.
//
// The main frame's ID_VIEW_OPTIONS handler is then:
//   if (EditOptions(theOptions, this))
//       theOptions.Save();
// Step by step (as tests do): AddOptionsPages, FillOptionsPages, run the
// dialog, ReadOptionsPages after IDOK, then DestroyPages.
#include <memory>

#include "core/AppOptions.h"

class QWidget;

namespace kv {

class CPropBrowser;
class CPropConnection;
class CPropDownload;
class CPropProject;
class CPropSlideShow;
class CSettingsDialog;

// The pages and the one copy of the options they all edit.
struct COptionsPages {
    std::shared_ptr<CAppOptions> values = std::make_shared<CAppOptions>();
    CPropConnection* connection = nullptr;
    CPropDownload* download = nullptr;
    CPropBrowser* browser = nullptr;
    CPropSlideShow* slideShow = nullptr;
    CPropProject* project = nullptr;
};

// Adds the pages "General", "Download", "Browser&Viewer", "Slide Show" and
// "Project" in this order and sets the title.
COptionsPages AddOptionsPages(CSettingsDialog& dialog);
// Copies the options the pages edit into them, and back. The DIAL values,
// the external viewer and the thumbnail size are on no page.
void FillOptionsPages(const COptionsPages& pages, const CAppOptions& options);
void ReadOptionsPages(const COptionsPages& pages, CAppOptions& options);

// Runs the Options dialog over `owner`; after OK the pages' values are in
// `options` and the result is true (the caller saves them). Cancel leaves
// `options` as it was.
bool EditOptions(CAppOptions& options, QWidget* owner);

} // namespace kv
