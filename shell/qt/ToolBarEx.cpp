/*
 * Draws the toolbar over a background picture stretched across the whole bar. When no picture is
 * given, it uses an 8 x 32 vertical gradient built from the palette's button-face colour. The
 * constructor and SetBackground both fall back to that gradient, so neither leaves background_
 * null. paintEvent paints the picture first and then asks the style for the move handle only.
 */
#include "shell/qt/ToolBarEx.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionToolBar>

#include "platform/ui/qt/SysColor.h"

namespace kv {

CToolBarEx::CToolBarEx(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QString::number(AFX_IDW_TOOLBAR));
    background_ = DefaultBackground(palette());
}

void CToolBarEx::SetBackground(const QPixmap& background)
{
    background_ = background.isNull() ? DefaultBackground(palette()) : background;
    update();
}

QPixmap CToolBarEx::DefaultBackground(const QPalette& palette)
{
    // Eight pixels wide is enough because the shade runs only from top to bottom and drawPixmap
    // stretches it to the bar.
    QPixmap pm(8, 32);
    const QColor face = SysColor(COLOR_BTNFACE, palette);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 32);
    g.setColorAt(0, face.lighter(112));
    g.setColorAt(1, face.darker(108));
    p.fillRect(pm.rect(), g);
    return pm;
}

void CToolBarEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(rect(), background_);
    // The handle and extension button stay the style's.
    QStyleOptionToolBar opt;
    initStyleOption(&opt);
    if (isMovable()) {
        opt.rect = style()->subElementRect(QStyle::SE_ToolBarHandle, &opt, this);
        if (opt.rect.isValid())
            style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &opt, &p, this);
    }
}

} // namespace kv
