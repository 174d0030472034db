#pragma once
// What the main frame asks of the preview pane: the state its commands'
// update rules read, and the operations it forwards. CPreviewBar implements
// it; the frame knows the pane only through this interface.
#include <cstdint>
#include <string>

#include "platform/messages/MessageTypes.h"

class QWidget;

namespace kv {

class IPreviewPane {
public:
    virtual ~IPreviewPane() = default;
    virtual QWidget* Widget() = 0;

    virtual bool HasCurrentPicture() const = 0;
    virtual bool PictureLoaded() const = 0;
    virtual bool CurrentPictureChecked() const = 0;
    // The current picture's id, or -1.
    virtual int32_t CurrentPictureId() const = 0;
    virtual void ShowPicture(const std::string& path, int mediaType, LPARAM picture, QWidget* view) = 0;
    // 0 centred, 1 tiled, 2 clear the wallpaper.
    virtual void SetWallpaper(int mode) = 0;
    virtual void CloseViewer() = 0;
    // The full-screen window the frame posts WM_FULLSCREEN_COMMAND to, or null.
    virtual HWND FullScreenWindow() const = 0;
};

} // namespace kv
