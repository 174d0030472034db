#pragma once
// The base of the program's modal dialogs: a QDialog that is also a window of
// the message layer, with its control ids as objectNames.
//
// - DoModal() registers the window, runs OnInitDialog() once and the dialog's
//   modal loop; it answers IDOK or IDCANCEL (-1 when a quit message ended it).
// - OK (the button, Enter, WM_COMMAND IDOK) calls OnOK(), which validates and
//   ends the dialog with EndDialog(IDOK) or leaves it open; Cancel (the
//   button, Escape, the close box, WM_COMMAND IDCANCEL) ends it with IDCANCEL.
// - WM_COMMAND with another id clicks the enabled button of that id, so a
//   numbered message drives the dialog as a click does.
// Tests call Init() and OnOK() directly, without a modal loop, and read
// result() (QDialog::Accepted for IDOK).
//
// Values live in members and are exchanged with the controls by
// DoDataExchange (see DataExchange.h); UpdateData(true) takes the entries
// with their checks, UpdateData(false) shows the values.
#include <QDialog>

#include <string>
#include <string_view>

#include "platform/messages/MessageTarget.h"

class QAbstractButton;
class QBoxLayout;

namespace kv {

class CDataExchange;

class CModalDialog : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    CModalDialog(int idd, QWidget* parent);
    ~CModalDialog() override;

    int DoModal();
    // Runs OnInitDialog() the first time it is called.
    void Init();
    virtual void OnOK() { EndDialog(IDOK); }
    void EndDialog(int id) { done(id == IDOK ? QDialog::Accepted : QDialog::Rejected); }
    HWND GetSafeHwnd() const { return hwnd_; }
    // The control with this id.
    QWidget* Control(int id) const;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void accept() override { OnOK(); }

    // False when a value failed its check (the message was shown).
    bool UpdateData(bool saveAndValidate);

protected:
    virtual void OnInitDialog() {}
    virtual void DoDataExchange(CDataExchange&) {}

private:
    HWND hwnd_ = nullptr;
    bool initialised_ = false;
};

// Focuses `control` and selects its text; returns false.
bool FocusOn(QWidget* control);
// Shows `message` through theCoreUi(), then as FocusOn.
bool FailOn(QWidget* control, const std::string& message);
// The message for a text longer than a field that keeps `maxBytes` bytes.
std::string FieldTooLongMessage(std::string_view text, size_t maxBytes);

// The pictures of the "..." buttons: a folder, and the template editor's.
void SetFolderButtonImage(QAbstractButton* button);
void SetTemplateButtonImage(QAbstractButton* button);
// OK, Cancel and Help (1150) in a button box added to `layout`. Help shows
// the help topic of `helpContext`; without one it is hidden.
void AddDialogButtons(CModalDialog* dialog, QBoxLayout* layout, unsigned helpContext = 0,
                      Qt::Orientation orientation = Qt::Horizontal);

} // namespace kv
