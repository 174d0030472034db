#pragma once
// The manual login dialog (dialog 129, "Login Form"): a visible browser at
// the task's manual-login URL, in which the user logs in to a site and then
// presses OK. The browser shares the program's cookie store both ways, so the
// login holds for the run that follows.
//
// Control ids: OK 1, Cancel 2, the frame static 1044 holding the browser.
#include <QDialog>
#include <string>

#include "platform/messages/MessageTarget.h"

class CXBrowser;
class QFrame;
class QWebEngineView;

namespace kv {

class CDlgManualLogin : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 129 };

    CDlgManualLogin();
    ~CDlgManualLogin() override;

    // The login URL, set before DoModal.
    std::string m_strUrl;

    // IDOK: the user reports a successful login; IDCANCEL: the login was
    // abandoned.
    int DoModal();

    // Opens the browser at the login URL (DoModal does it); false leaves the
    // dialog without a browser, OK and Cancel still work.
    bool OnInitDialog();

    CXBrowser* Browser() const { return m_browser; }
    QWebEngineView* BrowserView() const { return m_view; }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void DestroyBrowser();

    QFrame* m_frame = nullptr;
    QWebEngineView* m_view = nullptr;
    CXBrowser* m_browser = nullptr;
    HWND m_hwnd = nullptr;
};

} // namespace kv
