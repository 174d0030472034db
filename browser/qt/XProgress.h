#pragma once
// The program's own progress bar: it keeps range, step and position itself
// and paints the bar, its background and a text over it, the text in one
// colour or, with CLR_DEFAULT, inverted where the bar has passed. Driven by
// the progress-bar messages (PBM_*, WM_SETTEXT, WM_GETTEXT) through its
// window, or by the typed calls below; both only on the user-interface
// thread. Other threads use Feed().
//
// A position change repaints at once, and only when the filled width moves
// by a whole pixel. An empty or inverted range fills nothing (no division by
// zero).
#include <QWidget>

#include <memory>
#include <string>

#include "platform/messages/MessageTarget.h"
#include "platform/messages/UserMessages.h"  // PBM_SETTEXTCOLOR, PBM_SHOWTEXT
#include "platform/progress/ProgressBarFeed.h"
#include "platform/ui/qt/SysColor.h"

namespace kv {

constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
constexpr UINT PBM_SETBKCOLOR = 0x2001;  // CCM_SETBKCOLOR

struct PBRANGE {
    int iLow;
    int iHigh;
};

class XProgressFeed;

class CXProgress : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    // `vertical` is the PBS_VERTICAL style: filled from the bottom, no text.
    explicit CXProgress(QWidget* parent = nullptr, int ctrlId = 0, bool vertical = false);
    ~CXProgress() override;

    HWND GetSafeHwnd() const { return hwnd_; }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Typed forms of the messages; each returns what its message returns.
    int SetRange32(int lower, int upper);
    int GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int OffsetPos(int delta) { return SetPos(m_nPos + delta); }
    int StepIt() { return SetPos(m_nPos + m_nStep); }
    int SetStep(int step);
    COLORREF SetBarColor(COLORREF c);
    COLORREF SetBkColor(COLORREF c);
    COLORREF SetTextColor(COLORREF c);
    void ShowText(bool show);
    void SetWindowText(const std::string& text);  // UTF-8
    const std::string& GetWindowText() const { return m_strText; }

    // The last filled width in pixels (-1 before the first position).
    int LastFilledWidth() const { return m_nLastWidth; }
    // The filled width of a position, as SetPos computes it.
    static int FilledWidth(int pos, int lower, int upper, int width);

    // A feed for other threads; it lives on after the bar (then it does
    // nothing). One per bar.
    std::shared_ptr<IProgressBarFeed> Feed();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Invalidate();

    COLORREF m_crText = 0;
    int m_nPos = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    std::string m_strText;
    bool m_bShowText = true;
    int m_nLastWidth = -1;
    COLORREF m_crBar = RGB(0, 128, 255);
    COLORREF m_crBk = RGB(255, 255, 255);

    bool vertical_ = false;
    HWND hwnd_ = nullptr;
    std::shared_ptr<XProgressFeed> feed_;
};

} // namespace kv
