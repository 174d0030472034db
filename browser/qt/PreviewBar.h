#pragma once
// The preview pane ("Preview Window"): shows the picture selected in the
// active picture view fitted into the pane, animates GIF pictures through
// CPictureEx, owns the hidden full-screen viewer and hands it each picture
// it loads, and carries out the commands on the current picture (check,
// delete, copy, move, rating, properties, open and edit with the desktop's
// handler, the desktop wallpaper).
//
// The frame's dock widget holds this widget; the picture area is the client
// rectangle shrunk by 3 pixels on every side, on the COLOR_BTNSHADOW
// background. A picture is shown at most at its own size, never enlarged.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "platform/image/ImageKit.h"
#include "platform/messages/MessageTarget.h"
#include "browser/qt/PreviewPane.h"

class CThumbBmp;
class QMenu;

namespace kv {

class CFullScreen;
class CPictureEx;

class CPreviewBar : public QWidget, public IPreviewPane, public MessageTarget {
    Q_OBJECT
public:
    static constexpr int kInset = 3;

    // `mainWindow` receives the viewer's picture requests and its menu's
    // commands; `contextMenu` gives the viewer's popup menu 357.
    explicit CPreviewBar(QWidget* parent = nullptr, HWND mainWindow = nullptr,
                         std::function<QMenu*()> contextMenu = {});
    ~CPreviewBar() override;

    // --- IPreviewPane ------------------------------------------------------
    QWidget* Widget() override { return this; }
    bool HasCurrentPicture() const override { return !path_.empty(); }
    bool PictureLoaded() const override { return static_ || animation_; }
    bool CurrentPictureChecked() const override { return IsCurrentPictureChecked(); }
    int32_t CurrentPictureId() const override { return pictureId_; }
    void ShowPicture(const std::string& path, int mediaType, LPARAM thumb, QWidget* view) override;
    void SetWallpaper(int mode) override;
    void CloseViewer() override;
    HWND FullScreenWindow() const override;

    void ShowPicture(const std::string& path, int mediaType, const CThumbBmp* thumb, QWidget* view);
    bool IsCurrentPictureChecked() const;
    void OpenFullScreen();

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- for the frame's update rules and tests -----------------------------
    CFullScreen* Viewer() const { return viewer_; }
    const std::string& Path() const { return path_; }
    bool StaticShown() const { return static_; }
    bool AnimationShown() const { return animation_; }
    const ImageKit& FullPicture() const { return full_; }
    const ImageKit& DisplayPicture() const { return display_; }
    // Where the display picture is drawn (empty without a still picture).
    QRect DisplayRect() const;
    QRect PictureArea() const;
    // The folder the wallpaper bitmap is written to (ends in "/"); the
    // user's data folder unless a test sets another.
    void SetWallpaperFolder(std::string folder) { wallpaperFolder_ = std::move(folder); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Fits the full picture into the display picture (never enlarging).
    void FitPicture();
    void UnloadAnimation();
    void OnCommand(UINT id);
    void ShellOpen(bool edit);
    // Writes the wallpaper bitmap; false when it could not be written.
    bool SaveWallpaperBitmap(const std::string& file);

    CFullScreen* viewer_ = nullptr;
    std::string path_;
    int mediaType_ = 0;
    int32_t pictureId_ = -1;
    bool static_ = false;
    ImageKit full_;
    ImageKit display_;
    QImage displayImage_;  // display_ as drawn
    bool animation_ = false;
    std::unique_ptr<CPictureEx> picture_;
    QPointer<QWidget> sourceView_;
    HWND mainWindow_ = nullptr;
    // Set while the quick preview paints: the thumbnail stretched to this.
    QRect quickRect_;
    std::string wallpaperFolder_;
};

} // namespace kv
