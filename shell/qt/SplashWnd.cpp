/*
 * Shows one splash window at a time while the main frame is built, and removes it once a readiness
 * callback reports the frame ready. ShowSplashScreen creates the window only when splashes are
 * enabled and none is showing. The constructor registers the window as a message target and starts
 * a timer; each tick reaches OnTimer through WndProc and polls the callback. The file-scope flag
 * and the guarded pointer are the shared state. The guarded pointer empties itself when the window
 * is deleted on close, so Current and the next ShowSplashScreen then see no splash.
 */
#include "shell/qt/SplashWnd.h"

#include <QApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"

namespace kv {
namespace {

// False until EnableSplashScreen(true), so ShowSplashScreen does nothing before that call.
bool g_splashEnabled = false;
QPointer<CSplashWnd> g_splash;

} // namespace

void CSplashWnd::EnableSplashScreen(bool enable) { g_splashEnabled = enable; }

CSplashWnd* CSplashWnd::Current() { return g_splash.data(); }

void CSplashWnd::ShowSplashScreen(QWidget* mainWindow, std::function<bool()> mainFrameReady)
{
    // A call while a splash is already up returns without making a second one.
    if (!g_splashEnabled || g_splash)
        return;
    auto* splash = new CSplashWnd(mainWindow, std::move(mainFrameReady));
    // Without a registered handle no timer can tick, and the splash would never close, so the
    // window is dropped at once.
    if (!splash->hwnd_) {
        delete splash;
        return;
    }
    g_splash = splash;
    splash->show();
    splash->repaint();  // painted at once: the frame is built without an event loop
    // Lets the show and the paint go through before frame building continues; user input is
    // excluded so clicks and keys are not handled meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

CSplashWnd::CSplashWnd(QWidget* mainWindow, std::function<bool()> mainFrameReady)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      mainWindow_(mainWindow), ready_(std::move(mainFrameReady))
{
    setObjectName(QStringLiteral("splash"));
    // Because of this, close() in OnTimer deletes the window; the destructor unregisters it and
    // the QPointer g_splash becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(kWidth, kHeight);
    // Centres on the available area: for one centred at (960, 540), rect().center() is (199, 124),
    // so the top-left lands at (761, 416).
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // SetTimer and KillTimer address this handle; a null handle makes ShowSplashScreen delete the
    // window.
    hwnd_ = RegisterWidget(this, this, 0);
    if (hwnd_)
        SetTimer(hwnd_, kTimerId, kTimerMs);
}

CSplashWnd::~CSplashWnd() { UnregisterWidget(this); }

LRESULT CSplashWnd::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    // Only the splash timer's ticks are acted on; every message returns 0.
    if (message == WM_TIMER && wParam == kTimerId)
        OnTimer();
    return 0;
}

void CSplashWnd::OnTimer()
{
    // An empty callback counts as ready, so the first tick closes the splash; false keeps it up
    // for another 750 ms.
    if (ready_ && !ready_())
        return;
    // The timer stops before close() so no further tick can reach a deleted window.
    KillTimer(hwnd_, kTimerId);
    close();  // deletes the window
    if (mainWindow_)
        mainWindow_->repaint();
}

QPixmap CSplashWnd::Picture(qreal devicePixelRatio)
{
    // The pixmap has device-pixel size but is tagged with the ratio, so drawing in 400x250 logical
    // units stays sharp: at ratio 2 it is 800x500.
    QPixmap picture(QSize(kWidth, kHeight) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(0x1f, 0x3b, 0x5c));
    sky.setColorAt(1, QColor(0x3f, 0x7c, 0xac));
    p.fillRect(QRect(0, 0, kWidth, kHeight), sky);
    // Three stacked picture frames.
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // Frames start at (262, 40), (280, 54) and (298, 68), each 96x72; the last ends at x 394,
    // inside the 400-wide picture.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRect(262 + i * 18, 40 + i * 14, 96, 72));
    QFont title = QApplication::font();
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(28, 120, kWidth - 56, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrovane"));
    QFont line = QApplication::font();
    line.setPixelSize(14);
    p.setFont(line);
    p.setPen(QColor(0xdd, 0xe8, 0xf2));
    p.drawText(QRect(30, 172, kWidth - 60, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Finds pictures on web sites, downloads them and keeps them in collections."));
    p.setPen(QColor(0xb0, 0xc8, 0xde));
    p.drawText(QRect(30, kHeight - 30, kWidth - 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
    return picture;
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The picture is rebuilt on each paint at the widget's current ratio, so a screen with another
    // scale gets a matching pixmap.
    painter.drawPixmap(0, 0, Picture(devicePixelRatioF()));
}

} // namespace kv
