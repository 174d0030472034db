#pragma once
// The look the shell's forms share: a white form whose controls, other than
// the edit fields, sit on the light blue brush (red 235, green 240, blue
// 249), with a caption bar on top.
#include <QColor>

#include <initializer_list>

class QFrame;
class QWidget;

namespace kv {

inline const QColor kFormBrush(235, 240, 249);

// Paints `form` white, the frame behind its options and every control that
// is not one of `edits` on the light blue brush. The edits (and their
// children) keep the desktop's colours. Text on the brush is black, since
// the brush does not follow the desktop's theme.
void ApplyFormLook(QWidget* form, QWidget* frame, std::initializer_list<const QWidget*> edits);

class CPrefsStatic;

// A caption bar with control id `id`, set up as its owners want it: style 1
// for the forms ("System", cell height 16, bold, white), style 0 for the
// settings dialog ("Verdana", 12-pixel characters, bold, the 3-D face colour).
CPrefsStatic* NewCaptionBar(QWidget* parent, int id, int style);

// Lays out a form: `caption` on top, below it the scrolling frame 1162 that
// holds the form's controls (returned).
QFrame* NewFormFrame(QWidget* form, QWidget* caption);

} // namespace kv
