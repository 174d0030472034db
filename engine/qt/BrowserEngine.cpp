/*
 * Sets Chromium's switches before the application exists, makes the single off-the-record profile
 * for hidden pages, and warms up the engine over later turns of the event loop. StartBrowserEngine
 * and EngineStarted share g_engineState and g_engineReady. While the state is Starting, callbacks
 * queue; they all run once the first blank page has loaded. The globals carry no lock, so every
 * call here belongs on the GUI thread.
 */
#include "engine/qt/BrowserEngine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <unistd.h>

#include <vector>

namespace kv {

namespace {

// Only the page's own document, which the host writes as a data: URL, may
// load; scripts, pictures, frames, style sheets and XHR go nowhere.
class OfflineInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Only a main-frame data: URL passes; a data: URL in a subframe, and every other request,
        // is blocked.
        const bool ownDocument = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
                                 info.requestUrl().scheme() == QLatin1String("data");
        info.block(!ownDocument);
    }
};

void AppendChromiumFlags(const QByteArray& flags)
{
    QByteArray current = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const QByteArray& flag : flags.split(' ')) {
        // A flag's name is the text before '=', or the whole flag when it has none. A name already
        // in the variable is not added again, so a value set outside the program stays.
        const QByteArray name = flag.left(flag.indexOf('=') < 0 ? flag.size() : flag.indexOf('='));
        if (!current.contains(name))
            current += (current.isEmpty() ? "" : " ") + flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", current);
}

} // namespace

void PrepareBrowserEngine(int rendererLimit)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QByteArray flags = "--disable-background-networking --disable-renderer-backgrounding --renderer-process-limit=" +
                       QByteArray::number(rendererLimit);
    // With an effective user id of 0, the sandbox is turned off through the environment and the
    // GPU process is disabled.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        flags += " --disable-gpu";
    }
    AppendChromiumFlags(flags);
}

QWebEngineProfile* HiddenBrowserProfile()
{
    // Made on the first call only; its parent is the application object, so it lives until the
    // application ends.
    static QWebEngineProfile* profile = [] {
        auto* p = new QWebEngineProfile(QCoreApplication::instance());  // off the record: no storage name
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->setSpellCheckEnabled(false);
        p->setUrlRequestInterceptor(new OfflineInterceptor(p));
        QObject::connect(p, &QWebEngineProfile::downloadRequested,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
        return p;
    }();
    return profile;
}

namespace {

enum class EngineState { Cold, Starting, Started };
EngineState g_engineState = EngineState::Cold;
std::vector<std::function<void()>> g_engineReady;

void EngineStarted()
{
    // The state is set before the callbacks run, so a callback that calls StartBrowserEngine has
    // its own ready run at once instead of queued in a list already taken.
    g_engineState = EngineState::Started;
    std::vector<std::function<void()>> ready;
    ready.swap(g_engineReady);
    for (const auto& f : ready)
        if (f)
            f();
}

} // namespace

void StartBrowserEngine(std::function<void()> ready)
{
    if (g_engineState == EngineState::Started) {
        if (ready)
            ready();
        return;
    }
    // An empty ready is queued too; EngineStarted skips it.
    g_engineReady.push_back(std::move(ready));
    if (g_engineState == EngineState::Starting)
        return;
    g_engineState = EngineState::Starting;
    // The profile, the page and its HTML are made on three separate turns of the event loop, none
    // of them long.
    QTimer::singleShot(0, qApp, [] {
        QWebEngineProfile* profile = HiddenBrowserProfile();
        QTimer::singleShot(0, qApp, [profile] {
            auto* page = new QWebEnginePage(profile, qApp);
            // loadFinished marks the engine started whether the load succeeded or not; the page is
            // deleted later.
            QObject::connect(page, &QWebEnginePage::loadFinished, page, [page](bool) {
                page->deleteLater();
                EngineStarted();
            });
            QTimer::singleShot(0, page, [page] { page->setHtml(QStringLiteral("<html></html>")); });
        });
    });
}

bool BrowserEngineStarted() { return g_engineState == EngineState::Started; }

void RunEventLoopFor(unsigned ms)
{
    QEventLoop loop;
    // The loop is the timer's context, so the quit is dropped if the loop is gone.
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace kv
