/*
 * A widget progress bar that keeps its own range, step, position, colours and text, answers
 * progress-bar window messages through WndProc, and paints the fill and text itself. The typed
 * setters and the message handler change the same members. SetPos schedules a repaint only when
 * the filled pixel count changes, and a resize resets that count. Other threads write into an
 * XProgressFeed, which holds the newest position and text under a mutex and delivers them with a
 * single queued call. The destructor detaches the feed, after which writes go nowhere.
 */
#include "browser/qt/XProgress.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/messages/UserMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"

namespace kv {

// The newest position and text from other threads, handed to the bar by one
// queued call at a time. The bar detaches it when it goes.
class XProgressFeed final : public IProgressBarFeed {
public:
    explicit XProgressFeed(CXProgress* bar) : bar_(bar) {}

    void SetPos(int32_t pos) override
    {
        std::lock_guard<std::mutex> lock(lock_);
        pos_ = pos;
        Schedule();
    }
    void SetText(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(lock_);
        text_ = text;
        Schedule();
    }
    void Detach()
    {
        std::lock_guard<std::mutex> lock(lock_);
        bar_ = nullptr;
    }

private:
    // Lock held. The bar cannot go meanwhile: its destructor waits in Detach.
    void Schedule()
    {
        // Only one queued call is outstanding; writes arriving before it runs overwrite pos_ and
        // text_ and are delivered by that call.
        if (!bar_ || scheduled_)
            return;
        scheduled_ = true;
        // The bar is the context object, so Qt runs the call on the bar's thread.
        QMetaObject::invokeMethod(bar_, [this, bar = bar_] { Apply(bar); }, Qt::QueuedConnection);
    }
    // On the bar's thread; a call queued for a bar that is gone is dropped by Qt.
    void Apply(CXProgress* bar)
    {
        // Swapping under the lock empties the pending values, so each is applied once, text before
        // position.
        std::optional<int32_t> pos;
        std::optional<std::string> text;
        {
            std::lock_guard<std::mutex> lock(lock_);
            // Cleared inside the lock, so a write after this point queues a new call instead of
            // being lost.
            scheduled_ = false;
            pos.swap(pos_);
            text.swap(text_);
        }
        if (text)
            bar->SetWindowText(*text);
        if (pos)
            bar->SetPos(*pos);
    }

    std::mutex lock_;
    CXProgress* bar_;
    bool scheduled_ = false;
    std::optional<int32_t> pos_;
    std::optional<std::string> text_;
};

// A non-zero control id becomes the object name. Without the handle from RegisterWidget, SetPos
// returns -1 and Invalidate does nothing.
CXProgress::CXProgress(QWidget* parent, int ctrlId, bool vertical) : QWidget(parent), vertical_(vertical)
{
    if (ctrlId)
        setObjectName(QString::number(ctrlId));
    setAttribute(Qt::WA_OpaquePaintEvent);  // the background is never erased
    hwnd_ = RegisterWidget(this, this, ctrlId);
}

CXProgress::~CXProgress()
{
    // Detach takes the feed's lock, so it waits out any Schedule in progress, and nothing is
    // queued for this bar afterwards.
    if (feed_)
        feed_->Detach();
    UnregisterWidget(this);
}

std::shared_ptr<IProgressBarFeed> CXProgress::Feed()
{
    // Made on first request and kept, so every caller shares one feed.
    if (!feed_)
        feed_ = std::make_shared<XProgressFeed>(this);
    return feed_;
}

QSize CXProgress::sizeHint() const
{
    // Thickness is the font height plus 4; length is 100 vertical, 150 horizontal.
    const int h = fontMetrics().height() + 4;
    return vertical_ ? QSize(h, 100) : QSize(150, h);
}

// The fraction of the range reached times the extent, truncated toward zero. Range 0 to 200,
// position 50 and width 150 give 37.5, so 37; position -10 gives -7.
int CXProgress::FilledWidth(int pos, int lower, int upper, int width)
{
    if (upper <= lower)
        return 0;
    const double fraction = (static_cast<double>(pos) - lower) / (static_cast<double>(upper) - lower);
    const double filled = std::trunc(fraction * width);
    // Far outside the range the product can exceed int: keep the cast defined.
    return static_cast<int>(std::clamp(filled, -2.0e9, 2.0e9));
}

void CXProgress::Invalidate()
{
    if (hwnd_)
        update();
}

int CXProgress::SetRange32(int lower, int upper)
{
    // Returns the old range packed, upper in the high 16 bits and lower in the low 16 (0 to 100
    // gives 6553600). It neither repaints nor recomputes the filled width.
    const int old = static_cast<int>((static_cast<uint32_t>(m_nUpper) << 16) | (static_cast<uint32_t>(m_nLower) & 0xFFFF));
    m_nLower = lower;
    m_nUpper = upper;
    return old;
}

int CXProgress::GetRange(int& lower, int& upper) const
{
    lower = m_nLower;
    upper = m_nUpper;
    return m_nUpper;
}

int CXProgress::SetPos(int pos)
{
    if (!hwnd_)
        return -1;
    const int old = m_nPos;
    m_nPos = pos;
    const int extent = vertical_ ? height() : width();
    const int filled = FilledWidth(m_nPos, m_nLower, m_nUpper, extent);
    // Many positions share a pixel count: with range 0 to 1000 on 150 pixels, positions 0 to 6 all
    // give 0, so only the step to 7 repaints.
    if (filled != m_nLastWidth) {
        m_nLastWidth = filled;
        // Painted with the window's next frame: a run's bars move many times
        // a frame, and each would otherwise paint and flush on its own.
        update();
    }
    return old;
}

int CXProgress::SetStep(int step)
{
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

COLORREF CXProgress::SetBarColor(COLORREF c)
{
    // update() only schedules a paint, so invalidating before storing the colour still paints the
    // new one.
    Invalidate();
    return std::exchange(m_crBar, c);
}

COLORREF CXProgress::SetBkColor(COLORREF c)
{
    Invalidate();
    return std::exchange(m_crBk, c);
}

COLORREF CXProgress::SetTextColor(COLORREF c)
{
    Invalidate();
    return std::exchange(m_crText, c);
}

void CXProgress::ShowText(bool show)
{
    if (show != m_bShowText)
        Invalidate();
    m_bShowText = show;
}

void CXProgress::SetWindowText(const std::string& text)
{
    if (text == m_strText)
        return;
    m_strText = text;
    Invalidate();
}

LRESULT CXProgress::WndProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // The low word of lParam is the lower bound, the high word the upper.
    case PBM_SETRANGE:
        // The 16-bit bounds are unsigned: 0xFFFF is 65535.
        return SetRange32(static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam))),
                          static_cast<int>(HIWORD(static_cast<uintptr_t>(lParam))));
    case PBM_SETRANGE32:
        return SetRange32(static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE: {
        // Fills the struct when lParam points at one; returns the lower bound for non-zero wParam,
        // else the upper.
        if (auto* range = LParamToPtr<PBRANGE>(lParam)) {
            range->iLow = m_nLower;
            range->iHigh = m_nUpper;
        }
        return wParam ? m_nLower : m_nUpper;
    }
    case PBM_SETPOS:
        return SetPos(static_cast<int>(wParam));
    case PBM_DELTAPOS:
        return OffsetPos(static_cast<int>(wParam));
    case PBM_STEPIT:
        return StepIt();
    case PBM_SETSTEP:
        return SetStep(static_cast<int>(wParam));
    case PBM_GETPOS:
        return m_nPos;
    case PBM_SETBARCOLOR:
        return static_cast<LRESULT>(SetBarColor(static_cast<COLORREF>(lParam)));
    case PBM_SETBKCOLOR:
        return static_cast<LRESULT>(SetBkColor(static_cast<COLORREF>(lParam)));
    case PBM_SETTEXTCOLOR:
        return static_cast<LRESULT>(SetTextColor(static_cast<COLORREF>(lParam)));
    case PBM_SHOWTEXT:
        ShowText(wParam != 0);
        return 0;
    case WM_SETTEXT: {
        // A null pointer clears the text; the message returns 1 either way.
        const char* text = reinterpret_cast<const char*>(lParam);
        SetWindowText(text ? std::string(text) : std::string());
        return 1;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        // wParam is the buffer size including the terminator, so the text is cut to wParam - 1
        // bytes. The return counts the copied bytes without the terminator.
        if (!buffer || wParam == 0)
            return 0;
        const std::string_view cut = CutToFieldSize(m_strText, wParam - 1);
        std::memcpy(buffer, cut.data(), cut.size());
        buffer[cut.size()] = '\0';
        return static_cast<LRESULT>(cut.size());
    }
    default:
        return 0;
    }
}

void CXProgress::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Forgets the last width, so the next SetPos sees a change and repaints at the new size.
    m_nLastWidth = -1;
}

void CXProgress::paintEvent(QPaintEvent*)
{
    if (m_nLower >= m_nUpper)
        return;
    const QColor bar = m_crBar == CLR_DEFAULT ? SysColor(COLOR_HIGHLIGHT, palette()) : FromColorRef(m_crBar);
    const QColor bk = m_crBk == CLR_DEFAULT ? SysColor(COLOR_WINDOW, palette()) : FromColorRef(m_crBk);
    const QRect r = rect();
    QRect filled, rest;
    if (vertical_) {
        // Fills upward: height 100 with 30 filled pixels gives top 70, the bar on rows 70 to 99
        // and the rest on rows 0 to 69. The clamp keeps top inside the widget.
        const int top = std::clamp(r.bottom() + 1 - FilledWidth(m_nPos, m_nLower, m_nUpper, r.height()), r.top(),
                                   r.bottom() + 1);
        filled = QRect(QPoint(r.left(), top), QPoint(r.right(), r.bottom()));
        rest = QRect(r.left(), r.top(), r.width(), top - r.top());
    } else {
        // Clamping makes positions outside the range fill nothing or the whole width.
        const int end = std::clamp(FilledWidth(m_nPos, m_nLower, m_nUpper, r.width()), 0, r.width());
        filled = QRect(r.left(), r.top(), end, r.height());
        rest = QRect(r.left() + end, r.top(), r.width() - end, r.height());
    }
    QPainter p(this);
    p.fillRect(filled, bar);
    p.fillRect(rest, bk);
    if (!m_bShowText || vertical_)
        return;
    p.setFont(parentWidget() ? parentWidget()->font() : font());
    // Empty text is drawn as one space.
    const QString text = m_strText.empty() ? QStringLiteral(" ") : QString::fromStdString(DisplayUtf8(m_strText));
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft;
    // With CLR_DEFAULT the text uses the background colour over the bar and the bar colour over
    // the rest, so it reads on both; any other colour is used on both parts.
    const QColor onBar = m_crText == CLR_DEFAULT ? bk : FromColorRef(m_crText);
    const QColor onRest = m_crText == CLR_DEFAULT ? bar : FromColorRef(m_crText);
    // The text is drawn twice, each clipped to one part; save and restore drop the first clip
    // before the second is set.
    p.save();
    p.setClipRect(filled);
    p.setPen(onBar);
    p.drawText(r, flags, text);
    p.restore();
    p.setClipRect(rest);
    p.setPen(onRest);
    p.drawText(r, flags, text);
}

} // namespace kv
