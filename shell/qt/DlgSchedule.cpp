#include "shell/qt/DlgSchedule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {
namespace {

const char kTimeFormat[] = "HH:mm";
const char kWriteFailed[] =
    "Can't save the schedule, please check the file attribute and disk space of the project folder.";

QComboBox* List(int id, std::initializer_list<const char*> items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::number(id));
    for (const char* item : items)
        c->addItem(QString::fromUtf8(item));
    return c;
}

QToolButton* Arrow(Qt::ArrowType type, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(type);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

CDlgSchedule::CDlgSchedule(QWidget* parent) : CModalDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Project Scheduling"));

    auto* group = new QGroupBox(QStringLiteral("Scheduling"), this);
    auto* bitmap = new QLabel(group);
    bitmap->setObjectName(QStringLiteral("387"));
    bitmap->setPixmap(QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));

    interval_ = List(1010, {"Manually", "Daily", "Weekly", "Monthly", "Every"}, group);
    time_ = new QTimeEdit(group);
    time_->setObjectName(QStringLiteral("1011"));
    time_->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    weekday_ = List(1012, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, group);
    day_ = new QLineEdit(group);
    day_->setObjectName(QStringLiteral("1015"));
    day_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), day_));
    day_->setMaximumWidth(day_->fontMetrics().averageCharWidth() * 8);
    daySpin_ = new QWidget(group);
    daySpin_->setObjectName(QStringLiteral("1016"));
    auto* up = Arrow(Qt::UpArrow, daySpin_);
    auto* down = Arrow(Qt::DownArrow, daySpin_);
    auto* spinLayout = new QHBoxLayout(daySpin_);
    spinLayout->setContentsMargins(0, 0, 0, 0);
    spinLayout->setSpacing(0);
    spinLayout->addWidget(up);
    spinLayout->addWidget(down);
    onlyOnce_ = new QCheckBox(QStringLiteral("Only once"), group);
    onlyOnce_->setObjectName(QStringLiteral("1065"));
    auto* month = List(1017, {"January", "February", "March", "April", "May", "June", "July", "August",
                              "September", "October", "November", "December"}, group);
    month->hide();

    auto* grid = new QGridLayout;
    const auto label = [group](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), group);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("Download &intervals:", interval_), 0, 0);
    grid->addWidget(interval_, 0, 1, 1, 2);
    grid->addWidget(label("&Time:", time_), 1, 0);
    grid->addWidget(time_, 1, 1, 1, 2);
    grid->addWidget(label("&Weekday:", weekday_), 2, 0);
    grid->addWidget(weekday_, 2, 1, 1, 2);
    grid->addWidget(label("&Day:", day_), 3, 0);
    auto* dayRow = new QHBoxLayout;
    dayRow->addWidget(day_);
    dayRow->addWidget(daySpin_);
    dayRow->addStretch(1);
    grid->addLayout(dayRow, 3, 1, 1, 2);
    grid->addWidget(onlyOnce_, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(bitmap, 0, Qt::AlignTop);
    groupLayout->addLayout(grid, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("1150"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(interval_, &QComboBox::activated, this, [this] {
        TakeEntriesUnchecked();
        UpdateEnabling();
    });
    connect(up, &QToolButton::clicked, this, [this] { StepDay(1); });
    connect(down, &QToolButton::clicked, this, [this] { StepDay(-1); });
}

void CDlgSchedule::OnInitDialog()
{
    ScheduleRecord record;  // Manually, Sunday, day 1, not once, no time
    record.Load(m_strDataFolder);
    m_nInterval = std::clamp<int>(record.interval, 0, 4);
    m_nWeekday = std::clamp<int>(record.weekday, 0, 6);
    // A damaged day would fail the check at every OK, even while it cannot
    // be edited (interval "Manually"): bring it into range.
    m_nDay = std::clamp<int>(record.day, 1, 31);
    m_bOnlyOnce = record.onlyOnce ? 1 : 0;
    m_strTime = record.startTime.str();
    ShowValues();
    UpdateEnabling();
}

void CDlgSchedule::ShowValues()
{
    interval_->setCurrentIndex(m_nInterval);
    weekday_->setCurrentIndex(m_nWeekday);
    day_->setText(QString::number(m_nDay));
    onlyOnce_->setChecked(m_bOnlyOnce != 0);
    // A time picker always shows a time: without a stored one, the current time.
    const QTime stored = QTime::fromString(QString::fromStdString(m_strTime), QString::fromLatin1(kTimeFormat));
    time_->setTime(stored.isValid() ? stored : QTime::currentTime());
}

void CDlgSchedule::TakeEntriesUnchecked()
{
    m_nInterval = std::max(0, interval_->currentIndex());
    m_nWeekday = std::max(0, weekday_->currentIndex());
    m_bOnlyOnce = onlyOnce_->isChecked() ? 1 : 0;
    m_strTime = time_->text().left(7).toStdString();
}

void CDlgSchedule::UpdateEnabling()
{
    const int i = m_nInterval;
    time_->setEnabled(i != SCHEDULE_MANUALLY);
    onlyOnce_->setEnabled(i != SCHEDULE_MANUALLY);
    weekday_->setEnabled(i == SCHEDULE_WEEKLY);
    day_->setEnabled(i == SCHEDULE_MONTHLY);
    daySpin_->setEnabled(i == SCHEDULE_MONTHLY);
}

void CDlgSchedule::StepDay(int delta)
{
    bool ok = false;
    const int day = day_->text().toInt(&ok);
    day_->setText(QString::number(std::clamp(ok ? day + delta : 1, 1, 31)));
}

void CDlgSchedule::OnOK()
{
    TakeEntriesUnchecked();
    // Checked whatever the interval, as every exchanged control is.
    if (!GetIntInRange(day_, 1, 31, m_nDay))
        return;
    ScheduleRecord record;
    record.startTime = m_strTime;
    record.interval = m_nInterval;
    record.weekday = m_nWeekday;
    record.day = m_nDay;
    record.onlyOnce = m_bOnlyOnce;
    if (!record.Save(m_strDataFolder)) {
        FailOn(interval_, kWriteFailed);
        return;
    }
    EndDialog(IDOK);
}

} // namespace kv
