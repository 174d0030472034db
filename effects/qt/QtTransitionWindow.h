#pragma once
// The transition engine's window on Qt: a widget whose paint the engine
// answers while a context is attached.
//
// An event filter stands in for subclassing the window: while installed it
// hands the widget's paint events to TransitionWndProc, which paints the work
// image (the widget's own paintEvent then does not run) or captures the
// background from the widget's own painting. Qt cannot grab a widget from
// inside its own paint event, so a capture lets the widget paint itself and
// takes the copy right after, from a queued call. A synchronous run presents each
// frame with repaint() (so transitions must be started outside a paint
// event); an asynchronous run asks for update() through a queued call and
// never touches the widget from the engine's thread. The widget is held by a
// QPointer: once it is destroyed every call does nothing.
//
// The caller owns this object and keeps it alive while a context is attached
// to it.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "effects/TransitionWindow.h"

class QtTransitionWindow : public QObject, public TransitionWindow {
public:
    explicit QtTransitionWindow(QWidget* widget);
    ~QtTransitionWindow() override;

    QWidget* Widget() const { return widget_; }

    kv::RasterRect ClientRect() override;
    kv::Dib24 GrabContent(const kv::RasterRect& rect) override;
    kv::Dib24 GrabScreen() override;
    void Subclass() override;
    void Unsubclass() override;
    void PaintImage(const kv::Dib24& image, int x, int y) override;
    void PresentNow(const kv::Region& region) override;
    void InvalidateAsync(const kv::Region& region) override;
    std::vector<TransitionChildWindow> ChildWindows() override;
    void RepaintChild(size_t index) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    bool filtering_ = false;
    bool grabbing_ = false;  // the widget paints itself for a grab
    bool captureQueued_ = false;
    QImage frame_;           // reused for every painted frame
    QMetaObject::Connection destroyed_;
};
