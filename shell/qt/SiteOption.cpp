/*
 * Builds and runs the Option form that shows one TaskRecord. The constructor lays out the controls
 * once. LoadTask copies a record into plain members and pushes them into the controls, and
 * ReadTask pulls the controls back into the members and rebuilds a record over the kept copy.
 * DoDataExchange pairs the controls with their members in both directions through UpdateData.
 * Clicks save the controls into the members first and then recompute which controls are enabled,
 * while Add/Rename/RemoveProfile edit the profile combo in place and keep its current choice.
 */
#include "shell/qt/SiteOption.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ProfileList.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/EnterAsTab.h"
#include "res/Strings.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"
#include "shell/qt/FormLook.h"
#include "shell/qt/HyperlinkStatic.h"
#include "shell/qt/PrefsStatic.h"
#include "shell/qt/TaskFormRules.h"

namespace kv {
namespace {

// The string loaded here fills both the caption bar and m_strName until a task is loaded.
constexpr int kStrNewProject = 60003;
// Five radio ids per scope group, passed in this order to NewScopeGroup.
constexpr int kPageScopeIds[5] = {1052, 1062, 1053, 1054, 1055};
constexpr int kPictureScopeIds[5] = {1056, 1063, 1057, 1058, 1059};


// Wraps a multi-line edit made with limit maxBytes in a titled group at least four text lines
// tall, and hands the edit back through `edit` so the caller keeps its pointer.
QGroupBox* PatternGroup(QWidget* parent, const char* title, int id, size_t maxBytes, QPlainTextEdit*& edit)
{
    QGroupBox* box = NewGroup(parent, title);
    auto* layout = new QVBoxLayout(box);
    edit = NewMultiEdit(box, id, maxBytes);
    edit->setMinimumHeight(edit->fontMetrics().lineSpacing() * 4);
    layout->addWidget(edit);
    return box;
}

} // namespace

CSiteOption::CSiteOption(QWidget* parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    BuildControls();
    hwnd_ = RegisterWidget(this, this, 0);
}

CSiteOption::~CSiteOption() { UnregisterWidget(this); }

void CSiteOption::BuildControls()
{
    m_caption = NewCaptionBar(this, 1036, 1);
    m_caption->SetWindowText(QString::fromStdString(LoadString(kStrNewProject)));
    // Keeps CaptionText equal to the bar's text before any load.
    m_strName = LoadString(kStrNewProject);

    m_frame = NewFormFrame(this, m_caption);

    QWidget* f = m_frame;
    auto* grid = new QGridLayout(f);

    // Start URL, profile and site login.
    m_link = new CHyperlinkStatic(f, 1000);
    m_link->SetLinkText(QStringLiteral("URL:"));
    // A default-made TaskRecord supplies the field's length limit.
    m_url = NewMultiEdit(f, 1038, TaskRecord().startUrl.kMaxLength);
    m_url->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_url->setMaximumHeight(m_url->fontMetrics().lineSpacing() * 3 + 10);
    m_profile = new QComboBox(f);
    SetControlId(m_profile, 1043);
    m_profile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_profile->setMinimumContentsLength(20);
    m_required = NewCheck(f, 1046, "Site requires a password");
    m_account = NewEdit(f, 1078, TaskOptions().account.kMaxLength);
    m_password = NewPasswordEdit(f, 1016, TaskOptions::kMaxPasswordLength);
    m_manual = NewCheck(f, 1066, "Manual Login URL:");
    m_remember = NewCheck(f, 1067, "Remember Password?");
    // Hidden, but still exchanged, so the loaded remember state comes back through m_bRemember
    // into the login mode.
    m_remember->hide();
    m_loginUrl = NewEdit(f, 1182, TaskRecord().loginUrl.kMaxLength);

    // Four grid columns hold the labels in 0 and 2 and the fields in 1 and 3; row++ on a row's
    // last widget moves on, so the URL edit (row 0) spans columns 1 to 3.
    int row = 0;
    grid->addWidget(m_link, row, 0);
    grid->addWidget(m_url, row++, 1, 1, 3);
    grid->addWidget(NewLabel(f, "Picture filter profile:", m_profile), row, 0);
    grid->addWidget(m_profile, row++, 1, 1, 3, Qt::AlignLeft);
    grid->addWidget(m_required, row++, 0, 1, 4);
    grid->addWidget(NewLabel(f, "Account:", m_account), row, 0);
    grid->addWidget(m_account, row, 1);
    grid->addWidget(NewLabel(f, "Password:", m_password), row, 2);
    grid->addWidget(m_password, row++, 3);
    grid->addWidget(m_manual, row, 0);
    grid->addWidget(m_loginUrl, row++, 1, 1, 3);
    grid->addWidget(m_remember, row++, 0, 1, 4);

    // Followed links.
    m_depthGroup = new QButtonGroup(this);
    auto* depthRow = new QHBoxLayout;
    depthRow->addWidget(NewRadio(f, 1047, "This page only", m_depthGroup));
    depthRow->addWidget(NewRadio(f, 1048, "This page and", m_depthGroup));
    // Sits between the second and third radio and is enabled only while the depth group's checked
    // id is 1.
    m_levels = NewEdit(f, 1051, 3, true);
    // About five digits wide: five zeros plus 12 pixels.
    m_levels->setMaximumWidth(m_levels->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    depthRow->addWidget(m_levels);
    depthRow->addWidget(NewLabel(f, "level(s)"));
    depthRow->addWidget(NewRadio(f, 1049, "All levels", m_depthGroup));
    depthRow->addStretch(1);
    grid->addLayout(depthRow, row++, 0, 1, 4);
    m_scriptSupport = NewCheck(f, 1050, "Support J/VB/JavaScript");
    m_sequence = NewCheck(f, 1007, "Search sequence pictures");
    grid->addWidget(m_scriptSupport, row, 0, 1, 2);
    grid->addWidget(m_sequence, row++, 2, 1, 2);

    m_pageScope = new QButtonGroup(this);
    m_pictureScope = new QButtonGroup(this);
    grid->addWidget(NewScopeGroup(f, "Page location", kPageScopeIds, m_pageScope), row, 0, 1, 2);
    grid->addWidget(NewScopeGroup(f, "Picture location", kPictureScopeIds, m_pictureScope), row++, 2, 1, 2);

    // A default TaskOptions supplies each pattern field's length limit.
    const TaskOptions o;
    grid->addWidget(PatternGroup(f, "Page URL Include Filters", 1060, o.pageInclude.kMaxLength, m_pageInclude),
                    row, 0, 1, 2);
    grid->addWidget(PatternGroup(f, "Page URL Exclude Filters", 1061, o.pageExclude.kMaxLength, m_pageExclude),
                    row++, 2, 1, 2);
    grid->addWidget(PatternGroup(f, "Picture URL Include Filters", 1064, o.pictureInclude.kMaxLength,
                                 m_pictureInclude), row, 0, 1, 2);
    grid->addWidget(PatternGroup(f, "Picture URL Exclude Filters", 1065, o.pictureExclude.kMaxLength,
                                 m_pictureExclude), row++, 2, 1, 2);
    QGroupBox* scriptBox = PatternGroup(f, "HTML Parser Script", 1068, o.script.kMaxLength, m_script);
    // The script gets eight lines instead of the group's four.
    m_script->setMinimumHeight(m_script->fontMetrics().lineSpacing() * 8);
    grid->addWidget(scriptBox, row++, 0, 1, 4);
    // Columns 1 and 3 take the spare width, and the empty row below everything takes the spare
    // height, which keeps the form at the top.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);

    // The radios start with none checked, as before the first load.
    CDataExchange clear(false);
    // The members still hold -1 here.
    clear.Radio(m_depthGroup, m_nDepth);
    clear.Radio(m_pageScope, m_nPageScope);
    clear.Radio(m_pictureScope, m_nPictureScope);

    ApplyFormLook(this, m_frame,
                  {m_account, m_password, m_levels, m_url, m_loginUrl, m_pageInclude, m_pageExclude,
                   m_pictureInclude, m_pictureExclude, m_script});

    // Enter moves on like Tab, except in the script, where it starts a line.
    InstallEnterAsTab(this, {m_script});

    // QCheckBox::clicked comes only from the user (or click()), not from the loads of
    // UpdateData(false), so LoadTask must recompute the enabled states itself.
    connect(m_required, &QCheckBox::clicked, this, &CSiteOption::OnRequiredClicked);
    connect(m_manual, &QCheckBox::clicked, this, &CSiteOption::OnManualClicked);
    connect(m_depthGroup, &QButtonGroup::idClicked, this, &CSiteOption::OnDepthClicked);
    // textChanged also fires when the text is set by a load, so the link follows both typing and
    // LoadTask.
    connect(m_url, &QPlainTextEdit::textChanged, this, &CSiteOption::OnUrlChanged);
    // The starting states, from the empty values.
    SetEnabledStates();
}

void CSiteOption::DoDataExchange(CDataExchange& dx)
{
    // Pairs each control with its member, with the direction taken from dx; the levels text stays
    // a string here and is turned into a depth only in ReadTask.
    dx.Text(m_url, m_strUrl);
    dx.Check(m_required, m_bRequired);
    dx.Text(m_account, m_strAccount);
    dx.Text(m_password, m_strPassword);
    dx.Check(m_manual, m_bManual);
    dx.Check(m_remember, m_bRemember);
    dx.Text(m_loginUrl, m_strLoginUrl);
    dx.Radio(m_depthGroup, m_nDepth);
    dx.Text(m_levels, m_strLevels);
    dx.Check(m_scriptSupport, m_bScript);
    dx.Check(m_sequence, m_bSequence);
    dx.Radio(m_pageScope, m_nPageScope);
    dx.Radio(m_pictureScope, m_nPictureScope);
    dx.Text(m_pageInclude, m_strPageInclude);
    dx.Text(m_pageExclude, m_strPageExclude);
    dx.Text(m_pictureInclude, m_strPictureInclude);
    dx.Text(m_pictureExclude, m_strPictureExclude);
    dx.Text(m_script, m_strScript);
}

// One exchange in the given direction; true when no value failed.
bool CSiteOption::UpdateData(bool save)
{
    CDataExchange dx(save);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CSiteOption::OnInitialUpdate()
{
    m_link->SetLinkText(QStringLiteral("URL:"));
    m_caption->SetWindowText(QString::fromStdString(DisplayUtf8(m_strName)));
    // Needs SetProfileList first; before any load, m_nProfileId is still -1.
    FillProfileCombo(m_profile, m_pProfiles, m_nProfileId);
    m_initialised = true;
}

void CSiteOption::LoadTask(const TaskRecord& record)
{
    // Kept whole, so ReadTask can rebuild from it the fields the form does not show, with the
    // loaded depth and scopes passed along.
    m_record.CopyFrom(record);
    const TaskOptions& o = record.options;
    m_strUrl = record.startUrl.str();
    m_strAccount = o.account.str();
    m_strPassword = o.password.str();
    m_strLoginUrl = record.loginUrl.str();
    m_strPageInclude = o.pageInclude.str();
    m_strPageExclude = o.pageExclude.str();
    m_strPictureInclude = o.pictureInclude.str();
    m_strPictureExclude = o.pictureExclude.str();
    m_strScript = o.script.str();
    m_bRequired = o.passwordRequired != 0;
    // LOGIN_MANUAL_REMEMBER is at or above LOGIN_MANUAL, so a remember mode checks both boxes, and
    // LoginModeFromChecks joins them back.
    m_bManual = o.loginMode >= LOGIN_MANUAL;
    m_bRemember = o.loginMode >= LOGIN_MANUAL_REMEMBER;
    // The depth is split into a radio and the levels text; DepthValue joins them again in
    // ReadTask.
    m_nDepth = DepthRadio(o.depth);
    m_strLevels = DepthLevels(o.depth);
    m_bScript = o.scriptSupport != 0;
    m_bSequence = o.searchSequence != 0;
    m_nPageScope = ScopeButton(o.pageScope);
    m_nPictureScope = ScopeButton(o.pictureScope);
    m_checkState = record.checkState;
    m_nProfileId = o.profileId;
    // Fills the exchanged controls before the link, caption and profile, which are not part of the
    // exchange.
    UpdateData(false);

    m_link->SetLinkTarget(m_strUrl);
    SetCaptionText(record.name.str());
    SelectProfile(m_profile, o.profileId);
    // Needed because the load above emits no clicked signal.
    SetEnabledStates();
}

TaskRecord CSiteOption::ReadTask()
{
    // Pulls the controls into the members before the record is built from them.
    UpdateData(true);
    TaskRecord rec;
    // Starts from the kept copy, so the unshown fields come back as loaded, and then overwrites
    // each shown one.
    rec.CopyFrom(m_record);
    TaskOptions& o = rec.options;
    // The name comes from the caption text, which SetCaptionText may have changed, not from any
    // edit.
    rec.name = m_strName;
    rec.startUrl = m_strUrl;
    rec.loginUrl = m_strLoginUrl;
    o.account = m_strAccount;
    o.password = m_strPassword;  // the edit takes at most kMaxPasswordLength bytes
    o.pageInclude = m_strPageInclude;
    o.pageExclude = m_strPageExclude;
    o.pictureInclude = m_strPictureInclude;
    o.pictureExclude = m_strPictureExclude;
    o.script = m_strScript;
    o.passwordRequired = static_cast<uint8_t>(m_bRequired != 0);
    o.loginMode = LoginModeFromChecks(m_bManual, m_bRemember);
    // The loaded value goes to DepthValue along with the radio and the levels text; the scopes do
    // the same with ScopeValue.
    o.depth = DepthValue(m_nDepth, m_strLevels, m_record.options.depth);
    o.scriptSupport = static_cast<uint8_t>(m_bScript != 0);
    o.searchSequence = static_cast<uint8_t>(m_bSequence != 0);
    o.pageScope = ScopeValue(m_nPageScope, m_record.options.pageScope);
    o.pictureScope = ScopeValue(m_nPictureScope, m_record.options.pictureScope);
    // Taken from the combo's current item, not from m_nProfileId.
    o.profileId = SelectedProfileId(m_profile);
    // Set by LoadTask or later by SetTreeCheckState.
    rec.checkState = m_checkState;
    return rec;
}

void CSiteOption::SetCaptionText(const std::string& name)
{
    // Cut to the record's name field size, so the caption shows exactly what ReadTask will store.
    m_strName = std::string(CutToFieldSize(name, TaskRecord().name.kMaxLength));
    m_caption->SetWindowText(QString::fromStdString(DisplayUtf8(m_strName)));
}

bool CSiteOption::AddProfile(const std::string& name, int32_t id)
{
    // A new profile is offered, not chosen: the first item added to an empty
    // choice would otherwise become the shown task's profile at its next save.
    const int selected = m_profile->currentIndex();
    m_profile->addItem(QString::fromStdString(DisplayUtf8(name)), id);
    // For example, an empty combo has index -1, addItem makes item 0 current, and this line sets
    // -1 again.
    m_profile->setCurrentIndex(selected);
    return true;
}

bool CSiteOption::RenameProfile(int32_t id, const std::string& name)
{
    const int index = FindProfileItem(m_profile, id);
    // An unknown id is reported as false.
    if (index < 0)
        return false;
    const int selected = m_profile->currentIndex();
    m_profile->setItemText(index, QString::fromStdString(DisplayUtf8(name)));
    m_profile->setCurrentIndex(selected);
    return true;
}

bool CSiteOption::RemoveProfile(int32_t id)
{
    const int index = FindProfileItem(m_profile, id);
    // An id that is not in the list counts as removed.
    if (index < 0)
        return true;
    // The profile chosen in the form is refused, so a save never loses its chosen profile.
    if (index == m_profile->currentIndex())
        return false;
    m_profile->removeItem(index);
    return true;
}

void CSiteOption::SetEnabledStates()
{
    // The login enabling rules are shared through LoginControls; the levels edit follows the depth
    // radio with id 1.
    LoginControls{m_required, m_manual, m_remember, m_loginUrl, m_account, m_password}.ApplyEnabledStates();
    m_levels->setEnabled(m_depthGroup->checkedId() == 1);
}

void CSiteOption::OnRequiredClicked()
{
    // Saves first, so the shared login handler and the enabling rules see the new check state.
    UpdateData(true);
    LoginControls{m_required, m_manual, m_remember, m_loginUrl, m_account, m_password}.OnRequiredClicked();
    SetEnabledStates();
}

void CSiteOption::OnManualClicked()
{
    UpdateData(true);
    SetEnabledStates();
}

void CSiteOption::OnDepthClicked()
{
    UpdateData(true);
    SetEnabledStates();
}

void CSiteOption::OnUrlChanged() { m_link->SetLinkTarget(EditText(m_url)); }

const std::string& CSiteOption::LinkTarget() const { return m_link->LinkTarget(); }

// Handles no messages and returns 0 for every one.
LRESULT CSiteOption::WndProc(UINT, WPARAM, LPARAM) { return 0; }

} // namespace kv
