#pragma once
// A link label: its text underlined in blue at the top-left corner; over the
// text (only there) the pointer is a hand, and a click opens the target with
// the desktop's handler when it is an http, https or ftp address. Anything
// else is never opened: a target typed, dropped or pasted could otherwise
// start a local program or open a local document.
#include <QWidget>

#include <string>

namespace kv {

class CHyperlinkStatic : public QWidget {
    Q_OBJECT
public:
    explicit CHyperlinkStatic(QWidget* parent = nullptr, int ctrlId = 0);

    void SetLinkText(const QString& text);
    QString LinkText() const { return text_; }
    void SetLinkTarget(const std::string& target) { target_ = target; }
    const std::string& LinkTarget() const { return target_; }

    // The area that takes clicks: the text's extent in the underlined font.
    QRect TextExtent() const;
    QSize sizeHint() const override;

signals:
    // After a click on the text, whether the target was handed on.
    void linkOpened(bool opened);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont LinkFont() const;
    QString text_;
    std::string target_;
};

} // namespace kv
