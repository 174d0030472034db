/*
 * Draws the small pictures the Qt views use: a folder icon and a rating badge. FolderIcon takes
 * the theme's folder icon when there is one. Otherwise it uses an icon engine that paints
 * DrawFolder at whatever size is asked. RatingImage returns cached badges drawn by
 * DrawRatingImage: one star with the rating's digit.
 */
#include "browser/qt/ControlIcons.h"

#include <QIconEngine>
#include <QPainter>
#include <QHash>
#include <QPainterPath>

#include <cmath>

namespace kv {
namespace {

void DrawFolder(QPainter& p, const QRectF& r)
{
    // All coordinates are fractions of the rectangle, so the folder scales to any icon size. The
    // pen is w/16 wide but never under 1, e.g. 2.0 at 32 px.
    const qreal w = r.width(), h = r.height();
    QPainterPath body;
    body.moveTo(r.left() + w * 0.06, r.top() + h * 0.22);
    body.lineTo(r.left() + w * 0.40, r.top() + h * 0.22);
    body.lineTo(r.left() + w * 0.48, r.top() + h * 0.32);
    body.lineTo(r.left() + w * 0.94, r.top() + h * 0.32);
    body.lineTo(r.left() + w * 0.94, r.top() + h * 0.84);
    body.lineTo(r.left() + w * 0.06, r.top() + h * 0.84);
    body.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 110, 20), std::max<qreal>(1.0, w / 16)));
    p.setBrush(QColor(240, 200, 90));
    p.drawPath(body);
    // The lighter front panel covers 42 % to 84 % of the height, over the back with its tab.
    p.setBrush(QColor(250, 220, 120));
    p.drawRect(QRectF(r.left() + w * 0.06, r.top() + h * 0.42, w * 0.88, h * 0.42));
}

class FolderEngine : public QIconEngine {
public:
    void paint(QPainter* p, const QRect& rect, QIcon::Mode, QIcon::State) override { DrawFolder(*p, rect); }
    QIconEngine* clone() const override { return new FolderEngine; }
};

QPainterPath Star(QPointF c, qreal outer)
{
    QPainterPath path;
    const qreal inner = outer * 0.45;
    // Ten points alternate between the outer and inner radius, 36 degrees apart, starting straight
    // up at -90 degrees.
    for (int i = 0; i < 10; ++i) {
        const qreal a = -M_PI / 2 + i * M_PI / 5;
        const qreal rad = (i % 2) ? inner : outer;
        const QPointF pt(c.x() + rad * std::cos(a), c.y() + rad * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

} // namespace

static QPixmap DrawRatingImage(int rating, const QColor& background, qreal dpr);

QIcon FolderIcon()
{
    return QIcon::fromTheme(QStringLiteral("folder"), QIcon(new FolderEngine));
}

QPixmap RatingImage(int rating, const QColor& background, qreal dpr)
{
    // Lists paint hundreds per frame: keep each drawn picture (GUI thread only).
    static QHash<QString, QPixmap> cache;
    // The key holds rating, colour and scale, e.g. "3/4294967295/2" for rating 3 on opaque white
    // at ratio 2. Entries are never removed.
    const QString key = QStringLiteral("%1/%2/%3").arg(rating).arg(background.rgba()).arg(dpr);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QPixmap pm = DrawRatingImage(rating, background, dpr);
    cache.insert(key, pm);
    return pm;
}

QPixmap DrawRatingImage(int rating, const QColor& background, qreal dpr)
{
    constexpr int kSize = 15;
    // Drawing uses 15 logical units and the pixel size is rounded up, so ratio 1.5 gives 23 by 23
    // pixels.
    QPixmap pm(static_cast<int>(std::ceil(kSize * dpr)), static_cast<int>(std::ceil(kSize * dpr)));
    pm.setDevicePixelRatio(dpr);
    pm.fill(background);
    // A rating outside 1..5 gives only the background.
    if (rating < 1 || rating > 5)
        return pm;
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 90, 0), 0.6));
    p.setBrush(QColor(255, 190, 0));
    // One large star with the rating's digit beside it: 15 px hold no five stars.
    p.drawPath(Star(QPointF(5.2, 7.8), 5.2));
    QFont f;
    f.setPixelSize(9);
    f.setBold(true);
    p.setFont(f);
    // The digit is white only on a dark background that is not fully transparent; a transparent
    // background counts as light.
    p.setPen(background.alpha() > 0 && background.lightness() < 128 ? QColor(255, 255, 255) : QColor(120, 60, 0));
    p.drawText(QRectF(9.5, 0, 6, kSize), Qt::AlignCenter, QString::number(rating));
    return pm;
}

} // namespace kv
