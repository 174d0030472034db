/*
 * Gives dialog forms a common look and the pieces that build one. ApplyFormLook paints the form
 * white, and paints the given frame and any group boxes on kFormBrush with black text. Labels and
 * buttons get black text, and widgets inside the listed edits are left alone. NewCaptionBar makes
 * a CPrefsStatic caption in one of two styles. NewFormFrame stacks a caption above a scroll area
 * holding a new frame and returns that frame. Because ApplyFormLook walks the children present
 * when it is called, it belongs after the form's widgets are created.
 */
#include "shell/qt/FormLook.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/qt/PrefsStatic.h"

#include <algorithm>

namespace kv {
namespace {

bool InsideAny(const QWidget* w, std::initializer_list<const QWidget*> edits)
{
    // Null entries are skipped. A widget counts as inside when it is the edit itself or any
    // descendant of it.
    for (const QWidget* e : edits)
        if (e && (w == e || e->isAncestorOf(w)))
            return true;
    return false;
}

void PaintOnBrush(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kFormBrush);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    w->setPalette(pal);
    // Without auto-fill, the Window colour set above would not be painted behind the widget.
    w->setAutoFillBackground(true);
}

} // namespace

void ApplyFormLook(QWidget* form, QWidget* frame, std::initializer_list<const QWidget*> edits)
{
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, Qt::white);
    form->setPalette(pal);
    form->setAutoFillBackground(true);
    if (frame)
        PaintOnBrush(frame);
    // findChildren searches recursively, so widgets inside the scroll area's frame are reached
    // too.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (InsideAny(w, edits) || w == frame)
            continue;
        if (qobject_cast<QGroupBox*>(w)) {
            PaintOnBrush(w);
        } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            // Drawn transparent on the brush of the frame or group behind.
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, Qt::black);
            pal.setColor(QPalette::ButtonText, Qt::black);
            w->setPalette(pal);
        }
    }
}

CPrefsStatic* NewCaptionBar(QWidget* parent, int id, int style)
{
    auto* bar = new CPrefsStatic(parent, id);
    bar->m_style = style;
    bar->m_fontWeight = 700;
    // Style 1 is bold white System text on a 26 px bar; every other style is bold Verdana on a 22
    // px bar.
    if (style == 1) {
        bar->m_fontName = QStringLiteral("System");
        bar->m_fontHeight = 16;
        bar->m_textColor = Qt::white;
        bar->setFixedHeight(26);
    } else {
        bar->m_fontName = QStringLiteral("Verdana");
        bar->m_fontHeight = -12;
        bar->setFixedHeight(22);
    }
    bar->Attach(id);
    return bar;
}

QFrame* NewFormFrame(QWidget* form, QWidget* caption)
{
    auto* scroll = new QScrollArea(form);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("1162"));
    scroll->setWidget(frame);
    // This installs the form's layout, so it must be called only once per form.
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(caption);
    // The stretch factor of 1 gives the scroll area all the height left below the caption.
    outer->addWidget(scroll, 1);
    return frame;
}

} // namespace kv
