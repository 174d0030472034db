/*
 * Paints the link text itself and tests the pointer against TextExtent. Painting, the cursor area
 * and the click area therefore all use one measure: the parent's font, underlined. A click hands
 * the target to OpenUrlWithDesktop, limited to web and ftp schemes, and reports the result through
 * linkOpened.
 */
#include "shell/qt/HyperlinkStatic.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/shellops/qt/DesktopOpen.h"

namespace kv {

CHyperlinkStatic::CHyperlinkStatic(QWidget* parent, int ctrlId) : QWidget(parent)
{
    // Id 0 leaves the object name unset; any other id becomes the name, as text.
    if (ctrlId)
        setObjectName(QString::number(ctrlId));
    // Move events must arrive with no button held, or the hand cursor would never appear.
    setMouseTracking(true);
}

void CHyperlinkStatic::SetLinkText(const QString& text)
{
    text_ = text;
    // Layouts read sizeHint again, so the widget is resized to the new text's width.
    updateGeometry();
    update();
}

QFont CHyperlinkStatic::LinkFont() const
{
    QFont f = parentWidget() ? parentWidget()->font() : font();
    f.setUnderline(true);
    return f;
}

QRect CHyperlinkStatic::TextExtent() const
{
    const QFontMetrics fm(LinkFont());
    return QRect(0, 0, fm.horizontalAdvance(text_), fm.height());
}

// An empty text still gets a 1-by-1 size.
QSize CHyperlinkStatic::sizeHint() const { return TextExtent().size().expandedTo(QSize(1, 1)); }

void CHyperlinkStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(LinkFont());
    p.setPen(QColor(0, 0, 255));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text_);
}

void CHyperlinkStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && TextExtent().contains(event->position().toPoint()))
        emit linkOpened(OpenUrlWithDesktop(target_, UrlSchemes::WebAndFtp));
    // The press is passed on to the base handler whether or not it hit the text.
    QWidget::mousePressEvent(event);
}

void CHyperlinkStatic::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(TextExtent().contains(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CHyperlinkStatic::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QWidget::leaveEvent(event);
}

} // namespace kv
