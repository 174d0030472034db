#pragma once
// A caption bar. Style 0: a gradient from the 3-D face colour on the right
// to dark on the left, made once at the first paint and kept (a later resize
// does not rebuild it), text centred vertically. Style 1: a dark blue bar
// with a lighter strip at its bottom, text at the top. The text starts 5 px
// from the left, one line, '&' shown as it is.
#include <QImage>
#include <QWidget>

#include <string>

#include "platform/messages/MessageTarget.h"

namespace kv {

class CPrefsStatic : public QWidget, public MessageTarget {
    Q_OBJECT
public:
    explicit CPrefsStatic(QWidget* parent = nullptr, int ctrlId = 0);
    ~CPrefsStatic() override;

    // Settings the owner makes before the bar is shown. A negative height is
    // the characters' pixel height, a positive one the cell height.
    QString m_fontName;  // empty: the parent's font
    int m_fontHeight = 12;
    int m_fontWeight = 400;
    QColor m_textColor;  // invalid: the 3-D face colour
    int m_style = 0;

    void SetWindowText(const QString& text);
    QString WindowText() const { return text_; }

    // Registers the bar as a window below the nearest ancestor window:
    // WM_SETTEXT (lParam a UTF-8 text) then reaches it.
    HWND Attach(int ctrlId);
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The style-0 gradient for a width, as painted: bands of max(1, w/128)
    // pixels from the right, each colour channel c reduced to
    // c - c*(k*b)^2/w^2, the rest at the left RGB(64, 64, 64).
    static QImage MakeGradient(int width, int height, const QColor& face);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont CaptionFont() const;

    QString text_;
    QImage gradient_;  // style 0, made at the first paint
};

} // namespace kv
