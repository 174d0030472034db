/*
 * A modal dialog that shows one tip at a time from a tips file and resumes where the last showing
 * stopped. The constructor opens the file and restarts at the beginning when the file's timestamp
 * differs from the stored one. It then reads the first tip. Next Tip reads the following one, and
 * the destructor stores the file position for the next showing. DoDataExchange moves the startup
 * check and pushes the tip text to its label, and OnOK saves the check into the options and the
 * settings.
 */
#include "shell/qt/TipDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/AppOptions.h"
#include "platform/settings/SettingsStore.h"
#include "res/Strings.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {
namespace {

constexpr const char* kSection = "Tip";

} // namespace

CTipDlg::CTipDlg(QWidget* parent, const std::string& tipsPath) : CModalDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Tip of the Day"));
    m_bStartup = theOptions.showTips ? 1 : 0;

    SettingsStore& settings = theSettings();
    // The position saved by the previous dialog, or 0 when none was saved.
    long position = settings.GetInt(kSection, "FilePos", 0);
    if (file_.Open(tipsPath)) {
        // A changed timestamp stores the new one and restarts at 0, so an offset from the older
        // file is never used.
        if (file_.TimeStamp() != settings.GetString(kSection, "TimeStamp")) {
            settings.WriteString(kSection, "TimeStamp", file_.TimeStamp());
            position = 0;
        }
        // A failed seek shows string 115 in place of a tip.
        if (file_.Seek(position))
            ReadNextTip();
        else
            m_strTip = LoadString(115);
    } else {
        m_strTip = LoadString(114);
        // The buttons do not exist yet, so the disabled state is kept in nextEnabled_ and applied
        // in OnInitDialog.
        nextEnabled_ = false;
    }

    // The white frame: picture 109 and "Did you know..." above the tip.
    auto* frame = new QFrame(this);
    SetControlId(frame, 1000);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    QPalette white = frame->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    frame->setPalette(white);
    auto* picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("109"));
    const QIcon bulb = QIcon::fromTheme(QStringLiteral("dialog-information"),
                                        QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    picture->setPixmap(bulb.pixmap(40, 40));
    picture->setFixedSize(40, 53);
    picture->setAlignment(Qt::AlignCenter);
    auto* heading = new QLabel(QString::fromStdString(LoadString(113)), frame);
    QFont big = heading->font();
    big.setBold(true);
    // The heading is 1.5 times the font's pixel size and at least 16 px: a 12 px font gives 18 px.
    big.setPixelSize(std::max(16, QFontInfo(big).pixelSize() * 3 / 2));
    heading->setFont(big);
    tip_ = new QLabel(frame);
    tip_->setObjectName(QStringLiteral("1004"));
    tip_->setWordWrap(true);
    tip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for about 56 average characters across and six lines.
    tip_->setMinimumSize(tip_->fontMetrics().averageCharWidth() * 56, tip_->fontMetrics().height() * 6);
    tip_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* frameLayout = new QGridLayout(frame);
    frameLayout->addWidget(picture, 0, 0, Qt::AlignTop);
    frameLayout->addWidget(heading, 0, 1, Qt::AlignVCenter);
    frameLayout->addWidget(tip_, 1, 1);
    frameLayout->setColumnStretch(1, 1);
    frameLayout->setRowStretch(1, 1);

    startup_ = NewCheck(this, 1001, "&Show Tips on StartUp");
    next_ = NewButton(this, 1002, "&Next Tip");
    // With this, Enter goes to Close instead of Next Tip.
    next_->setAutoDefault(false);
    QPushButton* close = NewButton(this, 1, "&Close");
    close->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addWidget(startup_);
    row->addStretch(1);
    row->addWidget(next_);
    row->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(row);

    connect(next_, &QPushButton::clicked, this, [this] { OnNextTip(); });
    connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
}

CTipDlg::~CTipDlg()
{
    // The position is saved only when the file is open, so the next dialog resumes at the
    // following tip.
    if (file_.IsOpen())
        theSettings().WriteInt(kSection, "FilePos", static_cast<int>(file_.Position()));
}

void CTipDlg::ReadNextTip()
{
    switch (file_.Next(m_strTip)) {
    case CTipFile::Result::Tip:
        return;
    case CTipFile::Result::NoTip:
        m_strTip.clear();
        nextEnabled_ = false;
        // next_ is still null when this runs from the constructor; nextEnabled_ carries the state
        // there.
        if (next_)
            next_->setEnabled(false);
        return;
    case CTipFile::Result::ReadError:
        m_strTip = LoadString(115);
        return;
    }
}

void CTipDlg::DoDataExchange(CDataExchange& dx)
{
    dx.Check(startup_, m_bStartup);
    // The tip is only shown, never read back, so it is set only when loading the controls.
    if (!dx.m_bSaveAndValidate)
        tip_->setText(ShownText(m_strTip, false).trimmed());
}

void CTipDlg::OnInitDialog()
{
    next_->setEnabled(nextEnabled_);
    UpdateData(false);
}

void CTipDlg::OnNextTip()
{
    // The check box is saved first, so reloading the controls does not undo a change the user just
    // made.
    UpdateData(true);
    ReadNextTip();
    UpdateData(false);
}

void CTipDlg::OnOK()
{
    UpdateData(true);
    theOptions.showTips = m_bStartup ? 1 : 0;
    // The choice is written both to the options in memory and to the settings store.
    theSettings().WriteInt("PROJECT", "TIPS", m_bStartup ? 1 : 0);
    EndDialog(IDOK);
}

} // namespace kv
