#pragma once
// The Search tab's view: the results of the last picture search
// (theSearchPictureList) shown and handled exactly as the Pictures view shows
// the project's pictures, with its own sort, detail mode and column widths
// (the "S_" settings values) and popup menu 358. Changes still go through
// the picture database, so the project's list sees them too.
#include "browser/qt/ThumbView.h"

namespace kv {

class CSearchView : public CThumbView {
    Q_OBJECT
public:
    explicit CSearchView(QWidget* parent = nullptr);

    CPictureList& GetPictureList() override;
    const ThumbViewKeys& Keys() const override;
    int PopupMenuId() const override { return 358; }
    // Makes the columns on first use when the initial update has not, and
    // puts the focus on the list after the page is shown.
    int ShowPage(int mode, int page = 0) override;

    // The search view's way to a picture's page (its random picture uses it).
    int GotoPicture(int32_t pictureId) { return OnGotoPicture(pictureId); }
};

} // namespace kv
