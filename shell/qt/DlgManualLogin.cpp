/*
 * Hosts a visible web page in a dialog so the user can log in to a site by hand. DoModal registers
 * the dialog as a message target on its first call. OnInitDialog then makes a fresh CXBrowser on
 * the login profile, loads the store's cookies into it, puts a QWebEngineView in the frame and
 * opens m_strUrl. After the modal loop the cookie store is saved and the browser torn down.
 * DestroyBrowser runs before each new browser, after each run and in the destructor, so at most
 * one browser exists at a time.
 */
#include "shell/qt/DlgManualLogin.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "engine/qt/LoginProfile.h"
#include "platform/inet/CookieStore.h"
#include "engine/qt/XBrowser.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"

namespace kv {

CDlgManualLogin::CDlgManualLogin() : QDialog(nullptr)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Login Form"));
    // Adds maximize and minimize buttons; together with the size grip, the user can enlarge the
    // page.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* label = new QLabel(QStringLiteral("Please press OK button after you success Login!"), this);
    label->setAlignment(Qt::AlignCenter);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("1044"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Sunken);
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(label, 1);
    // Keeps the label centred in the dialog, not in what the buttons leave.
    buttons->addSpacing(ok->sizeHint().width() + cancel->sizeHint().width() + buttons->spacing());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_frame, 1);

    // Most login pages want about this much room; never more than the screen.
    QSize size(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 40);
    // screen() can be null when no screen is known; the size then stays unbounded. With 7-pixel
    // characters and 16-pixel lines the wish is 770 by 640, which a 1280 by 720 work area bounds
    // to 770 by 648.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);
}

CDlgManualLogin::~CDlgManualLogin()
{
    // Drops the registration made by DoModal before the browser is torn down.
    UnregisterWidget(this);
    DestroyBrowser();
}

void CDlgManualLogin::DestroyBrowser()
{
    if (m_view != nullptr) {
        // Detaching the page first keeps the view's deletion away from m_browser, which is deleted
        // separately below.
        m_view->setPage(nullptr);
        delete m_view;
        m_view = nullptr;
    }
    // m_browser may be null here; deleting null does nothing.
    delete m_browser;
    m_browser = nullptr;
}

bool CDlgManualLogin::OnInitDialog()
{
    DestroyBrowser();
    m_browser = new CXBrowser(LoginBrowserProfile(), true, this);
    // The window calls of pages go to the desktop again while this browser
    // is in use (hidden browsers install their interception anew).
    m_browser->AttachControl();
    // Scripts cannot open new windows and plugins are off, so the login stays in this one view;
    // images are loaded for the page to look as usual.
    m_browser->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_browser->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_browser->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    m_browser->SetPageUrl(m_strUrl);
    // The cookies go in before the URL is opened, so the first request already carries what the
    // store holds.
    LoadStoreCookiesIntoBrowser();

    m_view = new QWebEngineView(m_frame);
    m_view->setPage(m_browser);
    m_frame->layout()->addWidget(m_view);
    // With no URL or a failed open, browser and view are removed and the frame stays empty;
    // DoModal ignores the false and still runs the dialog.
    if (m_strUrl.empty() || !m_browser->OpenUrl()) {
        DestroyBrowser();
        return false;
    }
    return true;
}

int CDlgManualLogin::DoModal()
{
    // Registered once and kept for later DoModal calls on the same dialog.
    if (m_hwnd == nullptr)
        m_hwnd = RegisterWidget(this, this, 0);
    OnInitDialog();
    // Only after this returns is the store saved below.
    const int result = RunModalDialog(*this);
    // The store keeps what the login left, also for later runs.
    CookieStore::Instance().Save();
    // After each run Browser() and BrowserView() return null.
    DestroyBrowser();
    // Accepted becomes IDOK, Rejected IDCANCEL; any other code passes through unchanged.
    return result == QDialog::Accepted ? IDOK : result == QDialog::Rejected ? IDCANCEL : result;
}

LRESULT CDlgManualLogin::WndProc(UINT, WPARAM, LPARAM)
{
    // Every message sent to this target gets 0 and has no effect.
    return 0;
}

} // namespace kv
