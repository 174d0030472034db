#pragma once
// The splash window: a 400 x 250 picture, centred, on top, without caption,
// shown while the main frame is built.
//
// Use (application and main frame):
//     CSplashWnd::EnableSplashScreen(theOptions.showSplash != 0);
//     ... at the start of the frame's creation:
//     CSplashWnd::ShowSplashScreen(this, [] { return g_bMainFrameReady != 0; });
// The splash is painted at once; a 750 ms timer then asks the frame whether
// it is ready, and at the first tick that finds it ready the splash goes and
// the main window is painted at once. The window deletes itself.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/messages/MessageTarget.h"

namespace kv {

class CSplashWnd : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr unsigned kTimerMs = 750;
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 250;

    static void EnableSplashScreen(bool enable);
    static void ShowSplashScreen(QWidget* mainWindow, std::function<bool()> mainFrameReady);
    // The splash on the screen, or nullptr.
    static CSplashWnd* Current();

    ~CSplashWnd() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CSplashWnd(QWidget* mainWindow, std::function<bool()> mainFrameReady);
    void OnTimer();
    static QPixmap Picture(qreal devicePixelRatio);

    // Repainted when the splash goes; a frame that went first is not touched.
    QPointer<QWidget> mainWindow_;
    std::function<bool()> ready_;
    HWND hwnd_ = nullptr;
};

} // namespace kv
