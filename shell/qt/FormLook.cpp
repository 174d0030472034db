#include "shell/qt/FormLook.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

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
        if (w->property("kvCaptionBar").toBool())
            continue;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w))
            PaintOnBrush(w);
    }
}

QLabel* NewCaptionBar(QWidget* parent, int id, int style)
{
    auto* bar = new QLabel(parent);
    bar->setObjectName(QString::number(id));
    bar->setProperty("kvCaptionBar", true);
    bar->setAutoFillBackground(true);
    bar->setTextFormat(Qt::PlainText);
    bar->setIndent(5);
    QFont font = style == 1 ? parent->font() : QFont(QStringLiteral("Verdana"));
    font.setPixelSize(style == 1 ? 16 : 12);
    font.setBold(true);
    bar->setFont(font);
    QPalette pal = bar->palette();
    if (style == 1) {
        pal.setColor(QPalette::Window, QColor(30, 60, 123));
        pal.setColor(QPalette::WindowText, Qt::white);
        bar->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    } else {
        pal.setColor(QPalette::Window, QColor(64, 64, 64));
        pal.setColor(QPalette::WindowText, pal.color(QPalette::Button));
        bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    bar->setPalette(pal);
    bar->setMinimumHeight(style == 1 ? 24 : 20);
    return bar;
}

} // namespace kv
