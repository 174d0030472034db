#pragma once
// The small pictures of the controls, drawn by the program itself so they
// stay sharp at any scale: the theme's icon where the desktop has one, else
// our own drawing.
#include <QIcon>
#include <QPixmap>

namespace kv {

// The folder picture of the "..." buttons beside folder fields.
QIcon FolderIcon();
// The rating image for rating 1..5 (15 x 15 logical pixels): n small stars on
// `background`, for a device pixel ratio.
QPixmap RatingImage(int rating, const QColor& background, qreal devicePixelRatio);

} // namespace kv
