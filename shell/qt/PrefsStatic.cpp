/*
 * Paints a caption bar from the owner's font, colour and style settings, and caches its style-0
 * gradient image. It can also register as a message window, so WM_SETTEXT changes its text like
 * any other text change.
 */
#include "shell/qt/PrefsStatic.h"

#include <QPainter>

#include <algorithm>

#include "platform/messages/qt/WidgetWindow.h"
#include "platform/ui/qt/SysColor.h"

namespace kv {

CPrefsStatic::CPrefsStatic(QWidget* parent, int ctrlId) : QWidget(parent)
{
    if (ctrlId)
        setObjectName(QString::number(ctrlId));
    // Every pixel is painted in paintEvent, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPrefsStatic::~CPrefsStatic() { UnregisterWidget(this); }

HWND CPrefsStatic::Attach(int ctrlId)
{
    // A bar that is already registered returns its existing handle instead of registering a second
    // time.
    if (const HWND h = WidgetHandle(this))
        return h;
    return RegisterWidget(this, this, ctrlId);
}

LRESULT CPrefsStatic::WndProc(UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_SETTEXT) {
        // A null lParam clears the text. Returning 1 reports success, and every other message
        // returns 0 unhandled.
        const char* text = reinterpret_cast<const char*>(lParam);
        SetWindowText(text ? QString::fromUtf8(text) : QString());
        return 1;
    }
    return 0;
}

void CPrefsStatic::SetWindowText(const QString& text)
{
    text_ = text;
    repaint();  // the whole bar, as the original invalidates it all
}

QImage CPrefsStatic::MakeGradient(int width, int height, const QColor& face)
{
    // A zero or negative size still gives a valid 1-pixel image filled with the dark grey.
    QImage img(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    img.fill(QColor(64, 64, 64));
    const int64_t w = width;
    if (w < 1)
        return img;
    // Example: at w = 256, b = 2, and bands k = 1..127 cover x = 2..255, leaving x = 0..1 dark
    // grey. A channel of 255 stays 255 at k = 1 and falls to 255 − 255·64516/65536 = 4 at k = 127.
    const int64_t b = std::max<int64_t>(1, w / 128);
    const int rgb[3] = {face.red(), face.green(), face.blue()};
    QPainter p(&img);
    // Band k covers [w - k*b, w - (k-1)*b); 64-bit: c*(k*b)^2 passes 2^31 on wide bars.
    for (int64_t k = 1; w - (k - 1) * b > b; ++k) {
        const int64_t kb2 = (k * b) * (k * b);
        int c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<int>(rgb[i] - rgb[i] * kb2 / (w * w));
        p.fillRect(QRect(static_cast<int>(w - k * b), 0, static_cast<int>(b), img.height()),
                   QColor(c[0], c[1], c[2]));
    }
    return img;
}

QFont CPrefsStatic::CaptionFont() const
{
    // With no font name, the caption follows the parent's font, and the size and weight fields are
    // ignored.
    if (m_fontName.isEmpty())
        return parentWidget() ? parentWidget()->font() : font();
    QFont f(m_fontName);
    f.setStyleHint(QFont::SansSerif);
    // The weight is clamped to QFont's range of 1 to 1000.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(m_fontWeight, 1, 1000)));
    if (m_fontHeight < 0) {
        f.setPixelSize(-m_fontHeight);
    } else if (m_fontHeight > 0) {
        // A cell height: the largest characters whose line fits in it.
        int px = m_fontHeight;
        f.setPixelSize(px);
        // For example, a cell height of 12 starts at a 12-pixel font and shrinks one pixel at a
        // time while the line is taller than 12. It never shrinks below 6 pixels. A height of 0
        // keeps the font's default size.
        while (px > 6 && QFontMetrics(f).height() > m_fontHeight)
            f.setPixelSize(--px);
    }
    return f;
}

void CPrefsStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QColor face = SysColor(COLOR_BTNFACE, palette());
    if (m_style == 1) {
        p.fillRect(r, QColor(81, 125, 191));
        // The dark fill stops 6 pixels short of the bottom, which leaves the lighter strip there.
        p.fillRect(QRect(r.left(), r.top(), r.width(), std::max(0, r.height() - 6)), QColor(30, 60, 123));
    } else {
        if (gradient_.isNull())
            gradient_ = MakeGradient(r.width(), r.height(), face);
        // Filling the whole rectangle with the face colour first covers any area the cached
        // gradient no longer reaches after the bar has been resized.
        p.fillRect(r, face);
        p.drawImage(0, 0, gradient_);
    }
    p.setFont(CaptionFont());
    p.setPen(m_textColor.isValid() ? m_textColor : face);
    const QRect textRect = r.adjusted(5, 0, 0, 0);
    const int flags = Qt::TextSingleLine | (m_style == 1 ? Qt::AlignTop : Qt::AlignVCenter) | Qt::AlignLeft;
    p.drawText(textRect, flags, text_);
}

} // namespace kv
