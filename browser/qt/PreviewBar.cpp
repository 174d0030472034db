/*
 * Shows the picture a view selected, fitted inside the pane's inset area, and keeps the
 * full-screen viewer in step with it. ShowPicture resets the still and animated state, tries a GIF
 * as an animation first, and otherwise paints the stretched thumbnail at once before decoding the
 * still picture into full_. FitPicture scales full_ into display_ and displayImage_, which
 * paintEvent draws. The viewer is handed full_ or the CPictureEx animation, with a flag saying
 * whether it is usable. WndProc and OnCommand forward commands on the picture to the source view
 * through IPictureSource, and a bad_alloc while loading or fitting leaves the background shown.
 */
#include "browser/qt/PreviewBar.h"

#include <QDockWidget>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <new>

#include "browser/qt/FullScreen.h"
#include "browser/qt/PictureEx.h"
#include "browser/qt/PictureSource.h"
#include "browser/qt/ThumbView.h"
#include "core/CoreUi.h"
#include "core/ThumbBmp.h"
#include "core/Thumbnail.h"
#include "platform/image/qt/ImageQt.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/paths/Paths.h"
#include "platform/shellops/Wallpaper.h"
#include "platform/shellops/qt/DesktopShell.h"
#include "platform/ui/qt/SysColor.h"
#include "res/CommandIds.h"
#include "res/Strings.h"

namespace kv {
namespace {

// Only this media type is tried as an animation; if that load fails, it is loaded as a still
// picture like any other.
constexpr int kMediaGif = 4;

// The size a W x H picture is shown at in a w x h area: never enlarged; else
// scaled by the larger side ratio (10 when the area is negative), each side
// truncated and at least 1.
QSize FittedSize(int W, int H, int w, int h)
{
    // Example: a 1600 x 1200 picture in a 400 x 400 area gives ratios 4 and 3. The larger one, 4,
    // yields 400 x 300, so both sides fit. A 300 x 200 picture in the same area is returned
    // unchanged.
    if (W <= w && H <= h)
        return {W, H};
    double ratio = std::max(double(W) / w, double(H) / h);
    if (ratio < 0)
        ratio = 10;
    return {std::max(1, int(W / ratio)), std::max(1, int(H / ratio))};
}

QRect Centred(const QRect& area, const QSize& size)
{
    // Example: a 394-wide area at x 3 with a 300-wide size gives x = 3 + 94 / 2 = 50. Odd
    // leftovers are truncated, so the extra pixel falls on the right or bottom.
    return QRect(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
}

} // namespace

CPreviewBar::CPreviewBar(QWidget* parent, HWND mainWindow, std::function<QMenu*()> contextMenu)
    : QWidget(parent), picture_(std::make_unique<CPictureEx>()), mainWindow_(mainWindow)
{
    // WA_OpaquePaintEvent is sound because paintEvent fills the whole rect before drawing
    // anything.
    setObjectName("PreviewPane");
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Registered so the pane can receive messages through WndProc; the destructor unregisters it
    // before tearing anything else down.
    RegisterWidget(this, this);
    // The viewer: a hidden top-level window owned by this pane.
    viewer_ = new CFullScreen(this);
    // mainWindow is only passed on to the viewer; the pane keeps its own copy in mainWindow_.
    viewer_->SetMainWindow(mainWindow);
    viewer_->SetContextMenuProvider(std::move(contextMenu));
}

CPreviewBar::~CPreviewBar()
{
    // The animation is unloaded before the viewer is deleted, because the viewer may still hold a
    // pointer to picture_.
    UnregisterWidget(this);
    UnloadAnimation();
    // The viewer points at this pane's pictures: it goes first.
    delete viewer_;
    viewer_ = nullptr;
}

HWND CPreviewBar::FullScreenWindow() const
{
    // Null only after the destructor has cleared viewer_; FullScreenWindow is then null, and
    // CloseViewer skips sending WM_CLOSE.
    return viewer_ ? WidgetHandle(viewer_) : nullptr;
}

QRect CPreviewBar::PictureArea() const
{
    // On a pane smaller than 6 pixels the width or height goes to zero or below, the rect is empty
    // and paintEvent draws only the background.
    return QRect(kInset, kInset, width() - 2 * kInset, height() - 2 * kInset);
}

QRect CPreviewBar::DisplayRect() const
{
    // Empty while an animation, a failed load or an empty path is showing, so callers can test
    // isNull to know no still picture is drawn.
    if (!static_ || displayImage_.isNull())
        return {};
    return Centred(PictureArea(), displayImage_.size());
}

// --- showing a picture ------------------------------------------------------------

void CPreviewBar::ShowPicture(const std::string& path, int mediaType, LPARAM thumb, QWidget* view)
{
    // The LPARAM carries a CThumbBmp pointer or null, as WM_PICTURE_SELECTED passes it; null skips
    // the quick preview.
    ShowPicture(path, mediaType, reinterpret_cast<const CThumbBmp*>(thumb), view);
}

void CPreviewBar::ShowPicture(const std::string& path, int mediaType, const CThumbBmp* thumb, QWidget* view)
{
    // Held as a QPointer, so a view destroyed later reads as null and OnCommand then ignores
    // commands.
    sourceView_ = view;
    const auto* source = dynamic_cast<IPictureSource*>(view);
    // -1 when the view does not implement IPictureSource, the same value CurrentPictureId reports
    // for no picture.
    pictureId_ = source ? source->CurrentPictureId() : -1;
    if (animation_)
        UnloadAnimation();
    // Both flags and the viewer's pointers are cleared before loading, so any early return or
    // failure below leaves nothing from the previous picture shown.
    static_ = false;
    animation_ = false;
    viewer_->SetStaticPicture(nullptr, false);
    viewer_->SetAnimation(nullptr, false);
    viewer_->SetSourceView(view);

    path_ = path;
    mediaType_ = mediaType;
    // An empty path, as sent for a view without IPictureView, clears the status text and repaints
    // just the background.
    if (path.empty()) {
        thePictureStatusText.clear();
        update();
        return;
    }

    if (mediaType == kMediaGif) {
        // The animation draws into whichever window is visible: the viewer while it is in
        // full-screen mode, else this pane.
        picture_->SetTarget(viewer_->IsFullScreenMode() ? static_cast<QWidget*>(viewer_) : this);
        if (picture_->Load(path)) {
            animation_ = true;
            viewer_->SetAnimation(picture_.get(), true);
            update();
            viewer_->update();
            picture_->Draw();
            // In a slide show the viewer is also asked to load, so it moves on with the new
            // picture.
            if (viewer_->IsSlideShow())
                viewer_->LoadPicture();
            return;
        }
    }

    try {
        // The thumbnail stretched to the picture's fitted size, at once, while
        // the picture itself loads.
        if (thumb && thumb->m_nWidth > 0 && thumb->m_nHeight > 0 && thumb->m_image.IsValid()) {
            // Both copies are taken so displayImage_ and the viewer's full_ hold something before
            // the real decode replaces full_.
            full_.Copy(thumb->m_image);
            display_.Copy(thumb->m_image);
            displayImage_ = ToQImage(display_);
            const QRect area = PictureArea();
            quickRect_ = Centred(area, FittedSize(thumb->m_nWidth, thumb->m_nHeight, area.width(), area.height()));
            // repaint is synchronous: paintEvent sees quickRect_ set and stretches the thumbnail.
            // Clearing quickRect_ right after makes every later paint use the real picture.
            repaint();
            quickRect_ = QRect();
        }
        // No window shows more than the viewer's bitmap, so a larger JPEG
        // decodes at 1/2, 1/4 or 1/8 in the DCT, never below that size.
        const QSize screen = viewer_->ScreenSize();
        // Each side of the hint is at least kMaxViewSide, so a larger screen raises the decode
        // size and a smaller one never lowers it below that bound.
        const ShrinkHint hint{std::max(CFullScreen::kMaxViewSide, screen.width()),
                              std::max(CFullScreen::kMaxViewSide, screen.height())};
        if (full_.Load(path, CThumbnail::FormatOfMediaType(mediaType), &hint)) {
            // FitPicture throws bad_alloc on a failed resample or conversion; the catch below then
            // treats the picture as not loaded.
            FitPicture();
            static_ = true;
            viewer_->SetStaticPicture(&full_, true);
            update();
            viewer_->LoadPicture();
            viewer_->update();
        } else {
            // The pane shows the background from its next repaint on.
            viewer_->SetStaticPicture(&full_, false);
            thePictureStatusText.clear();
        }
    } catch (const std::bad_alloc&) {
        // The same state as a failed load, but the viewer is still asked to load and repaint so it
        // does not keep showing the previous picture.
        static_ = false;
        viewer_->SetStaticPicture(&full_, false);
        thePictureStatusText.clear();
        update();
        viewer_->LoadPicture();
        viewer_->update();
    }
}

void CPreviewBar::FitPicture()
{
    // With no valid picture the display copies are cleared, so DisplayRect and paintEvent see
    // nothing to draw.
    if (!full_.IsValid()) {
        display_.Destroy();
        displayImage_ = QImage();
        return;
    }
    // The same inset as PictureArea, so the fitted size equals the area paintEvent centres it in.
    const QSize fitted = FittedSize(full_.GetWidth(), full_.GetHeight(), width() - 2 * kInset, height() - 2 * kInset);
    // A picture that already fits is assigned as it is, skipping the resample.
    if (fitted == QSize(full_.GetWidth(), full_.GetHeight()))
        display_ = full_;
    else if (!full_.Resample(fitted.width(), fitted.height(), &display_))
        throw std::bad_alloc();
    displayImage_ = ToQImage(display_);
    // A conversion that yields a null image is reported as bad_alloc, like a failed resample, so
    // each caller handles a single failure case.
    if (displayImage_.isNull())
        throw std::bad_alloc();
}

void CPreviewBar::UnloadAnimation()
{
    // picture_ is null only if construction failed, so the flag is always reset even then.
    if (picture_)
        picture_->UnLoad();
    animation_ = false;
}

// --- painting ------------------------------------------------------------------

void CPreviewBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background is filled first on every paint, which the opaque-paint attribute relies on.
    painter.fillRect(rect(), SysColor(COLOR_BTNSHADOW, palette()));
    const QRect area = PictureArea();
    if (area.isEmpty())
        return;
    // Non-null only during the synchronous repaint in ShowPicture, when the thumbnail is stretched
    // to the fitted size of the real picture.
    if (!quickRect_.isNull()) {
        painter.drawImage(quickRect_, displayImage_);
        return;
    }
    if (static_) {
        // Drawn unscaled: FitPicture already made displayImage_ the fitted size, and DisplayRect
        // centres it.
        painter.drawImage(DisplayRect().topLeft(), displayImage_);
    } else if (animation_) {
        const QImage frame = picture_->CopyCanvas();
        if (frame.isNull())
            return;
        // Frames are scaled on every paint, not in advance. Example: an 800 x 600 frame in a 394 x
        // 294 area has the larger ratio 600 / 294, about 2.04, which gives 392 x 294.
        if (frame.width() > area.width() || frame.height() > area.height()) {
            const double ratio = std::max(double(frame.width()) / area.width(), double(frame.height()) / area.height());
            const QSize size(int(frame.width() / ratio), int(frame.height() / ratio));
            painter.drawImage(Centred(area, size).translated(1, 1), frame);
        } else {
            painter.drawImage(Centred(area, frame.size()).topLeft(), frame);
        }
        // Each pane frame also repaints the viewer, so the viewer follows the animation.
        viewer_->update();
    }
}

void CPreviewBar::resizeEvent(QResizeEvent*)
{
    // Only a still picture is refitted to the new size; an animation is scaled while it paints.
    if (!static_)
        return;
    try {
        FitPicture();
    } catch (const std::bad_alloc&) {
        // If the refit runs out of memory, the pane falls back to the background rather than
        // drawing a display image of the wrong size.
        static_ = false;
    }
}

void CPreviewBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A double-click inside the picture area opens the viewer; the 3-pixel border is handled
    // below.
    if (PictureArea().contains(event->position().toPoint())) {
        OpenFullScreen();
        return;
    }
    // The border around the picture area docks or floats the pane.
    if (auto* dock = qobject_cast<QDockWidget*>(parentWidget()))
        dock->setFloating(!dock->isFloating());
}

void CPreviewBar::OpenFullScreen()
{
    // The animation is stopped before the switch and then retargeted to the viewer, so only one
    // window draws it at a time.
    if (animation_)
        picture_->Stop();
    // The viewer's own full-screen command is sent first, so the viewer has handled it before it
    // takes the focus.
    SendMessage(FullScreenWindow(), WM_FULLSCREEN_COMMAND, 0, 0);
    viewer_->setFocus();
    if (animation_) {
        picture_->SetTarget(viewer_);
        picture_->Draw();
    }
}

// --- commands --------------------------------------------------------------------

LRESULT CPreviewBar::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // Every WM_COMMAND counts as handled, including ids OnCommand ignores.
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 1;
    case WM_PICTURE_SELECTED: {
        // wParam is the view whose selection changed and lParam its thumbnail. A view without
        // IPictureView gives an empty path, which clears the pane.
        QWidget* view = WParamToPtr<QWidget>(wParam);
        const auto* pictureView = dynamic_cast<IPictureView*>(view);
        ShowPicture(pictureView ? pictureView->CurrentPath() : std::string(),
                    pictureView ? pictureView->CurrentMediaType() : 0, reinterpret_cast<const CThumbBmp*>(lParam),
                    view);
        return 1;
    }
    default: return 0;
    }
}

bool CPreviewBar::IsCurrentPictureChecked() const
{
    // False when the view is gone or lacks IPictureSource.
    const auto* source = dynamic_cast<IPictureSource*>(sourceView_.data());
    return source && source->IsSelectedPictureChecked();
}

void CPreviewBar::OnCommand(UINT id)
{
    // With no live source view every command is dropped, including properties and shell open.
    if (!sourceView_)
        return;
    auto* source = dynamic_cast<IPictureSource*>(sourceView_.data());
    // Relies on the five rating ids being consecutive: ID_RATING_1 + 2 becomes the character '3'.
    if (id >= ID_RATING_1 && id <= ID_RATING_5) {
        if (source)
            source->RateSelectedPicture(char('1' + (id - ID_RATING_1)));
        return;
    }
    switch (id) {
    case ID_RATING_CLEAR:
        if (source)
            source->RateSelectedPicture('0');
        break;
    case ID_PICTURE_CHECK:
        if (source)
            source->ToggleCheckSelected();
        break;
    case ID_PICTURE_DELETE:
        if (source)
            source->DeleteSelectedPicture();
        break;
    case ID_PICTURE_COPY_TO:
        if (source)
            source->CopySelectedPicture();
        break;
    case ID_PICTURE_MOVE_TO:
        if (source)
            source->MoveSelectedPicture();
        break;
    // Posted, not sent, so the view opens its properties after this command returns.
    case ID_PICTURE_PROPERTIES: PostMessage(WidgetHandle(sourceView_), WM_COMMAND, ID_THUMB_PROPERTIES, 0); break;
    // Open and edit act on path_ and need no IPictureSource.
    case ID_PICTURE_SHELL_OPEN: ShellOpen(false); break;
    case ID_PICTURE_SHELL_EDIT: ShellOpen(true); break;
    default: break;
    }
}

void CPreviewBar::ShellOpen(bool edit)
{
    // The launcher starts the handler with an argument list, never a shell;
    // failures stay silent.
    if (!path_.empty())
        theShellLauncher().OpenFile(path_, edit ? ShellVerb::Edit : ShellVerb::Open);
}

// --- wallpaper and viewer ------------------------------------------------------------

void CPreviewBar::SetWallpaper(int mode)
{
    // Clearing needs no picture and no bitmap file.
    if (mode == 2) {
        theWallpaperBackend().SetWallpaper(std::string(), WallpaperStyle::Clear);
        return;
    }
    // The test's folder wins over the user's data folder; an empty result means there is nowhere
    // to write.
    const std::string file = WallpaperBitmapPath(wallpaperFolder_.empty() ? UserDataFolder() : wallpaperFolder_);
    if (file.empty())
        return;
    // With no picture loaded, nothing is written and no message is shown.
    if (!static_ && !animation_)
        return;
    bool saved = false;
    try {
        // An exception while saving counts as a failed save, so it leads to the same message.
        saved = SaveWallpaperBitmap(file);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!saved) {
        // Never point the desktop at a missing or stale file.
        theCoreUi().ShowMessage(LoadString(60057));
        return;
    }
    // Mode 1 tiles; mode 0 and any other value centre.
    theWallpaperBackend().SetWallpaper(file, mode == 1 ? WallpaperStyle::Tiled : WallpaperStyle::Centered);
}

bool CPreviewBar::SaveWallpaperBitmap(const std::string& file)
{
    if (animation_) {
        // An animation's wallpaper is the frame it shows.
        ImageKit shown;
        // False when no frame is shown or the save fails.
        return picture_->GetShownPicture(shown) && shown.Save(file, ImageFormatBmp);
    }
    if (!full_.IsValid())
        return false;
    // A large JPEG was decoded shrunk for the windows: the wallpaper gets the
    // picture at its own size, turned as the viewer turned the shown one.
    if (std::max(full_.SourceWidth(), full_.SourceHeight()) > std::max(full_.GetWidth(), full_.GetHeight())) {
        ImageKit whole;
        if (whole.Load(path_, CThumbnail::FormatOfMediaType(mediaType_))) {
            // The viewer's transforms are replayed in the order applied, so the whole picture ends
            // up turned like the shown one.
            for (const int transform : viewer_->AppliedTransforms()) {
                switch (transform) {
                case 2: whole.Flip(); break;
                case 3: whole.Mirror(); break;
                case 4: whole.RotateLeft(); break;
                // Any code other than 2, 3 and 4 is taken as a right turn.
                default: whole.RotateRight(); break;
                }
            }
            return whole.Save(file, ImageFormatBmp);
        }
    }
    // Reached as well when the full-size reload fails, saving the shrunk decode instead.
    return full_.Save(file, ImageFormatBmp);
}

void CPreviewBar::CloseViewer()
{
    // The animation is unloaded even when there is no viewer window to close.
    UnloadAnimation();
    if (const HWND viewer = FullScreenWindow())
        SendMessage(viewer, WM_CLOSE, 0, 0);
}

} // namespace kv
