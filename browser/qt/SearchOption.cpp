/*
 * Builds and runs the search criteria dialog. DoModal registers the dialog once and calls
 * OnInitDialog, which fills the profile list and reloads m_criteria from settings.
 * UpdateData(false) then copies the criteria into the controls, while the dates are set directly.
 * OnOK reads the controls back with UpdateData(true), rejects empty criteria and patterns that do
 * not compile while keeping the dialog open, saves the criteria and only then accepts. The four
 * date check boxes and pickers are parallel arrays indexed 0 to 3, and signals keep date enabling
 * and rating visibility in step with the controls.
 */
#include "browser/qt/SearchOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/CoreUi.h"
#include "platform/help/Help.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/QtMessagePump.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"
#include "res/Strings.h"
#include "platform/ui/qt/DialogButtons.h"

namespace kv {
namespace {

// String resource ids for LoadString. The second one's text takes the piece, the error message and
// a 1-based offset as its three arguments.
constexpr int kNothingEntered = 60060;
constexpr int kBadPattern = 62401;

// The check boxes and date pickers, in the order of SearchCriteria's dates.
constexpr const char* kFlagIds[4] = {"1065", "1067", "1066", "1068"};
// Entry i here pairs with flag i, so the check box and the picker for one date share an index.
constexpr const char* kDateIds[4] = {"1137", "1012", "1013", "1014"};

// Text read from the criteria passes through DisplayUtf8 before it becomes a QString.
QString Utf8(const std::string& s) { return QString::fromStdString(DisplayUtf8(s)); }

QLineEdit* Edit(const char* id, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(id));
    // Input is capped at the same length limit as SearchCriteria's text fields.
    e->setMaxLength(static_cast<int>(SearchCriteria::kMaxText));
    return e;
}

QComboBox* List(const char* id, std::initializer_list<const char*> items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(id));
    for (const char* item : items)
        c->addItem(QString::fromUtf8(item));
    return c;
}

QComboBox* RatingList(const char* id, QWidget* parent)
{
    // List index n is rating n, so a combo's currentIndex is stored directly as a rating from 0 to
    // 5.
    return List(id, {"No Rating", "Rating 1", "Rating 2", "Rating 3", "Rating 4", "Rating 5"}, parent);
}

// A chosen date is stored as the start of that local day, so the same date shows again when it is
// read back.
int64_t DayStart(const QDate& d) { return LocalMidnight(d.year(), d.month(), d.day()); }

} // namespace

CSearchOption::CSearchOption(QWidget* parent) : QDialog(parent)
{
    // The object name is the dialog id, which the help topic below is also built from.
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Search pictures"));

    name_ = Edit("1138", this);
    localName_ = Edit("1139", this);
    url_ = Edit("1134", this);
    note_ = Edit("1135", this);
    profile_ = new QComboBox(this);
    profile_->setObjectName(QStringLiteral("1136"));

    auto* texts = new QGridLayout;
    const struct {
        const char* label;
        QWidget* field;
    } rows[] = {{"Filename include:", name_},       {"Local filename include:", localName_},
                {"Referrer URL include:", url_},    {"Notes include:", note_},
                {"Picture filter Profile:", profile_}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromUtf8(r.label), this);
        // Each label is made the buddy of its field, so the label's shortcut moves the focus
        // there.
        label->setBuddy(r.field);
        texts->addWidget(label, row, 0);
        texts->addWidget(r.field, row, 1);
        ++row;
    }
    texts->setColumnStretch(1, 1);

    // Dates: one row each for the create and the download date.
    auto* dates = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        // Even indexes are "After" and odd ones "Before", matching the order create after, create
        // before, download after, download before.
        flags_[i] = new QCheckBox(QString::fromUtf8(i % 2 ? "Before:" : "After:"), this);
        flags_[i]->setObjectName(QString::fromLatin1(kFlagIds[i]));
        dates_[i] = new QDateEdit(this);
        dates_[i]->setObjectName(QString::fromLatin1(kDateIds[i]));
        dates_[i]->setCalendarPopup(true);
        dates_[i]->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // A stored date counts only above 0, so earlier days could not be
        // read back.
        dates_[i]->setMinimumDate(QDate(1970, 1, 2));
        // Any toggle re-runs OnDateFlag, which syncs all four pickers.
        connect(flags_[i], &QCheckBox::toggled, this, &CSearchOption::OnDateFlag);
    }
    dates->addWidget(new QLabel(QStringLiteral("Create date:"), this), 0, 0);
    dates->addWidget(new QLabel(QStringLiteral("Download date:"), this), 1, 0);
    for (int i = 0; i < 4; ++i) {
        // Example: i = 3 gives row 1 (download), with the check box in column 3 and the picker in
        // column 4; i = 0 uses row 0, columns 1 and 2.
        dates->addWidget(flags_[i], i / 2, 1 + (i % 2) * 2);
        dates->addWidget(dates_[i], i / 2, 2 + (i % 2) * 2);
    }
    dates->setColumnStretch(2, 1);
    dates->setColumnStretch(4, 1);

    // Index 0, blank, means no rating test, and index 7, "is between", is the only method with a
    // second rating. The indexes are stored as ratingMethod.
    method_ = List("1010",
                   {"", "is", "is not", "is less than", "is less than or equal to", "is greater than",
                    "is greater than or equal to", "is between"},
                   this);
    first_ = RatingList("1011", this);
    and_ = new QLabel(QStringLiteral("and"), this);
    and_->setObjectName(QStringLiteral("1185"));
    second_ = RatingList("1015", this);
    connect(method_, &QComboBox::currentIndexChanged, this, &CSearchOption::OnRatingMethod);
    auto* rating = new QHBoxLayout;
    rating->addWidget(new QLabel(QStringLiteral("Rating "), this));
    rating->addWidget(method_);
    rating->addWidget(first_);
    rating->addWidget(and_);
    rating->addWidget(second_);
    rating->addStretch(1);

    onlyChecked_ = new QCheckBox(QStringLiteral("Only search checked pictures"), this);
    onlyChecked_->setObjectName(QStringLiteral("1007"));

    // OK calls OnOK, which closes the dialog only when the criteria pass its checks.
    QDialogButtonBox* buttons = NewOkCancelButtons(this, [this] { OnOK(); });
    QPushButton* help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("9"));
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(HelpContextTopic(kHelpResourceBase + IDD)); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addLayout(dates);
    layout->addLayout(rating);
    layout->addWidget(onlyChecked_);
    layout->addWidget(buttons);
    // Sized to about 72 average characters of the dialog's font, whatever that font is.
    setMinimumWidth(fontMetrics().averageCharWidth() * 72);
}

// Matches the registration DoModal performs.
CSearchOption::~CSearchOption() { UnregisterWidget(this); }

int CSearchOption::DoModal()
{
    // Registered only the first time, so running the dialog again reuses the same handle.
    if (!WidgetHandle(this))
        RegisterWidget(this, this, 0);
    OnInitDialog();
    return RunModalDialog(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CSearchOption::OnInitDialog()
{
    const QDate today = QDate::currentDate();
    profile_->clear();
    // Index 0 is skipped, so combo item i is m_profiles[i + 1], and each item's data holds that
    // profile's id.
    for (size_t i = 1; i < m_profiles.size(); ++i)
        profile_->addItem(Utf8(std::string(m_profiles[i].name.view())), m_profiles[i].id);

    // m_criteria is reloaded from settings each time the dialog opens.
    m_criteria.Load(theSettings());
    UpdateData(false);

    const bool on[4] = {m_criteria.createAfterOn, m_criteria.createBeforeOn, m_criteria.downAfterOn,
                        m_criteria.downBeforeOn};
    const int64_t when[4] = {m_criteria.createAfter, m_criteria.createBefore, m_criteria.downAfter,
                             m_criteria.downBefore};
    for (int i = 0; i < 4; ++i) {
        flags_[i]->setChecked(on[i]);
        // A date that is off shows today's date, disabled, so checking its box starts from today.
        dates_[i]->setDate(on[i] ? QDateTime::fromSecsSinceEpoch(when[i]).date() : today);
        dates_[i]->setEnabled(on[i]);
    }
    // Called directly because setCurrentIndex emits no change signal when the index does not
    // change, which would leave the rating lists' visibility out of date.
    OnRatingMethod();
    return true;
}

// Moves the criteria between the members and the controls (the dates only
// from the controls: opening sets them itself).
void CSearchOption::UpdateData(bool save)
{
    SearchCriteria& c = m_criteria;
    if (!save) {
        name_->setText(Utf8(c.name));
        localName_->setText(Utf8(c.localName));
        url_->setText(Utf8(c.url));
        note_->setText(Utf8(c.note));
        // A stored index past the list, for example after profiles were removed, leaves no profile
        // selected (-1).
        profile_->setCurrentIndex(c.profileIndex >= 0 && c.profileIndex < profile_->count() ? c.profileIndex : -1);
        // An out-of-range method falls back to 0, the blank entry that hides both rating lists.
        method_->setCurrentIndex(c.ratingMethod >= 0 && c.ratingMethod < method_->count() ? c.ratingMethod : 0);
        first_->setCurrentIndex(c.startRating >= 0 && c.startRating <= 5 ? c.startRating : 0);
        second_->setCurrentIndex(c.endRating >= 0 && c.endRating <= 5 ? c.endRating : 0);
        onlyChecked_->setChecked(c.onlyChecked);
        return;
    }
    c.name = name_->text().toStdString();
    c.localName = localName_->text().toStdString();
    c.url = url_->text().toStdString();
    c.note = note_->text().toStdString();
    // -1 when no profile is selected; OnOK turns that into profileId -1.
    c.profileIndex = profile_->currentIndex();
    c.ratingMethod = method_->currentIndex();
    c.startRating = first_->currentIndex();
    c.endRating = second_->currentIndex();
    c.onlyChecked = onlyChecked_->isChecked();
    // Pointers in the same order as flags_ and dates_, so index i writes the fields of check box
    // i.
    bool* on[4] = {&c.createAfterOn, &c.createBeforeOn, &c.downAfterOn, &c.downBeforeOn};
    int64_t* when[4] = {&c.createAfter, &c.createBefore, &c.downAfter, &c.downBefore};
    for (int i = 0; i < 4; ++i) {
        *on[i] = flags_[i]->isChecked();
        *when[i] = *on[i] ? DayStart(dates_[i]->date()) : 0;
    }
}

void CSearchOption::OnDateFlag()
{
    // All four are re-synced on every toggle, so one slot serves every check box.
    for (int i = 0; i < 4; ++i)
        dates_[i]->setEnabled(flags_[i]->isChecked());
}

void CSearchOption::OnRatingMethod()
{
    const int method = method_->currentIndex();
    // Example: method 3, "is less than", shows just the first list; method 7 also shows "and" and
    // the second list; method 0 hides them all.
    first_->setVisible(method > 0);
    and_->setVisible(method == 7);
    second_->setVisible(method == 7);
}

void CSearchOption::OnOK()
{
    // The controls are read first, so both checks below see what the user entered.
    UpdateData(true);
    // The dialog stays open so the user can add a criterion.
    if (m_criteria.NothingEntered()) {
        theCoreUi().ShowMessage(LoadString(kNothingEntered));
        return;
    }
    // A pattern that does not compile would make its criterion fail for
    // every picture: say which one and let the user mend it.
    const PictureMatcher matcher(m_criteria, nullptr);
    if (auto error = matcher.FirstError()) {
        QLineEdit* fields[4] = {name_, localName_, url_, note_};
        QString text = QString::fromStdString(LoadString(kBadPattern))
                           .arg(Utf8(error->second.piece), QString::fromStdString(error->second.message),
                                QString::number(error->second.offset + 1));
        theCoreUi().ShowMessage(text.toStdString());
        fields[error->first]->setFocus();
        return;
    }
    // Settings are written only once both checks pass, so a rejected entry never replaces the
    // saved search.
    m_criteria.Save(theSettings());
    // The id comes from the selected item's data, not from its index, because the list skips the
    // first profile.
    m_criteria.profileId = profile_->currentIndex() >= 0 ? profile_->currentData().toInt() : -1;
    // done is called directly because accept() is overridden to call OnOK, which would loop back
    // here.
    done(QDialog::Accepted);
}

// No messages are handled; every one returns 0.
LRESULT CSearchOption::WndProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace kv
