/*
 * Implements the full-screen viewer, a frameless top-level window that renders the pane's picture
 * into a view bitmap, paints it, scrolls it, transforms it and drives the slide show. Commands
 * reach OnFullScreenCommand through WndProc and enter or leave the mode or apply a transformation.
 * LoadPicture sizes and fills the bitmap in PrepareViewBitmap. Outside a slide show it presents
 * the bitmap; in a slide show it draws it through DrawPicture and arms a single-shot timer whose
 * timeout asks the main window for another picture. paintEvent shows presented_, or the
 * animation's current frame when there is no still picture.
 */
#include "browser/qt/FullScreen.h"

#include "browser/qt/PictureEx.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <ctime>
#include <new>

#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "effects/TransitionContext.h"
#include "effects/qt/QtDib.h"
#include "effects/qt/QtTransitionWindow.h"
#include "platform/image/ImageKit.h"
#include "platform/image/qt/ImageQt.h"
#include "platform/messages/UserMessages.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/random/CrtRandom.h"
#include "platform/ui/qt/SysColor.h"
#include "res/CommandIds.h"
#include "res/Strings.h"

namespace kv {
namespace {

// The view bitmap's size, kept process-wide as the viewer always had it.
int g_viewWidth = 0;
int g_viewHeight = 0;

// An arrow key scrolls up to 4 steps of 8 pixels, stopping early at an edge: at most 32 pixels per
// press.
constexpr int kArrowStep = 8;
constexpr int kArrowSteps = 4;

// The transition of the slide show: 4 percent a frame, 40 ms apart.
constexpr int kTransitionStep = 4;
constexpr int kTransitionDelay = 40;
constexpr int kTransitionSecondEffect = 118;

// Takes the anchor's top-level window's screen, falling back to the viewer's own screen and then
// the primary one; with no screen at all the rectangle is empty.
class DesktopScreenInfo : public ScreenInfo {
public:
    explicit DesktopScreenInfo(QWidget* anchor) : anchor_(anchor) {}

    QRect ScreenRect(const QWidget* viewer) override
    {
        // The main window is the anchor's top-level window once it is docked.
        QWidget* main = anchor_ ? anchor_->window() : nullptr;
        QScreen* screen = main ? main->screen() : nullptr;
        if (!screen)
            screen = viewer->screen() ? viewer->screen() : QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }

    void ShowFullScreen(QWidget* viewer, const QRect& screen) override
    {
        // Placed on the main window's screen first, so the full-screen state
        // takes that screen.
        viewer->setGeometry(screen);
        viewer->showFullScreen();
    }

private:
    // A guarded pointer, so a destroyed anchor reads as null and the fallback screens are used.
    QPointer<QWidget> anchor_;
};

// Fills the bitmap before drawing and the window's margins and empty states.
QColor Background(const QWidget* w)
{
    return SysColor(COLOR_BTNSHADOW, w->palette());
}

} // namespace

std::unique_ptr<ScreenInfo> MakeDesktopScreenInfo(QWidget* anchor)
{
    return std::make_unique<DesktopScreenInfo>(anchor);
}

QSize CFullScreen::ViewBitmapSize()
{
    return {g_viewWidth, g_viewHeight};
}

CFullScreen::CFullScreen(QWidget* ownerPane)
    : QWidget(ownerPane, Qt::Window | Qt::FramelessWindowHint), ownerPane_(ownerPane)
{
    setObjectName("FullScreen");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Single-shot: StartSlideTimer rearms it after each picture is shown, so the delay counts from
    // that picture and timeouts never queue up while a picture is prepared.
    slideTimer_.setSingleShot(true);
    connect(&slideTimer_, &QTimer::timeout, this, &CFullScreen::OnSlideTimer);
    screen_ = MakeDesktopScreenInfo(ownerPane);
    RegisterWidget(this, this);
}

CFullScreen::~CFullScreen()
{
    UnregisterWidget(this);
    DestroyTransition();
}

void CFullScreen::SetScreenInfo(std::unique_ptr<ScreenInfo> screen)
{
    // A null replacement is ignored; the constructor sets a desktop one, so screen_ is never null.
    if (screen)
        screen_ = std::move(screen);
}

void CFullScreen::SetStaticPicture(ImageKit* fullPicture, bool available)
{
    full_ = fullPicture;
    // A picture counts as static only when it is both available and non-null; the transformation
    // list starts over for each new picture.
    static_ = available && fullPicture;
    transforms_.clear();
}

void CFullScreen::SetAnimation(CPictureEx* animation, bool available)
{
    animation_ = animation;
    animationShown_ = available && animation;
}

LRESULT CFullScreen::WndProc(UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (message) {
    case WM_FULLSCREEN_COMMAND: return OnFullScreenCommand(int(wParam));
    case WM_CLOSE: close(); return 0;
    default: return 0;
    }
}

// --- commands ------------------------------------------------------------------

LRESULT CFullScreen::OnFullScreenCommand(int command)
{
    // Transformations work only in full-screen mode. The picture is changed in place and recorded,
    // and the bitmap is rebuilt even without a picture. The return value 0 tells a transformation
    // apart from a toggle.
    if (command >= 2 && command <= 5 && fullScreen_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (full_) {
            switch (command) {
            case 2: full_->Flip(); break;
            case 3: full_->Mirror(); break;
            case 4: full_->RotateLeft(); break;
            default: full_->RotateRight(); break;
            }
            transforms_.push_back(command);
        }
        LoadPicture();
        update();
        QGuiApplication::restoreOverrideCursor();
        return 0;
    }
    // Starting a slide show from windowed mode seeds the random generator from the clock. It marks
    // the first picture to get a fresh transition context when an effect is configured.
    if (command == 1 && !fullScreen_) {
        CrtSrand(uint32_t(std::time(nullptr) % 0x7FFFF));
        slideShow_ = true;
        firstTransition_ = theOptions.slideEffect != 0;
        Enter();
        return 1;
    }
    // Any other command, including 1 while already full screen, stops a running slide show and
    // toggles the mode.
    if (slideShow_)
        StopSlideShow();
    if (fullScreen_)
        Leave();
    else
        Enter();
    return 1;
}

void CFullScreen::Enter()
{
    // Leave restores this windowed geometry.
    savedGeometry_ = geometry();
    const QRect screen = screen_->ScreenRect(this);
    screen_->ShowFullScreen(this, screen);
    fullScreen_ = true;
    activateWindow();
    UpdateCursor();
    // An animation is moved to this window first. A slide show of an animation only arms the
    // timer, because there is no still picture to prepare.
    if (animationShown_)
        RetargetAnimation(this);
    if (slideShow_ && animationShown_) {
        StartSlideTimer();
        return;
    }
    // The placement's resize prepared nothing while the mode was off.
    LoadPicture();
    // In a slide show, LoadPicture has already drawn the picture or run its transition.
    if (!slideShow_)
        update();
}

void CFullScreen::Leave()
{
    fullScreen_ = false;
    dragging_ = false;
    // Drops the shown copy, so paintEvent draws only background until LoadPicture presents a new
    // one.
    presented_ = QImage();
    hide();
    setWindowState(Qt::WindowNoState);
    if (savedGeometry_.isValid())
        setGeometry(savedGeometry_);
    // The animation goes back to painting the pane.
    if (animation_)
        RetargetAnimation(ownerPane_);
    if (QWidget* main = ownerPane_ ? ownerPane_->window() : nullptr)
        main->activateWindow();
}

void CFullScreen::RetargetAnimation(QWidget* target)
{
    // The animation's thread asks its target to repaint after each frame.
    if (!animation_ || !animation_->IsLoaded() || animation_->GetTarget() == target)
        return;
    // Stopped, retargeted, then drawn once, so the new target shows the current frame at once.
    animation_->Stop();
    animation_->SetTarget(target);
    animation_->Draw();
}

void CFullScreen::StopSlideShow()
{
    // The timer stops before the transition is destroyed, so no timeout arrives for a show that is
    // being torn down.
    slideTimer_.stop();
    DestroyTransition();
    slideShow_ = false;
}

void CFullScreen::DestroyTransition()
{
    // Works when nothing exists: a null context is skipped, and resetting an empty window does
    // nothing.
    if (transition_) {
        TransitionDestroy(transition_);
        transition_ = nullptr;
    }
    transitionWindow_.reset();
}

// --- the picture -----------------------------------------------------------------

QSize CFullScreen::ScreenSize() const
{
    return screen_->ScreenRect(this).size();
}

QRect CFullScreen::TargetRect() const
{
    // A screen-sized rectangle aligned with the client area's bottom-right
    // corner: the whole client area in full-screen mode.
    const QSize screen = ScreenSize();
    // With a 1920x1080 screen and an equal client area this is (0,0). A 2000x1100 client area
    // gives (80,20), and paintEvent fills that top-left margin.
    return QRect(width() - screen.width(), height() - screen.height(), screen.width(), screen.height());
}

void CFullScreen::LoadPicture()
{
    // An animation in a slide show has no bitmap to prepare. The old transition is dropped, the
    // next one is created fresh, and the timer moves on after the delay.
    if (animationShown_ && slideShow_) {
        DestroyTransition();
        firstTransition_ = theOptions.slideEffect != 0;
        update();
        StartSlideTimer();
        return;
    }
    // Each picture starts unscrolled; PrepareViewBitmap sets the scroll flags again.
    scrollX_ = scrollY_ = 0;
    hScroll_ = vScroll_ = false;
    if (!fullScreen_)
        return;
    setFocus();
    const QSize screen = ScreenSize();
    // Recorded so resizeEvent rebuilds the bitmap only when the window's size really changes.
    preparedFor_ = size();
    if (!PrepareViewBitmap(screen))
        return;  // the slide show rests
    UpdateCursor();
    if (slideShow_) {
        DrawPicture();
        StartSlideTimer();
    } else {
        presented_ = view_;
    }
}

bool CFullScreen::PrepareViewBitmap(const QSize& screen)
{
    const int sw = screen.width();
    const int sh = screen.height();
    // Full Size (fitPage 1) keeps a large picture at its size for scrolling, except in a slide
    // show, where every picture is fitted.
    const bool fullSize = theOptions.fitPage == 1 && !slideShow_;
    if (full_ && full_->IsValid()) {
        const int W = full_->GetWidth();
        const int H = full_->GetHeight();
        // Example: a 5000x3000 picture on a 1920x1080 screen has its longer side capped at 2000
        // (divided by 2.5, giving 2000x1200). Each side is kept at least the screen's, so the
        // bitmap is 2000x1200. A picture that fits gets a screen-sized bitmap.
        if (fullSize && (W > sw || H > sh)) {
            double w = W;
            double h = H;
            if (std::max(W, H) > kMaxViewSide) {
                const double d = std::max(W, H) / double(kMaxViewSide);
                w /= d;
                h /= d;
            }
            g_viewWidth = std::max(int(w), sw);
            g_viewHeight = std::max(int(h), sh);
        } else {
            g_viewWidth = sw;
            g_viewHeight = sh;
        }
    }

    // The old bitmaps are released before the new one is allocated, so both are never held at
    // once.
    view_ = QImage();
    viewDib_ = kv::Dib24();
    try {
        // At least 1x1, so a zero size still yields a bitmap to fill. A null image or bad_alloc
        // shows a message and returns false, and LoadPicture then does not rearm the slide-show
        // timer.
        QImage bitmap(std::max(g_viewWidth, 1), std::max(g_viewHeight, 1), QImage::Format_RGB32);
        if (bitmap.isNull()) {
            theCoreUi().ShowMessage(LoadString(60023));
            return false;
        }
        view_ = std::move(bitmap);
    } catch (const std::bad_alloc&) {
        theCoreUi().ShowMessage(LoadString(60022));
        return false;
    }
    view_.fill(Background(this));
    // With no usable picture, the bitmap stays plain background and still counts as prepared.
    if (sw <= 0 || sh <= 0 || !static_ || !full_ || !full_->IsValid())
        return true;

    try {
        const int W = full_->GetWidth();
        const int H = full_->GetHeight();
        // Fit against the screen, or (Full Size) against the capped bitmap.
        const int boxW = fullSize ? g_viewWidth : sw;
        const int boxH = fullSize ? g_viewHeight : sh;
        QImage picture;
        int x = 0;
        int y = 0;
        // Example: a 4000x2000 picture in a 1920x1080 box gives r = max(2.083, 1.852) = 2.083, so
        // it is scaled to 1920x960 and placed at (0, 60).
        if (W > boxW || H > boxH) {
            const double r = std::max(double(W) / boxW, double(H) / boxH);
            const int nw = std::max(1, int(W / r));
            const int nh = std::max(1, int(H / r));
            ImageKit scaled;
            // A failed resample is handled like an allocation failure by the catch below.
            if (!full_->Resample(nw, nh, &scaled))
                throw std::bad_alloc();
            picture = ToQImage(scaled);
            x = int(unsigned(g_viewWidth - nw) >> 1);
            y = int(unsigned(g_viewHeight - nh) >> 1);
        } else {
            picture = ToQImage(*full_);
            x = int((g_viewWidth - W) * 0.5);
            y = int((g_viewHeight - H) * 0.5);
        }
        if (picture.isNull())
            throw std::bad_alloc();
        QPainter painter(&view_);
        painter.drawImage(x, y, picture);
        // The drawn size decides below whether the view scrolls, and in DrawPicture whether a
        // transition may run.
        shownWidth_ = picture.width();
        shownHeight_ = picture.height();
    } catch (const std::bad_alloc&) {
        // Out of memory while scaling: the view has no still picture.
        static_ = false;
        return true;
    }

    // Only Full Size scrolls. Example: a 2000x1200 picture on 1920x1080 can scroll 80 pixels
    // across and 120 down, so the offsets range over -80..0 and -120..0.
    if (fullSize && (shownWidth_ > sw || shownHeight_ > sh)) {
        if (shownWidth_ >= sw) {
            hScroll_ = true;
            maxScrollX_ = shownWidth_ - sw;
        }
        if (shownHeight_ >= sh) {
            vScroll_ = true;
            maxScrollY_ = shownHeight_ - sh;
        }
    }
    return true;
}

void CFullScreen::DrawPicture()
{
    const QSize screen = ScreenSize();
    const bool larger = shownWidth_ > screen.width() || shownHeight_ > screen.height();
    // A transition needs a slide show, a configured effect, a still picture and a picture that
    // fits the screen; otherwise the bitmap is shown directly.
    if (!larger && slideShow_ && theOptions.slideEffect && static_) {
        RunTransition();
        return;
    }
    presented_ = view_;
    repaint();
}

void CFullScreen::RunTransition()
{
    // A hidden window gets no transition, and presented_ keeps its old picture.
    if (!isVisible())
        return;
    const QRect target = TargetRect();
    // The engine's rectangle excludes its right and bottom edges, hence the +1.
    const kv::RasterRect rect{target.left(), target.top(), target.right() + 1, target.bottom() + 1};
    viewDib_ = Dib24FromQImage(view_);
    // The first picture of a show, or one after DestroyTransition, creates a new context and
    // window whose background is the window's current contents. Later pictures reuse the context
    // and take the grabbed screen as background, so each effect starts from what is visible.
    if (firstTransition_ || !transition_) {
        DestroyTransition();
        transitionWindow_ = std::make_unique<QtTransitionWindow>(this);
        transition_ = TransitionCreate();
        // The setup hook runs before the first start, so it can set the engine's seams.
        if (transitionSetup_)
            transitionSetup_(*transition_);
        // The background is what the window shows now.
        TransitionAttach(transition_, transitionWindow_.get(), &viewDib_, TransitionBackground::FromWindow(), &rect, 1,
                         0, 0, 0, kTransitionSecondEffect, kTransitionStep, kTransitionDelay);
        TransitionRandomEffect(transition_);
        TransitionStart(transition_, 0);
        firstTransition_ = false;
    } else {
        // The screen as it is (this window covers it) into a new bitmap.
        const kv::Dib24 screenCopy = transitionWindow_->GrabScreen();
        TransitionSetPicture(transition_, &viewDib_, 1, kv::ColorRef(-1));
        TransitionSetBackground(transition_, &screenCopy, 0);
        TransitionRandomEffect(transition_);
        TransitionStart(transition_, 0);
    }
    // After the effect, the window paints the view bitmap itself.
    presented_ = view_;
    emit TransitionFinished();
}

void CFullScreen::StartSlideTimer()
{
    if (slideShow_)
        slideTimer_.start(int(std::min<uint32_t>(theOptions.slideDelay, 2000000u) * 1000u));
}

void CFullScreen::OnSlideTimer()
{
    if (!slideShow_)
        return;
    // slideType 0 goes forward, 1 back, and anything else picks at random; lParam 1 marks the
    // request as coming from the timer.
    switch (theOptions.slideType) {
    case 0: ShowOther(WM_SHOW_NEXT_PICTURE, 1); break;
    case 1: ShowOther(WM_SHOW_PREV_PICTURE, 1); break;
    default: ShowOther(WM_SHOW_RANDOM_PICTURE, 1); break;
    }
}

void CFullScreen::ShowOther(UINT message, LPARAM lParam)
{
    // Without a main window the request is dropped, and the single-shot timer is not rearmed.
    if (mainWindow_)
        SendMessage(mainWindow_, message, PtrToWParam(sourceView_.data()), lParam);
}

// --- painting ------------------------------------------------------------------

void CFullScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Without a still picture, a shown animation paints its current frame instead.
    if (fullScreen_ && !static_ && animationShown_ && animation_) {
        PaintAnimation(painter);
        return;
    }
    // Outside full-screen mode, before a picture is presented, or without a still picture, only
    // the background is drawn.
    if (!fullScreen_ || presented_.isNull() || !static_) {
        painter.fillRect(rect(), Background(this));
        return;
    }
    const QRect target = TargetRect();
    if (target.x() > 0 || target.y() > 0)
        painter.fillRect(rect(), Background(this));
    // Scroll offsets are zero or negative, so the source rectangle starts at (-scrollX_,
    // -scrollY_). At offset (-80, -120), the window shows the picture from (80, 120).
    painter.drawImage(target.topLeft(), presented_, QRect(QPoint(-scrollX_, -scrollY_), target.size()));
}

void CFullScreen::PaintAnimation(QPainter& painter)
{
    painter.fillRect(rect(), Background(this));
    const QImage frame = animation_->CopyCanvas();
    if (frame.isNull())
        return;
    const QRect area = TargetRect();
    QSize size = frame.size();
    // A frame larger than the area is scaled down keeping its aspect; a smaller one is centred at
    // its own size. Example: 3000x1500 in 1920x1080 gives ratio 1.5625, so the frame becomes
    // 1920x960 at (0, 60).
    const bool larger = size.width() > area.width() || size.height() > area.height();
    if (larger) {
        const double ratio = std::max(double(size.width()) / area.width(), double(size.height()) / area.height());
        size = QSize(int(size.width() / ratio), int(size.height() / ratio));
    }
    QRect at(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2,
             size.width(), size.height());
    // A frame stretched down is drawn one pixel in and one pixel smaller.
    if (larger)
        at = QRect(at.x() + 1, at.y() + 1, at.width() - 1, at.height() - 1);
    painter.drawImage(at, frame);
}

void CFullScreen::resizeEvent(QResizeEvent*)
{
    // Only a still view outside a slide show is rebuilt on resize; a slide show keeps its bitmap
    // until the next picture.
    if (fullScreen_ && !slideShow_ && size() != preparedFor_) {
        LoadPicture();
        update();
    }
}

// --- keys, wheel and mouse ------------------------------------------------------

bool CFullScreen::ScrollBy(int dx, int dy)
{
    // Example: with maxScrollX_ 80, scrollX_ -76 and dx -8, the offset clamps to -80. Returns
    // false when nothing moved, which ends the arrow-key loop early.
    const int x = hScroll_ ? std::clamp(scrollX_ + dx, -maxScrollX_, 0) : scrollX_;
    const int y = vScroll_ ? std::clamp(scrollY_ + dy, -maxScrollY_, 0) : scrollY_;
    if (x == scrollX_ && y == scrollY_)
        return false;
    scrollX_ = x;
    scrollY_ = y;
    repaint();
    return true;
}

void CFullScreen::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageDown: ShowOther(WM_SHOW_NEXT_PICTURE, 0); break;
    case Qt::Key_PageUp: ShowOther(WM_SHOW_PREV_PICTURE, 0); break;
    case Qt::Key_Escape:
    case Qt::Key_Return:
    // Escape, Enter and Return send command 0, which stops a slide show and toggles the mode.
    case Qt::Key_Enter: OnFullScreenCommand(0); break;
    case Qt::Key_Space:
        if (mainWindow_)
            SendMessage(mainWindow_, WM_COMMAND, ID_PICTURE_CHECK, 0);
        break;
    case Qt::Key_Delete:
        if (mainWindow_)
            SendMessage(mainWindow_, WM_COMMAND, ID_PICTURE_DELETE, 0);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!static_)
            break;
        // Right shows more of the right side: the offset decreases.
        const int key = event->key();
        const int dx = key == Qt::Key_Left ? kArrowStep : key == Qt::Key_Right ? -kArrowStep : 0;
        const int dy = key == Qt::Key_Up ? kArrowStep : key == Qt::Key_Down ? -kArrowStep : 0;
        // A key toward a direction that cannot scroll does nothing.
        if ((dx && !hScroll_) || (dy && !vScroll_))
            break;
        for (int i = 0; i < kArrowSteps && ScrollBy(dx, dy); ++i) {
        }
        break;
    }
    default:
        // Unhandled keys reach QWidget only when there is no still picture.
        if (!static_)
            QWidget::keyPressEvent(event);
        break;
    }
}

void CFullScreen::wheelEvent(QWheelEvent* event)
{
    if (!static_ && !animationShown_)
        return;
    const int delta = event->angleDelta().y();
    // With the left button held or Control pressed, the wheel scrolls vertically by its raw angle
    // delta. Otherwise turning it down shows the next picture and up the previous one.
    if ((event->buttons() & Qt::LeftButton) || (event->modifiers() & Qt::ControlModifier)) {
        ScrollBy(0, delta);
        return;
    }
    if (delta < 0)
        ShowOther(WM_SHOW_NEXT_PICTURE, 0);
    else if (delta > 0)
        ShowOther(WM_SHOW_PREV_PICTURE, 0);
}

void CFullScreen::mousePressEvent(QMouseEvent* event)
{
    // A drag starts only in Full Size outside a slide show, when the picture can scroll; the
    // cursor becomes a closed hand.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        theOptions.fitPage == 1 && !slideShow_ && (hScroll_ || vScroll_)) {
        dragging_ = true;
        dragStart_ = event->position().toPoint();
        UpdateCursor();
    }
}

void CFullScreen::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        UpdateCursor();
    }
}

void CFullScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        UpdateCursor();
        return;
    }
    const QPoint at = event->position().toPoint();
    // Leaving the client area ends the drag instead of scrolling further.
    if (!rect().contains(at)) {
        dragging_ = false;
        UpdateCursor();
        return;
    }
    // Each move scrolls by the distance since the last event, so dragging right reveals more of
    // the picture's left side.
    const QPoint move = at - dragStart_;
    dragStart_ = at;
    ScrollBy(move.x(), move.y());
}

void CFullScreen::leaveEvent(QEvent*)
{
    if (dragging_) {
        dragging_ = false;
        UpdateCursor();
    }
}

void CFullScreen::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnFullScreenCommand(0);
}

void CFullScreen::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuProvider_ ? menuProvider_() : nullptr) {
        // The menu's first action becomes its default.
        menu->setDefaultAction(menu->actions().value(0));
        menu->popup(event->globalPos());
    }
}

void CFullScreen::closeEvent(QCloseEvent* event)
{
    // Closing stops the slide show and clears the mode, so the next command starts from windowed
    // state.
    StopSlideShow();
    fullScreen_ = false;
    QWidget::closeEvent(event);
}

void CFullScreen::UpdateCursor()
{
    // An open hand marks a scrollable Full Size view and a closed hand a drag. During a slide show
    // the cursor is hidden when the option asks for it.
    if (theOptions.fitPage == 1 && (hScroll_ || vScroll_) && !slideShow_)
        setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else if (slideShow_ && theOptions.slideHideCursor)
        setCursor(Qt::BlankCursor);
    else
        setCursor(Qt::ArrowCursor);
}

} // namespace kv
