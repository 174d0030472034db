#pragma once
// The full-screen viewer: shows the preview pane's current picture over the
// whole screen, scrolls a large picture (keys, wheel, drag), flips, mirrors
// and rotates it, and runs the slide show, whose pictures come in through a
// random effect of the transition engine.
//
// The window is created hidden by the preview pane, which hands it every
// picture it loads (SetStaticPicture, LoadPicture). It takes its commands
// through WM_FULLSCREEN_COMMAND (0 toggle, 1 slide show, 2..5 flip, mirror,
// rotate left, rotate right) and asks the main window for other pictures with
// WM_SHOW_NEXT/PREV/RANDOM_PICTURE (wParam the source view, lParam 1 from the
// slide-show timer, 0 from keys and wheel).
//
// Transitions run synchronously on the GUI thread, always started from
// LoadPicture (never from inside a paint event). While the slide show's
// transition context is attached, the engine answers this widget's paints.
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "platform/messages/MessageTarget.h"
#include "platform/raster/Dib24.h"

class QMenu;
class QPainter;
class QtTransitionWindow;
struct TransitionContext;

namespace kv {

class ImageKit;
class CPictureEx;

// Where the viewer goes full screen. The desktop's version takes the screen
// the main window is on; tests give a fixed size.
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    // The screen rectangle in device-independent pixels.
    virtual QRect ScreenRect(const QWidget* viewer) = 0;
    // Shows the viewer covering that screen.
    virtual void ShowFullScreen(QWidget* viewer, const QRect& screen) = 0;
};

// The screen of `anchor`'s top-level window (the main window once the pane is
// docked; else the primary screen), entered with showFullScreen().
std::unique_ptr<ScreenInfo> MakeDesktopScreenInfo(QWidget* anchor);

class CFullScreen : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    static constexpr int kSlideShowTimer = 3;
    // The longer side of a Full Size view bitmap is capped at this.
    static constexpr int kMaxViewSide = 2000;

    // `ownerPane` is the preview pane that created the viewer (its parent).
    explicit CFullScreen(QWidget* ownerPane);
    ~CFullScreen() override;

    void SetMainWindow(HWND mainWindow) { mainWindow_ = mainWindow; }
    void SetScreenInfo(std::unique_ptr<ScreenInfo> screen);
    // Called with every transition context the viewer creates, before its
    // first start (tests and measurements set the engine's seams).
    void SetTransitionSetup(std::function<void(TransitionContext&)> setup) { transitionSetup_ = std::move(setup); }
    // Popup menu 357; its commands go to the main window.
    void SetContextMenuProvider(std::function<QMenu*()> provider) { menuProvider_ = std::move(provider); }

    // --- what the preview pane hands over --------------------------------
    // The pane's full picture (the viewer transforms it in place) and whether
    // a still picture is available; null and false clear them.
    void SetStaticPicture(ImageKit* fullPicture, bool available);
    void SetAnimation(CPictureEx* animation, bool available);
    // The transformations (2 flip, 3 mirror, 4 rotate left, 5 rotate right)
    // applied to the full picture since it was handed over, in order.
    const std::vector<int>& AppliedTransforms() const { return transforms_; }
    void SetSourceView(QWidget* view) { sourceView_ = view; }
    QWidget* SourceView() const { return sourceView_; }

    // The WM_FULLSCREEN_COMMAND handler: 1, or 0 after a transformation.
    LRESULT OnFullScreenCommand(int command);
    // Prepares the view bitmap for the current picture; in a slide show it
    // shows it (with a transition) and starts the slide-show timer.
    void LoadPicture();

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // --- state, for the pane, the frame's update rules and tests ---------
    bool IsFullScreenMode() const { return fullScreen_; }
    bool IsSlideShow() const { return slideShow_; }
    bool HasStaticPicture() const { return static_; }
    QPoint ScrollOffset() const { return {scrollX_, scrollY_}; }
    QPoint ScrollMaximum() const { return {maxScrollX_, maxScrollY_}; }
    bool CanScrollH() const { return hScroll_; }
    bool CanScrollV() const { return vScroll_; }
    QSize ShownSize() const { return {shownWidth_, shownHeight_}; }
    const QImage& ViewBitmap() const { return view_; }
    bool SlideTimerActive() const { return slideTimer_.isActive(); }
    bool FirstTransitionPending() const { return firstTransition_; }
    TransitionContext* Transition() const { return transition_; }

    // The size of the screen the viewer covers.
    QSize ScreenSize() const;
    // The process-wide size of the view bitmap.
    static QSize ViewBitmapSize();

signals:
    // After each transition has shown its picture (for measurements).
    void TransitionFinished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Enter();
    void Leave();
    void StopSlideShow();
    // Lets the animation paint into `target` (this window or the pane).
    void RetargetAnimation(QWidget* target);
    void PaintAnimation(QPainter& painter);
    void DestroyTransition();
    // Draws the picture into the view bitmap; false when it could not.
    bool PrepareViewBitmap(const QSize& screen);
    // Shows the view bitmap: with a transition during a slide show.
    void DrawPicture();
    void RunTransition();
    void StartSlideTimer();
    void OnSlideTimer();
    void ShowOther(UINT message, LPARAM lParam);
    // Moves the view, clamped to -maximum..0 in the directions that scroll.
    bool ScrollBy(int dx, int dy);
    void UpdateCursor();
    QRect TargetRect() const;

    HWND mainWindow_ = nullptr;
    QPointer<QWidget> ownerPane_;
    QPointer<QWidget> sourceView_;
    std::unique_ptr<ScreenInfo> screen_;
    std::function<QMenu*()> menuProvider_;
    std::function<void(TransitionContext&)> transitionSetup_;

    ImageKit* full_ = nullptr;
    bool static_ = false;
    std::vector<int> transforms_;
    CPictureEx* animation_ = nullptr;
    bool animationShown_ = false;
    bool slideShow_ = false;
    bool fullScreen_ = false;
    QRect savedGeometry_;
    int scrollX_ = 0;
    int scrollY_ = 0;
    int maxScrollX_ = 0;
    int maxScrollY_ = 0;
    bool hScroll_ = false;
    bool vScroll_ = false;
    bool firstTransition_ = true;
    TransitionContext* transition_ = nullptr;
    std::unique_ptr<QtTransitionWindow> transitionWindow_;
    QImage view_;       // the view bitmap
    kv::Dib24 viewDib_; // the view bitmap as the engine's picture
    QImage presented_;  // what the window shows when it paints itself
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    QSize preparedFor_;
    QPoint dragStart_;
    bool dragging_ = false;
    QTimer slideTimer_;
};

} // namespace kv
