#include "effects/qt/QtTransitionWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include "effects/TransitionContext.h"
#include "effects/qt/QtDib.h"

namespace {

QRect ToQRect(const kv::RasterRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

} // namespace

QtTransitionWindow::QtTransitionWindow(QWidget* widget) : widget_(widget) {}

QtTransitionWindow::~QtTransitionWindow()
{
    Unsubclass();
}

kv::RasterRect QtTransitionWindow::ClientRect()
{
    if (!widget_)
        return {};
    return kv::RasterRect{0, 0, widget_->width(), widget_->height()};
}

kv::Dib24 QtTransitionWindow::GrabContent(const kv::RasterRect& rect)
{
    if (!widget_ || rect.IsEmpty())
        return kv::Dib24(rect.Width(), rect.Height());
    // The widget's own painting, never the engine's work image.
    const bool was = grabbing_;
    grabbing_ = true;
    const QPixmap pixmap = widget_->grab(ToQRect(rect));
    grabbing_ = was;
    return Dib24FromQImage(pixmap.toImage());
}

kv::Dib24 QtTransitionWindow::GrabScreen()
{
    if (!widget_)
        return {};
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("wayland") &&
        platform != QLatin1String("minimal")) {
        if (QScreen* screen = widget_->screen()) {
            const QPixmap shot = screen->grabWindow(0);
            if (!shot.isNull())
                return Dib24FromQImage(shot.toImage());
        }
    }
    // No screen copy on this platform: the animated widget covers the screen
    // and shows the work image, so its own grab is the same picture.
    return Dib24FromQImage(widget_->grab().toImage());
}

void QtTransitionWindow::Subclass()
{
    if (!widget_ || filtering_)
        return;
    widget_->installEventFilter(this);
    destroyed_ = connect(widget_, &QObject::destroyed, this,
                         [this] { TransitionWndProc(this, TransitionMessage::Destroy); });
    filtering_ = true;
}

void QtTransitionWindow::Unsubclass()
{
    if (!filtering_)
        return;
    if (widget_)
        widget_->removeEventFilter(this);
    disconnect(destroyed_);
    filtering_ = false;
}

bool QtTransitionWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != widget_ || event->type() != QEvent::Paint || grabbing_)
        return false;
    if (TransitionCapturePending(this)) {
        // The widget paints its own content now; the engine takes its copy
        // once this paint is over.
        if (!captureQueued_) {
            captureQueued_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    captureQueued_ = false;
                    if (TransitionCapturePending(this))
                        TransitionWndProc(this, TransitionMessage::Paint);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
    return TransitionWndProc(this, TransitionMessage::Paint);
}

void QtTransitionWindow::PaintImage(const kv::Dib24& image, int x, int y)
{
    if (!widget_ || image.IsNull())
        return;
    Dib24ToQImage(image, frame_);
    QPainter painter(widget_);
    painter.drawImage(x, y, frame_);
}

void QtTransitionWindow::PresentNow(const kv::Region& region)
{
    if (widget_ && widget_->isVisible() && !region.IsEmpty())
        widget_->repaint(ToQRect(region.Bounds()));
}

void QtTransitionWindow::InvalidateAsync(const kv::Region& region)
{
    const QRect r = ToQRect(region.Bounds());
    // Runs on the widget's thread; dropped when this object is gone.
    QMetaObject::invokeMethod(
        this,
        [this, r] {
            if (widget_)
                widget_->update(r);
        },
        Qt::QueuedConnection);
}

std::vector<TransitionChildWindow> QtTransitionWindow::ChildWindows()
{
    // Qt draws child widgets above their parent's paint by itself.
    return {};
}

void QtTransitionWindow::RepaintChild(size_t /*index*/) {}
