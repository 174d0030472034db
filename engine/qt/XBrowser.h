#pragma once
// The browser host on Qt WebEngine (GUI thread only).
//
// Hidden mode (the script-page analysis): LoadHtml writes a script page into
// a document whose URL is the page's URL, lets its scripts run with no
// network, fires its select lists, submit buttons and forms, captures and
// cancels every navigation it attempts (forms with their post data) and every
// window it opens, answers its dialogs without showing anything, and
// collects the links of the resulting document; Loaded tells when it is done.
// Each step has a time budget, so a page that never settles fails alone. The
// budgets of the page's own work (its write, where its inline scripts run,
// settling, firing and collecting) count the processor time its renderer
// spends on it (ScriptPageRunner.h, RendererWatch.h), not the time a busy
// machine makes it wait for a core; its work as a whole is bounded by the
// clock too, kWallPerWork times as long as those budgets together, from when
// its renderer begins it. A page still loading when its settling runs out
// is stopped and read as it stands. The budget of the write starts when
// its renderer begins the write, not while the renderer still runs another
// page's script (a renderer may hold several pages): waiting for the
// renderer is bounded apart, by the clock (kRendererWaitMs). A page whose renderer is
// ended under it (another page there ran out of time and had it ended) is
// loaded again in a fresh one, up to kMaxReloads times, and is not failed.
// A page whose step runs out of time while a page that began its work after
// it works in their shared renderer waits for that page once (as long as for
// a renderer) instead of failing. Begun tells when the renderer begins the
// page's own work, Waiting when the page waits for a renderer again (a
// reload, or another page's script).
//
// While its work runs, the page's renderer is watched (RendererWatch.h): a
// renderer that grows past its bound is ended at once, and the others there
// are loaded again. The page that began its work there last is loaded again
// too, in a fresh renderer, and fails (TooLarge) only when it grows one past
// the bound there alone.
//
// Visible mode (the manual login): the page browses normally; new windows
// are refused and the owner's title follows the status text.
//
// What a page may do to the desktop (dialog boxes, focus, moves) goes through
// the browser modules' window-call tables (BrowserModules.h): attaching a
// hidden browser installs the interception, a visible one restores it.
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/BrowserLinks.h"
#include "engine/CapturedLink.h"
#include "engine/ScriptPageRunner.h"
#include "engine/qt/GuiStall.h"

class QWidget;

class CXBrowser : public QWebEnginePage {
    Q_OBJECT
public:
    // Steps and their time budgets (ScriptPageRunner.h).
    static constexpr int kBlankPolls = script_page::kBlankPolls;
    static constexpr int kBlankPollMs = script_page::kBlankPollMs;
    static constexpr int kWritePolls = script_page::kWritePolls;
    static constexpr int kWritePollMs = script_page::kWritePollMs;
    static constexpr int kScriptBudgetMs = script_page::kScriptBudgetMs;
    static constexpr int kWriteMsPerMB = script_page::kWriteMsPerMB;
    // How long a page's blank document may take by the clock (a renderer may
    // have to start for it), and how long its write may wait for its
    // renderer to begin it: as long as another page there may run before it
    // is ended.
    static constexpr int kBlankWaitMs = script_page::kWallPerWork * kBlankPolls * kBlankPollMs;
    static constexpr int kRendererWaitMs = static_cast<int>(ScriptPageBudgetMs(0));
    static constexpr int kMaxReloads = 4;

    // owner: the window the page's window calls concern (the analysis window,
    // or the login dialog whose title follows the status text).
    CXBrowser(QWebEngineProfile* profile, bool visible, QWidget* owner, QObject* parent = nullptr);
    ~CXBrowser() override;

    bool IsVisibleMode() const { return m_visible; }
    void SetOwner(QWidget* owner);

    // Installs (hidden) or restores (visible) the window-call interception.
    void AttachControl();

    // Visible mode: the URL that OpenUrl opens and the caption falls back to.
    void SetPageUrl(const std::string& url) { m_resolver.SetPageUrl(url); }
    const std::string& PageUrl() const { return m_resolver.PageUrl(); }
    bool OpenUrl();

    // Hidden mode: starts writing a page; Loaded(ok) follows, ok when it was
    // written and its links collected (CapturedLinks).
    void LoadHtml(const std::string& scriptPage, const std::string& pageUrl);
    // Ends the current page at once, with no Loaded.
    void Abandon();
    bool IsLoading() const { return m_stage != Stage::Idle; }
    // At most kMaxPageLinks links; Capped tells that the page had more.
    const std::vector<CapturedLink>& CapturedLinks() const { return m_links; }
    bool Capped() const { return m_capped; }
    // The page failed because its renderer grew past its memory bound.
    bool TooLarge() const { return m_tooLarge; }
    // Tests: the budget of the page's write, where its inline scripts run
    // (0: by the page's size).
    void SetWriteBudgetMs(int ms) { m_writeBudgetOverrideMs = ms; }
    // The resident memory of the page's renderer process (0: unknown).
    long RendererMemoryKB() const;
    // The page was cut off (its budget ran out, or it was abandoned) after
    // its own document was written: a script of its own may still be running
    // in its renderer, and may never end.
    bool RendererMayBeBusy() const { return m_rendererBusy; }
    // Ends the page's renderer process, which other hidden pages may share:
    // a script that loops forever would hold it, and every page placed in
    // it, for good. True when the renderer was told to end.
    bool EndRenderer();
    int CollectLinks() const { return static_cast<int>(m_links.size()); }

    // A window opened by the page: its first navigation is captured (hidden
    // mode) and the window never exists.
    void CaptureNewWindow(const QUrl& url);

signals:
    void Loaded(bool ok);
    void Begun();
    void Waiting();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    // Restart: the page's renderer was ended under it; it starts again from its
    // blank document on the next turn.
    enum class Stage { Idle, Restart, Blank, Write, Poll, Trigger, Collect };

    void ApplyHiddenSettings();
    void Capture(const QString& url, const std::string& post);
    // A step's budget by the clock (a wait), or of the page's own work (its
    // renderer's processor time, RendererWatch.h, within the clock's bound
    // of the page's work as a whole).
    void StartStage(Stage stage, int budgetMs);
    void StartWorkStage(Stage stage, int budgetMs);
    void StartWorkBudget(int budgetMs);
    void StartBlank();
    void Reload();
    void OnBlankLoaded(bool ok);
    void PollReadyState(int poll);
    void Trigger();
    void Collect();
    void TakeCollected(const QString& json);
    void Finish(bool ok);
    void BeginWork();
    void EndWork();
    void BudgetSpent();
    // The page's own work runs, or may be held up by another page's script
    // in its renderer.
    bool Working() const;
    bool AnotherPageWorksInRenderer() const;
    // The hidden pages alive (GUI thread).
    static std::vector<CXBrowser*>& HiddenPages();
    void ShowStatus(const QString& status);

    bool m_visible;
    QPointer<QWidget> m_owner;
    CBrowserLinkResolver m_resolver;
    std::vector<CapturedLink> m_links;
    bool m_capped = false;
    bool m_tooLarge = false;
    int m_writeBudgetOverrideMs = 0;
    std::string m_scriptPage;  // kept until the page is done, for a reload
    Stage m_stage = Stage::Idle;
    bool m_rendererBusy = false;
    // The write's budget, and whether the renderer has begun it (the write's
    // first statement says so on the console, with m_beginMark).
    int m_writeBudgetMs = 0;
    int m_workWallMs = 0;       // the page's work as a whole, by the clock
    kv::StallMark m_workMark;   // when the renderer began its work
    bool m_writeBegun = false;
    QString m_beginMark;
    int m_reloads = 0;
    // This load was ended for its renderer's size and is tried again in a
    // fresh renderer.
    bool m_triedAlone = false;
    qint64 m_workPid = 0;  // the renderer where its work last began
    // This load waited once for another page's script in its renderer.
    bool m_waitedForSharer = false;
    uint64_t m_begunOrder = 0;  // when its work last began, among all pages
    // The blank document's renderer ended under it (another page's renderer
    // was ended): the blank document is loaded once more, once per page.
    bool m_blankRestarted = false;
    bool m_blankRestartPending = false;
    unsigned m_run = 0;  // tells a finished page's late answers from the current one's
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Each step's budget, which stands still while the GUI thread is held
    // up (GuiStall.h), by as much as the page's credit leaves from its load.
    kv::CStallBudget m_budget;
    kv::StallMark m_pageMark;
};
