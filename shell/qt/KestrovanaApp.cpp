#include "shell/qt/KestrovanaApp.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "core/AppOptions.h"
#include "core/CoreUi.h"
#include "platform/messages/WindowMessages.h"
#include "platform/settings/SettingsStore.h"
#include "res/CommandIds.h"
#include "res/Strings.h"
#include "shell/qt/AboutDlg.h"
#include "shell/qt/AlphaBlend.h"
#include "shell/qt/MainFrame.h"

CKestrovanaApp theApp;
const kv::UINT WM_TASKBARCREATED = kv::RegisterWindowMessage("TaskbarCreated");

using namespace kv;

namespace {

// The frame paints before a project loads, so it never stands black while a
// large picture list is read: wait (a bounded time) for the window system to
// show it, then paint it at once. Input waits until the load is done.
void PaintBeforeLoading(QWidget* frame)
{
    constexpr int kMaxWaitMs = 2000;
    QTimer wake;  // the wait below never sleeps past the time limit
    wake.start(20);
    QElapsedTimer waited;
    waited.start();
    while (frame->windowHandle() && !frame->windowHandle()->isExposed() && waited.elapsed() < kMaxWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    frame->repaint();
}

} // namespace

CKestrovanaApp::CKestrovanaApp()
{
    OnCommandId(ID_TIP_OF_THE_DAY, [this] { OnTipOfTheDay(); });
    OnCommandId(ID_APP_ABOUT, [this] { OnAppAbout(); });
}

CKestrovanaApp::~CKestrovanaApp() = default;

bool CKestrovanaApp::InitInstance(const std::vector<std::string>& args)
{
    // 1-2. Sockets and OLE need no start here; their failure paths stay.
    if (!m_hooks.socketInit()) {
        theCoreUi().ShowMessage(LoadString(104));
        return false;
    }
    if (!m_hooks.oleInit()) {
        theCoreUi().ShowMessage(LoadString(129));
        return false;
    }
    // 4. The settings live under Tarnwik/Kestrovane; nine recent projects.
    SettingsStore& settings = theSettings();
    m_recent.Load(settings);
    // 5. The Drop Box.
    CreateDropBox();
    // 6. The splash window's enable flag.
    EnableSplash(settings.GetInt("PROJECT", "SHOWSPLASH", 1) != 0);
    // 7. The browser engine is the linked Qt WebEngine.
    const bool firstRun = settings.GetInt("DEFAULT", "FIRSTRUN", 1) != 0;
    const BrowserCheck check = CheckBrowserGeneration(m_hooks.browserGeneration(), firstRun);
    if (check.stop) {
        theCoreUi().ShowMessage(LoadString(60050));
        return false;
    }
    if (check.recommend)
        theCoreUi().ShowMessage(LoadString(60051));
    if (check.clearFirstRun)
        settings.WriteInt("DEFAULT", "FIRSTRUN", 0);
    // 8. No per-server connection limit to raise: each download worker's
    //    transfer has its own connection.
    // 9-10. The menu kit's style values are read and not used; help is the
    //    help pages beside the program.
    settings.GetInt("NewMenu", "Style", 2);
    // 11. The command line.
    const CommandLineInfo commandLine = ParseCommandLine(args);
    m_strCommandLineFile = LongPathOf(commandLine.file);
    // 12. The main frame.
    m_pMainWnd = std::make_unique<CMainFrame>();
    m_pMainWnd->SetNextTarget(this);
    m_pMainWnd->SetBrowserStarter(m_hooks.startBrowserEngine);
    if (!m_pMainWnd->LoadFrame()) {
        m_pMainWnd.reset();
        return false;
    }
    // 13-14. Frame and Drop Box know each other; the Drop Box is translucent.
    if (m_pDragDialog) {
        AttachDropBox();
        CAlphaBlend blend;
        if (blend.SetWindow(m_pDragDialog) && blend.SetAlpha(190))
            blend.Enable();
    }
    // 15. The saved layout, else maximised.
    if (m_pMainWnd->RestoreLayout()) {
        m_pMainWnd->show();
    } else {
        // Where no window manager maximises, the frame still fills the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_pMainWnd->setGeometry(screen->availableGeometry());
        m_pMainWnd->showMaximized();
    }
    ShowDropBoxWithFrame();
    // 16. The caption.
    SendMessage(m_pMainWnd->FrameHandle(), WM_COMMAND, ID_FRAME_SET_TITLE, 0);
    // 17. The project of the command line, or 18. the welcome dialog.
    if (!m_strCommandLineFile.empty()) {
        PaintBeforeLoading(m_pMainWnd.get());
        OpenDocumentFile(m_strCommandLineFile);
        if (commandLine.slideShow)
            SendMessage(m_pMainWnd->FrameHandle(), WM_COMMAND, ID_PICTURE_SLIDE_SHOW, 0);
        else
            ShowStartupTip();
    } else {
        ShowWelcomeOrTip();
    }
    return true;
}

void CKestrovanaApp::ShowWelcomeOrTip()
{
    if (theSettings().GetInt("PROJECT", "NPDSTARTUP", 1) != 0) {
        std::vector<std::pair<std::string, std::string>> projects;
        for (const std::string& path : m_recent.Entries()) {
            std::string title = ReadProjectTitle(path);
            if (!title.empty() && projects.size() < 16)
                projects.emplace_back(path, std::move(title));
        }
        int choice = -1;
        std::string path;
        if (RunWelcomeDialog(projects, &choice, &path)) {
            if (choice == 0)
                SendMessage(m_pMainWnd->FrameHandle(), WM_COMMAND, ID_FILE_NEW, 0);
            else if (choice == 1 && path.empty())
                SendMessage(m_pMainWnd->FrameHandle(), WM_COMMAND, ID_FILE_OPEN, 0);
            else
                OpenDocumentFile(path);
        }
    }
    ShowStartupTip();
}

int CKestrovanaApp::ExitInstance()
{
    DestroyDropBox();
    CloseSplash();
    m_pMainWnd.reset();
    m_recent.Save(theSettings());
    theSettings().Flush();
    return 0;
}

bool CKestrovanaApp::OpenDocumentFile(const std::string& path)
{
    return m_pMainWnd && m_pMainWnd->OpenProjectFile(path) != 0;
}

void CKestrovanaApp::OnAppAbout()
{
    CAboutDlg about(m_pMainWnd.get());
    about.DoModal();
}
