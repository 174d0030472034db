#pragma once
// A page of the settings dialog: its values live in plain members, its
// window (the controls) is made only when the page is first shown. A page
// that was never shown has no window and hands back the values its caller
// put in; once made, DoDataExchange moves values between members and
// controls (see DataExchange.h).
//
// A page's window is a plain widget inside the settings dialog, so Escape in
// any page reaches the dialog and cancels it as a whole.
#include <QPointer>
#include <QWidget>

namespace kv {

class CDataExchange;

class CSettingsPage {
public:
    explicit CSettingsPage(int templateId) : m_nIDTemplate(templateId) {}
    virtual ~CSettingsPage();
    CSettingsPage(const CSettingsPage&) = delete;
    CSettingsPage& operator=(const CSettingsPage&) = delete;

    int TemplateId() const { return m_nIDTemplate; }
    // The page's window, or nullptr while it has none.
    QWidget* GetSafeHwnd() const { return m_wnd; }

    // Makes the window as a child of `parent` and initialises it; false when
    // the window could not be made.
    bool Create(QWidget* parent);
    // Ends the window (OnDestroy first); the values stay.
    void DestroyWindow();
    // Exchanges values with the controls; false when a value failed (its
    // control then has the focus and the message was shown).
    bool UpdateData(bool saveAndValidate);
    // The control whose value failed in the last UpdateData(true), or nullptr.
    QWidget* FailedControl() const { return m_failed; }

protected:
    // Builds the controls into `page` in tab order.
    virtual void BuildControls(QWidget* page) = 0;
    virtual void DoDataExchange(CDataExchange& dx) = 0;
    // Shows the values; pages add their enabling rules.
    virtual bool OnInitDialog();
    // Runs while the controls still exist, before the window ends.
    virtual void OnDestroy() {}

private:
    const int m_nIDTemplate;
    QPointer<QWidget> m_wnd;
    QPointer<QWidget> m_failed;
};

} // namespace kv
