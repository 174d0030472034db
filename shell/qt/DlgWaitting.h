#pragma once
// The modal dialog that waits for the run's control thread to end after a
// pause or an abort (dialog 435). A 100 ms timer checks the thread and shows
// how many workers have let go of their links; OK when the thread ended,
// Cancel when the user gave up waiting.
//
// Control ids: group 1127, progress bar 1130, Cancel 2 (the default button).
#include <QDialog>

#include <functional>

#include "platform/messages/MessageTarget.h"

class QGroupBox;

namespace kv {

class CXProgress;

class CDlgWaitting : public QDialog, public MessageTarget {
    Q_OBJECT
public:
    enum { IDD = 435 };
    static constexpr UINT_PTR kTimerId = 4;
    static constexpr unsigned kTimerMs = 100;

    explicit CDlgWaitting(QWidget* parent = nullptr);
    ~CDlgWaitting() override;

    // The thread to wait for, as a test of whether it still runs; without one
    // the dialog does not initialise and only Cancel ends it.
    std::function<bool()> m_threadRunning;
    // The number of links the workers are processing now.
    std::function<long()> m_activeItems;
    int m_nTotal = 0;  // the number of workers, or 0
    int m_nMode = 0;   // 1 abort, 0 pause
    int m_nLastPos = 0;

    // Runs the dialog; IDOK when the thread ended, IDCANCEL when the user
    // gave up, -1 when a quit message ended it.
    int DoModal();
    HWND GetSafeHwnd() const { return hwnd_; }

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Escape, the close box and Cancel all come here.
    void reject() override;

protected:
    bool OnInitDialog();
    void OnTimer(UINT_PTR id);

private:
    QGroupBox* group_ = nullptr;
    CXProgress* progress_ = nullptr;
    HWND hwnd_ = nullptr;
};

} // namespace kv
