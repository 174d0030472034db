/*
 * Edits a project's download schedule, kept in a ScheduleRecord under m_strDataFolder.
 * OnInitDialog loads the record, clamps its fields into the ranges the controls can show, writes
 * them out and enables only the controls the interval uses. Choosing another interval updates
 * m_nInterval and the enabling at once. OnOK reads every control back, checking the day as 1 to 31
 * even when it is disabled, copies the values into a fresh record and saves it; a failed save
 * keeps the dialog open with a message.
 */
#include "shell/qt/DlgSchedule.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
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
#include <QVBoxLayout>

#include <algorithm>

#include "platform/help/Help.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/SpinButton.h"

namespace kv {
namespace {

const char kTimeFormat[] = "HH:mm";
const char kWriteFailed[] =
    "Can't save the schedule, please check the file attribute and disk space of the project folder.";

// Builds a drop-down list named by its control id, items in the order given, so an item's index is
// its position in `items`.
QComboBox* List(int id, std::initializer_list<const char*> items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::number(id));
    for (const char* item : items)
        c->addItem(QString::fromUtf8(item));
    return c;
}

} // namespace

CDlgSchedule::CDlgSchedule(QWidget* parent) : CModalDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Project Scheduling"));

    auto* group = new QGroupBox(QStringLiteral("Scheduling"), this);
    auto* bitmap = new QLabel(group);
    bitmap->setObjectName(QStringLiteral("387"));
    // A 32 by 32 information icon taken from the current style.
    bitmap->setPixmap(QApplication::style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));

    interval_ = List(1010, {"Manually", "Daily", "Weekly", "Monthly", "Every"}, group);
    time_ = new QTimeEdit(group);
    time_->setObjectName(QStringLiteral("1011"));
    time_->setDisplayFormat(QString::fromLatin1(kTimeFormat));
    weekday_ = List(1012, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, group);
    auto* dayRow = new QHBoxLayout;
    // Day edit and spin button, 1 to 31; daySpin_ is then looked up by the spin's object name
    // "1016", and UpdateEnabling uses it.
    day_ = NewSpinEdit(group, dayRow, 1015, 1016, 1, 31);
    // Digits only, the empty text included; the range is checked by dx.Int at OK.
    day_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), day_));
    dayRow->addStretch(1);
    daySpin_ = group->findChild<CSpinButton*>(QStringLiteral("1016"));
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
    grid->addLayout(dayRow, 3, 1, 1, 2);
    grid->addWidget(onlyOnce_, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(bitmap, 0, Qt::AlignTop);
    groupLayout->addLayout(grid, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // The help button is tied to help id kHelpResourceBase + IDD.
    AddDialogButtons(this, layout, kHelpResourceBase + IDD);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // activated fires only on a user choice, not on setCurrentIndex in DoDataExchange, so
    // OnInitDialog calls UpdateEnabling itself. max guards the -1 of a list without a current
    // item.
    connect(interval_, &QComboBox::activated, this, [this] {
        m_nInterval = std::max(0, interval_->currentIndex());
        UpdateEnabling();
    });
}

void CDlgSchedule::OnInitDialog()
{
    ScheduleRecord record;  // Manually, Sunday, day 1, not once, no time
    record.Load(m_strDataFolder);
    // Five intervals and seven weekdays: a stored interval of 9 becomes 4, "Every".
    m_nInterval = std::clamp<int>(record.interval, 0, 4);
    m_nWeekday = std::clamp<int>(record.weekday, 0, 6);
    // A damaged day would fail the check at every OK, even while it cannot
    // be edited (interval "Manually"): bring it into range.
    m_nDay = std::clamp<int>(record.day, 1, 31);
    m_bOnlyOnce = record.onlyOnce ? 1 : 0;
    m_strTime = record.startTime.str();
    UpdateData(false);
    // After the exchange, so the enabling follows the interval just shown.
    UpdateEnabling();
}

void CDlgSchedule::DoDataExchange(CDataExchange& dx)
{
    // Every value is exchanged and checked, whatever the interval enables.
    if (dx.m_bSaveAndValidate) {
        // Read straight from the lists; max turns a missing selection (-1) into 0.
        m_nInterval = std::max(0, interval_->currentIndex());
        m_nWeekday = std::max(0, weekday_->currentIndex());
        // "HH:mm" text such as "08:30" has five characters, within the 7 kept.
        m_strTime = time_->text().left(7).toStdString();
    } else {
        interval_->setCurrentIndex(m_nInterval);
        weekday_->setCurrentIndex(m_nWeekday);
        // A time picker always shows a time: without a stored one, the current time.
        const QTime stored = QTime::fromString(QString::fromStdString(m_strTime), QString::fromLatin1(kTimeFormat));
        // With no valid stored time the picker shows the current time, which OK then saves.
        time_->setTime(stored.isValid() ? stored : QTime::currentTime());
    }
    // The same 1 to 31 range in both directions; out of range, UpdateData(true) fails and OK does
    // nothing.
    dx.Int(day_, m_nDay, 1, 31);
    dx.Check(onlyOnce_, m_bOnlyOnce);
}

void CDlgSchedule::UpdateEnabling()
{
    const int i = m_nInterval;
    // Compares the combo index with the SCHEDULE_ constants, so these must follow the item order
    // of interval_.
    time_->setEnabled(i != SCHEDULE_MANUALLY);
    onlyOnce_->setEnabled(i != SCHEDULE_MANUALLY);
    weekday_->setEnabled(i == SCHEDULE_WEEKLY);
    day_->setEnabled(i == SCHEDULE_MONTHLY);
    daySpin_->setEnabled(i == SCHEDULE_MONTHLY);
}

void CDlgSchedule::OnOK()
{
    if (!UpdateData(true))
        return;
    ScheduleRecord record;
    // All five values are saved, also those whose controls the interval disabled.
    record.startTime = m_strTime;
    record.interval = m_nInterval;
    record.weekday = m_nWeekday;
    record.day = m_nDay;
    record.onlyOnce = m_bOnlyOnce;
    if (!record.Save(m_strDataFolder)) {
        // The message appears with the focus on the interval list, and the dialog stays open.
        FailOn(interval_, kWriteFailed);
        return;
    }
    EndDialog(IDOK);
}

} // namespace kv
