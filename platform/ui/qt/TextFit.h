#pragma once
// Widths that hold a text whole in the font the desktop gives, for columns
// and fields whose default size must fit their sample texts.
#include <QFontMetrics>
#include <QString>

namespace kv {

// `sample` with each '0' replaced by the font's widest digit, so a sample of
// figures fits every value of its form, also in fonts whose digits differ.
QString WidestDigits(const QFontMetrics& fm, const QString& sample);

// The whole pixels `text` takes (its digits made the widest, as above),
// rounded up, so that a field this wide never elides it.
int TextWidth(const QFontMetrics& fm, const QString& text);

} // namespace kv
