/*
 * Builds the About box by hand in Qt: a fixed size worked out from dialog units of a 12-pixel
 * Tahoma font, a highlighted banner, the program text and a sunken line. A hidden default Close
 * button and a left click both accept the dialog, and DoModal turns the result into 1 or 2.
 */
#include "shell/qt/AboutDlg.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/messages/qt/QtMessagePump.h"
#include "shell/qt/FrameIcons.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    // The object name carries the dialog id as text, "100".
    setObjectName(QString::number(IDD));
    setWindowTitle("About Kestrovane");
    QFont font("Tahoma");
    font.setPixelSize(12);
    setFont(font);

    // 229 x 175 dialog units of the dialog's font.
    const QFontMetrics fm(font);
    // A dialog unit is a quarter of the average character width across and an eighth of the line
    // height down; with width 6 and height 15 the box is 229*6/4 = 343 by 175*15/8 = 328 pixels.
    // The max keeps both above zero.
    const int unitX = std::max(1, fm.averageCharWidth());
    const int unitY = std::max(1, fm.height());
    setFixedSize(229 * unitX / 4, 175 * unitY / 8);

    auto* layout = new QVBoxLayout(this);
    auto* banner = new QLabel(this);
    banner->setObjectName("108");
    banner->setAlignment(Qt::AlignCenter);
    banner->setAutoFillBackground(true);
    banner->setBackgroundRole(QPalette::Highlight);
    banner->setForegroundRole(QPalette::HighlightedText);
    QFont title = font;
    title.setPixelSize(24);
    title.setBold(true);
    banner->setFont(title);
    banner->setText("Kestrovane");
    // setFixedSize above has already run, so height() is final and the banner takes at least a
    // third of it.
    banner->setMinimumHeight(height() / 3);
    layout->addWidget(banner);

    auto* text = new QLabel(
        "Finds pictures on web sites, downloads them and keeps them in managed collections.\n\n"
        "Copyright (C) Tarnwik, Ltd.",
        this);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 1);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    layout->addWidget(frame);

    auto* close = new QPushButton("&Close", this);
    close->setObjectName("1");
    close->setDefault(true);
    close->hide();
    // Clicking the button accepts the dialog just as a left click does.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

int CAboutDlg::DoModal()
{
    // Accepted becomes 1; any other end, such as Escape or closing the window, becomes 2.
    return kv::RunModalDialog(*this) == QDialog::Accepted ? 1 : 2;
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    // Only the left button closes the box; other buttons go on to QDialog.
    if (event->button() == Qt::LeftButton)
        accept();
    else
        QDialog::mousePressEvent(event);
}
