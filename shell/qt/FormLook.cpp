#include "shell/qt/FormLook.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "shell/qt/PrefsStatic.h"

#include <algorithm>

namespace kv {
namespace {

bool InsideAny(const QWidget* w, std::initializer_list<const QWidget*> edits)
{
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
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (InsideAny(w, edits) || w == frame)
            continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w))
            PaintOnBrush(w);
    }
}

CPrefsStatic* NewCaptionBar(QWidget* parent, int id, int style)
{
    auto* bar = new CPrefsStatic(parent, id);
    bar->m_style = style;
    bar->m_fontWeight = 700;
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

} // namespace kv
