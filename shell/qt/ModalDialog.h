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
// The validation helpers show their message through theCoreUi(), put the
// focus on the control and select its text, as the dialog data validation
// of the Windows program did, and return false.
#include <QDialog>

#include <string>
#include <string_view>

#include "platform/messages/MessageTarget.h"

class QAbstractButton;
class QLineEdit;

namespace kv {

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

protected:
    virtual void OnInitDialog() {}

private:
    HWND hwnd_ = nullptr;
    bool initialised_ = false;
};

// --- texts ---
// Stored bytes as shown (UTF-8, or Windows-1252 when not valid UTF-8).
QString ToQString(std::string_view bytes);
// A control's text as the program keeps it (UTF-8).
std::string ToBytes(const QString& text);

// --- validation ---
// Focuses `control` and selects its text; returns false.
bool FocusOn(QWidget* control);
// Shows `message`, focuses `control` and selects its text; returns false.
bool FailOn(QWidget* control, const std::string& message);
// True when the edit's text fits a stored field that keeps `maxBytes` bytes;
// otherwise says how long it may be, and returns false. Nothing is cut.
bool CheckFieldBytes(QLineEdit* edit, size_t maxBytes);
// The message for a text longer than its field of `maxBytes` bytes.
std::string FieldTooLongMessage(std::string_view text, size_t maxBytes);
// The edit's number in lo..hi, as the framework's integer exchange reads it
// (leading and trailing blanks allowed, an optional sign).
bool GetIntInRange(QLineEdit* edit, int lo, int hi, int& value);

// The placeholder bitmaps of the "..." buttons: a folder, and the template
// editor's.
void SetFolderButtonImage(QAbstractButton* button);
void SetTemplateButtonImage(QAbstractButton* button);

} // namespace kv
