#include "engine/qt/XBrowser.h"

#include <algorithm>

#include <QFile>
#include <QJsonArray>
#include <QWebEngineFullScreenRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWidget>


#include "engine/qt/BrowserModules.h"
#include "engine/qt/BrowserScripts.h"
#include "engine/qt/GuiStall.h"
#include "engine/qt/RendererWatch.h"
#include "platform/hook/WindowCallHook.h"
#include "platform/text/Text.h"

namespace {

constexpr int kMessageBoxOk = 0;
constexpr int kMessageBoxOkCancel = 1;

QString FromBytes(std::string_view bytes)
{
    return QString::fromStdString(kv::DisplayUtf8(bytes));
}

std::string ToBytes(const QString& text)
{
    return text.toStdString();
}

// A script of BrowserScripts.h with the page's link limit put in.
QString WithLinkLimit(const char* script)
{
    QString text = QString::fromLatin1(script);
    text.replace(QLatin1String(kv::browser_scripts::kMaxLinksMark), QString::number(kMaxPageLinks));
    return text;
}

// The page URL as the document's URL; one without a scheme is taken as http.
QUrl DocumentUrl(const std::string& pageUrl)
{
    QUrl url(FromBytes(pageUrl), QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url = QUrl(QStringLiteral("http://") + FromBytes(pageUrl), QUrl::TolerantMode);
    return url;
}

// A page a script opened as a new window: its first navigation is handed to
// the page that opened it, and it goes away without ever loading anything.
class WindowCatcher final : public QWebEnginePage {
public:
    WindowCatcher(QWebEngineProfile* profile, CXBrowser* opener) : QWebEnginePage(profile, opener), m_opener(opener)
    {
        QTimer::singleShot(CXBrowser::kScriptBudgetMs, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (m_opener != nullptr)
            m_opener->CaptureNewWindow(url);
        m_opener = nullptr;
        deleteLater();
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    QPointer<CXBrowser> m_opener;
};

} // namespace

CXBrowser::CXBrowser(QWebEngineProfile* profile, bool visible, QWidget* owner, QObject* parent)
    : QWebEnginePage(profile, parent), m_visible(visible), m_owner(owner), m_budget([this] { BudgetSpent(); })
{
    kv::LoadBrowserModules();
    if (!m_visible)
        HiddenPages().push_back(this);
    connect(this, &QWebEnginePage::loadFinished, this, &CXBrowser::OnBlankLoaded);
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this,
            [](QWebEngineFullScreenRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& geometry) {
        kv::WindowCallArgs args;
        args.window = m_owner.data();
        args.arg[0] = geometry.x();
        args.arg[1] = geometry.y();
        args.arg[2] = geometry.width();
        args.arg[3] = geometry.height();
        kv::CallWindowFunction(kv::BrowserModule::Frame, "SetWindowPos", args);
    });
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int) {
        if (status == NormalTerminationStatus || m_stage == Stage::Idle)
            return;
        const kv::CRendererWatch& watch = kv::CRendererWatch::Instance();
        if (watch.EndedForSize(this)) {
            // Ended for its size while this page was the last to begin its
            // work there: the page fails for its size only once it grew a
            // renderer past the bound alone. Until then it is loaded again in
            // a fresh renderer (once, or while others worked beside it there,
            // as often as a page is loaded again); the others in the ended
            // renderer are loaded again too.
            const bool alone = m_triedAlone && watch.EndedForSizeAlone(this);
            if (!alone && (!m_triedAlone || m_reloads < kMaxReloads)) {
                m_triedAlone = true;
                Reload();
                return;
            }
            m_tooLarge = alone;
            Finish(false);
            return;
        }
        if (m_stage == Stage::Blank && !m_blankRestarted) {
            // Nothing of this page ran yet: its blank document starts again
            // in a fresh renderer when the failed load is told.
            m_blankRestarted = m_blankRestartPending = true;
            return;
        }
        if (status == KilledTerminationStatus && m_reloads < kMaxReloads) {
            // Ended from outside: the host ends the renderer of a page that
            // ran out of time, and this page only shared it.
            Reload();
            return;
        }
        Finish(false);  // a crashed renderer fails this page only
    });
    if (m_visible) {
        connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
            ShowStatus(url.isEmpty() ? this->url().toString() : url);
        });
        connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) { ShowStatus(url.toString()); });
    } else {
        ApplyHiddenSettings();
    }
}

std::vector<CXBrowser*>& CXBrowser::HiddenPages()
{
    static std::vector<CXBrowser*> pages;
    return pages;
}

CXBrowser::~CXBrowser()
{
    std::erase(HiddenPages(), this);
    // The engine answers the scripts still pending while the page object is
    // torn down, after this part of it is gone: those answers do nothing.
    *m_alive = false;
    m_budget.Stop();
    EndWork();
}

void CXBrowser::SetOwner(QWidget* owner)
{
    m_owner = owner;
}

void CXBrowser::ApplyHiddenSettings()
{
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
}

void CXBrowser::AttachControl()
{
    if (m_visible)
        kv::RestoreWindowCallHook();
    else
        kv::InstallWindowCallHook();
}

bool CXBrowser::OpenUrl()
{
    const QUrl url = DocumentUrl(PageUrl());
    if (!url.isValid())
        return false;
    load(url);
    return true;
}

void CXBrowser::LoadHtml(const std::string& scriptPage, const std::string& pageUrl)
{
    Abandon();
    m_reloads = 0;
    m_tooLarge = false;
    m_triedAlone = false;
    m_pageMark = kv::StallMark::Now();
    AttachControl();
    m_resolver.SetPageUrl(pageUrl);
    m_scriptPage = scriptPage;
    StartBlank();
}

void CXBrowser::BudgetSpent()
{
    // A renderer runs one script at a time: while the script of another page
    // there holds it, this page's own work cannot go on. It waits for that
    // page (the one that began its work there after this one), once a load,
    // as long as a page may wait for a renderer: that page's own budget ends
    // its script, and the renderer with it, and this page is then loaded
    // again in a fresh one (or goes on where it was).
    if (!m_waitedForSharer && AnotherPageWorksInRenderer()) {
        m_waitedForSharer = true;
        kv::CRendererWatch::Instance().WaitsForNeighbour(this);
        m_budget.Start(kRendererWaitMs, m_pageMark);
        emit Waiting();
        return;
    }
    if (m_stage == Stage::Poll) {
        // Written, and still loading: stopped, and read as it stands.
        triggerAction(QWebEnginePage::Stop);
        Trigger();
        return;
    }
    // The page did not settle in time: it fails, and whatever its scripts
    // still do is cut off with it.
    m_rendererBusy = m_stage != Stage::Blank && m_stage != Stage::Restart;
    triggerAction(QWebEnginePage::Stop);
    Finish(false);
}

bool CXBrowser::AnotherPageWorksInRenderer() const
{
    const qint64 pid = renderProcessPid();
    if (pid <= 0 || !Working())
        return false;
    // The page that began its work there last holds the renderer: a page
    // began only while the renderer was free of the others' scripts.
    return std::ranges::any_of(HiddenPages(), [&](const CXBrowser* page) {
        return page != this && page->Working() && page->m_begunOrder > m_begunOrder &&
               page->renderProcessPid() == pid;
    });
}

bool CXBrowser::Working() const
{
    switch (m_stage) {
    case Stage::Write:
        return m_writeBegun;
    case Stage::Poll:
    case Stage::Trigger:
    case Stage::Collect:
        return true;
    default:
        return false;
    }
}

void CXBrowser::StartBlank()
{
    ++m_run;
    m_rendererBusy = m_blankRestarted = m_blankRestartPending = false;
    m_waitedForSharer = false;
    m_links.clear();
    m_capped = false;
    // A small document carries the page URL (the page itself may be larger
    // than a data URL can hold); the page is then written into it.
    StartStage(Stage::Blank, kBlankWaitMs);
    setHtml(QStringLiteral("<html></html>"), DocumentUrl(PageUrl()));
}

void CXBrowser::Reload()
{
    // Nothing the dead renderer still answers counts; the page starts again
    // from its blank document on the next turn, out of the engine's signal.
    ++m_reloads;
    ++m_run;
    EndWork();
    m_stage = Stage::Restart;
    m_budget.Start(kBlankWaitMs, m_pageMark);
    const unsigned run = m_run;
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_run && m_stage == Stage::Restart)
            StartBlank();
    });
    emit Waiting();
}

void CXBrowser::Abandon()
{
    m_budget.Stop();
    EndWork();
    if (m_stage != Stage::Idle) {
        m_rendererBusy = m_stage != Stage::Blank && m_stage != Stage::Restart;
        triggerAction(QWebEnginePage::Stop);
    }
    m_stage = Stage::Idle;
    m_scriptPage.clear();
    m_scriptPage.shrink_to_fit();
    ++m_run;
}

void CXBrowser::StartStage(Stage stage, int budgetMs)
{
    m_stage = stage;
    m_budget.Start(budgetMs, m_pageMark);
}

void CXBrowser::StartWorkStage(Stage stage, int budgetMs)
{
    m_stage = stage;
    StartWorkBudget(budgetMs);
}

void CXBrowser::StartWorkBudget(int budgetMs)
{
    m_budget.StartWork(budgetMs, m_workWallMs, m_workMark, m_pageMark,
                       [this] { return kv::CRendererWatch::Instance().WorkMs(this); });
}

void CXBrowser::OnBlankLoaded(bool ok)
{
    if (m_stage != Stage::Blank)
        return;
    if (!ok && m_blankRestartPending) {
        m_blankRestartPending = false;
        StartStage(Stage::Blank, kBlankWaitMs);
        setHtml(QStringLiteral("<html></html>"), DocumentUrl(PageUrl()));
        return;
    }
    if (!ok) {
        Finish(false);
        return;
    }
    // Writing a page runs its inline scripts; a large page takes its time to
    // parse, so its budget grows with it. The budget starts when the renderer
    // begins the write (its first statement tells), not while the renderer
    // still runs another page's script.
    m_writeBudgetMs = m_writeBudgetOverrideMs > 0
                          ? m_writeBudgetOverrideMs
                          : kBlankPolls * kBlankPollMs + static_cast<int>(m_scriptPage.size() >> 20) * kWriteMsPerMB;
    // The page's work as a whole, by the clock: ScriptPageWorkMs of its size.
    m_workWallMs = script_page::kWallPerWork * (m_writeBudgetMs + kWritePolls * kWritePollMs + 3 * kScriptBudgetMs);
    m_writeBegun = false;
    m_beginMark = QStringLiteral("kv-write-begun-%1").arg(m_run);
    const QByteArray text =
        QJsonDocument(QJsonArray{FromBytes(m_scriptPage)}).toJson(QJsonDocument::Compact);
    const QString script = QStringLiteral("console.log('") + m_beginMark + QStringLiteral("');document.open();") +
                           WithLinkLimit(kv::browser_scripts::kCaptureShim) + QStringLiteral("document.write(") +
                           QString::fromUtf8(text.mid(1, text.size() - 2)) + QStringLiteral(");document.close();true");
    StartStage(Stage::Write, kRendererWaitMs);
    const unsigned run = m_run;
    runJavaScript(script, [this, run, alive = m_alive](const QVariant&) {
        if (*alive && run == m_run && m_stage == Stage::Write) {
            StartWorkStage(Stage::Poll, kWritePolls * kWritePollMs + kScriptBudgetMs);
            PollReadyState(0);
        }
    });
}

void CXBrowser::PollReadyState(int poll)
{
    const unsigned run = m_run;
    runJavaScript(QStringLiteral("document.readyState"), [this, run, poll, alive = m_alive](const QVariant& state) {
        if (!*alive || run != m_run || m_stage != Stage::Poll)
            return;
        if (state.toString() == QLatin1String("complete")) {
            Trigger();
        } else if (poll >= kWritePolls) {
            triggerAction(QWebEnginePage::Stop);  // still busy: stopped, and analysed as it stands
            Trigger();
        } else {
            QTimer::singleShot(kWritePollMs, this, [this, run, poll] {
                if (run == m_run && m_stage == Stage::Poll)
                    PollReadyState(poll + 1);
            });
        }
    });
}

void CXBrowser::Trigger()
{
    StartWorkStage(Stage::Trigger, kScriptBudgetMs);
    const unsigned run = m_run;
    runJavaScript(QLatin1String(kv::browser_scripts::kTriggerElements), [this, run, alive = m_alive](const QVariant&) {
        if (!*alive || run != m_run || m_stage != Stage::Trigger)
            return;
        // Form submissions start their navigation in a later task of the
        // page: let those run before collecting.
        QTimer::singleShot(0, this, [this, run] {
            if (run == m_run && m_stage == Stage::Trigger)
                Collect();
        });
    });
}

void CXBrowser::Collect()
{
    StartWorkStage(Stage::Collect, kScriptBudgetMs);
    const unsigned run = m_run;
    runJavaScript(WithLinkLimit(kv::browser_scripts::kCollectLinks), [this, run, alive = m_alive](const QVariant& json) {
        if (!*alive || run != m_run || m_stage != Stage::Collect)
            return;
        TakeCollected(json.toString());
        Finish(true);
    });
}

void CXBrowser::TakeCollected(const QString& json)
{
    const QJsonObject collected = QJsonDocument::fromJson(json.toUtf8()).object();
    // Navigations first, in the order the page made them, then the links of
    // the document.
    // No more than the page's link limit, whatever the page did to the
    // scripts that counted them.
    if (collected.value(QLatin1String("more")).toBool())
        m_capped = true;
    std::vector<CapturedLink> navigations;
    for (const QJsonValue& entry : collected.value(QLatin1String("nav")).toArray()) {
        if (navigations.size() + m_links.size() >= kMaxPageLinks) {
            m_capped = true;
            break;
        }
        const QJsonArray pair = entry.toArray();
        const std::string url = CapturedNavigationUrl(ToBytes(pair.at(0).toString()));
        if (!url.empty())
            navigations.push_back(CapturedLink{url, std::string(), ToBytes(pair.at(1).toString())});
    }
    m_links.insert(m_links.begin(), navigations.begin(), navigations.end());
    for (const QJsonValue& entry : collected.value(QLatin1String("links")).toArray()) {
        if (m_links.size() >= kMaxPageLinks) {
            m_capped = true;
            break;
        }
        const QJsonArray pair = entry.toArray();
        std::string url = m_resolver.CollectedUrl(ToBytes(pair.at(0).toString()));
        if (!url.empty())
            m_links.push_back(CapturedLink{std::move(url), ToBytes(pair.at(1).toString().left(kMaxLinkTitle)), {}});
    }
}

long CXBrowser::RendererMemoryKB() const
{
    const qint64 pid = renderProcessPid();
    if (pid <= 0)
        return 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

bool CXBrowser::EndRenderer()
{
    return kv::EndRendererProcess(pid_t(renderProcessPid()));
}

void CXBrowser::Finish(bool ok)
{
    if (m_stage == Stage::Idle)
        return;
    m_budget.Stop();
    EndWork();
    m_stage = Stage::Idle;
    m_scriptPage.clear();
    m_scriptPage.shrink_to_fit();
    ++m_run;
    emit Loaded(ok);
}

void CXBrowser::BeginWork()
{
    static uint64_t begun = 0;
    m_begunOrder = ++begun;
    // Alone: no other page alive worked in this renderer (what a page did
    // there stays in it until the page leaves it).
    const qint64 pid = renderProcessPid();
    const bool alone = std::ranges::none_of(
        HiddenPages(), [&](const CXBrowser* page) { return page != this && page->m_workPid == pid; });
    m_workPid = pid;
    kv::CRendererWatch::Instance().Watch(this, pid_t(pid), alone);
    emit Begun();
}

void CXBrowser::EndWork()
{
    kv::CRendererWatch::Instance().Unwatch(this);
}

void CXBrowser::Capture(const QString& url, const std::string& post)
{
    std::string text = CapturedNavigationUrl(ToBytes(url));
    if (text.empty())
        return;
    if (m_links.size() >= kMaxPageLinks)
        m_capped = true;
    else
        m_links.push_back(CapturedLink{std::move(text), std::string(), post});
}

void CXBrowser::CaptureNewWindow(const QUrl& url)
{
    if (m_stage != Stage::Idle)
        Capture(url.toString(QUrl::FullyEncoded), std::string());
}

bool CXBrowser::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    if (m_visible)
        return true;
    // The page's own document passes; everything the page itself starts was
    // normally caught where it started (the capture script), and what gets
    // this far is captured here and cancelled.
    if (m_stage == Stage::Blank && isMainFrame && url.scheme() == QLatin1String("data"))
        return true;
    if (m_stage != Stage::Idle)
        Capture(url.toString(QUrl::FullyEncoded), std::string());
    return false;
}

QWebEnginePage* CXBrowser::createWindow(WebWindowType)
{
    if (m_visible || m_stage == Stage::Idle)
        return nullptr;  // refused
    return new WindowCatcher(profile(), this);
}

void CXBrowser::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    if (m_visible) {
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
        return;
    }
    HiddenMessageBoxAnswer(kMessageBoxOk, 0);  // OK, and nothing is shown
}

bool CXBrowser::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    if (m_visible)
        return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
    return HiddenMessageBoxAnswer(kMessageBoxOkCancel, 0) == kIdOk;
}

bool CXBrowser::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result)
{
    // A prompt is a dialog box of the document: while hidden browsers are in
    // use, it is cancelled without being made.
    if (!m_visible) {
        kv::InstallWindowCallHook();
        if (!kv::WindowCallHookInstalled())
            return false;  // a hidden page never gets a dialog box, whatever the tables hold
    }
    kv::PromptCall prompt{msg, defaultValue};
    kv::WindowCallArgs args;
    args.window = m_owner.data();
    args.arg[0] = reinterpret_cast<intptr_t>(&prompt);
    if (kv::CallWindowFunction(kv::BrowserModule::Document, "DialogBoxParamW", args) != kIdOk)
        return false;
    if (result != nullptr)
        *result = prompt.text;
    return true;
}

void CXBrowser::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                         const QString&)
{
    // A page's console is nobody's business here; the write's first
    // statement says the renderer has begun it (the page's own scripts come
    // after it), and the write's budget starts.
    if (!m_visible && m_stage == Stage::Write && !m_writeBegun && message == m_beginMark) {
        m_writeBegun = true;
        m_workMark = kv::StallMark::Now();
        BeginWork();
        StartWorkBudget(m_writeBudgetMs);
    }
}

void CXBrowser::ShowStatus(const QString& status)
{
    if (m_owner == nullptr)
        return;
    const std::string caption = LoginFormCaption(ToBytes(status), PageUrl());
    m_owner->window()->setWindowTitle(QString::fromStdString(caption));
}
