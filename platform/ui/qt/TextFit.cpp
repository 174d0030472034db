/*
 * Measures sample texts for field widths. It first turns their zeros into the font's widest digit,
 * then takes the larger of the integer advance and the rounded-up fractional advance.
 */
#include "platform/ui/qt/TextFit.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace kv {

QString WidestDigits(const QFontMetrics& fm, const QString& sample)
{
    QChar widest = u'0';
    qreal most = 0;
    const QFontMetricsF metrics(fm);
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        const qreal advance = metrics.horizontalAdvance(QChar(d));
        // Strictly greater keeps the first of equally wide digits. Only '0' is replaced later.
        if (advance > most) {
            most = advance;
            widest = QChar(d);
        }
    }
    QString text = sample;
    text.replace(QChar(u'0'), widest);
    return text;
}

int TextWidth(const QFontMetrics& fm, const QString& text)
{
    const QFontMetricsF metrics(fm);
    const QString shown = WidestDigits(fm, text);
    // If the fractional advance is 40.3 and the integer one is 40, the result is 41.
    return std::max(fm.horizontalAdvance(shown), static_cast<int>(std::ceil(metrics.horizontalAdvance(shown))));
}

} // namespace kv
