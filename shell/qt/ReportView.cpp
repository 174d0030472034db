#include "shell/qt/ReportView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "browser/qt/SortListCtrl.h"
#include "core/CoreUi.h"
#include "core/Project.h"
#include "engine/ErrorLog.h"
#include "engine/LinkBase.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "platform/text/Text.h"
#include "platform/ui/qt/TextFit.h"
#include "res/Strings.h"
#include "shell/qt/FormLook.h"
#include "shell/qt/PrefsStatic.h"

namespace kv {

namespace {

constexpr char kNoSelectionText[] = "No URLs were selected!\n";

// The user value of a note's row: table err gives its rows ids from 1 up.
constexpr int64_t kNoteRow = 0;

// Geometry of form 257 in pixels (its dialog units at the form's font).
constexpr QRect kSiteCaptionRect(12, 0, 405, 25);
constexpr QRect kGroupRect(3, 28, 404, 49);
constexpr QRect kErrorCaptionRect(12, 86, 128, 25);
constexpr int kButtonsLeft = 144;
constexpr int kButtonsTop = 86;
constexpr int kButtonWidth = 129;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 4;

QLabel* ValueLabel(QWidget* parent, const char* id)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(id));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

CReportView::CReportView(QWidget* parent) : CReportView(theProject, theLinkBase, parent) {}

CReportView::CReportView(CProject& project, CLinkBase& base, QWidget* parent)
    : QWidget(parent), m_project(project), m_base(base)
{
    Init();
}

void CReportView::Init()
{
    setObjectName(QString::number(IDD));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    setFont(font);
    // Everything but the list stands on white.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    m_siteCaption = NewCaptionBar(this, 1036, 1);
    m_siteCaption->SetWindowText(QStringLiteral("site"));
    m_siteCaption->setGeometry(kSiteCaptionRect);
    m_errorCaption = NewCaptionBar(this, 1037, 1);
    m_errorCaption->SetWindowText(QStringLiteral("Error Reports"));
    m_errorCaption->setGeometry(kErrorCaptionRect);

    auto* group = new QGroupBox(this);
    group->setGeometry(kGroupRect);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(8, 4, 8, 4);
    m_created = ValueLabel(group, "1040");
    m_totalPictures = ValueLabel(group, "1042");
    m_totalSize = ValueLabel(group, "1039");
    const std::pair<const char*, QLabel*> fields[] = {
        {"Create:", m_created}, {"Total Pictures:", m_totalPictures}, {"Total Size:", m_totalSize}};
    // Each value keeps room for the longest text of its form, and the group
    // grows past its designed width when the font needs it.
    const char* const samples[] = {"0000-00-00 00:00", "0000000", "000000.00 MB"};
    for (size_t i = 0; i < std::size(fields); ++i) {
        row->addWidget(new QLabel(QString::fromLatin1(fields[i].first), group));
        QLabel* value = fields[i].second;
        value->setMinimumWidth(TextWidth(value->fontMetrics(), QString::fromLatin1(samples[i])));
        row->addWidget(value, 1);
    }
    const QSize needed = group->minimumSizeHint();
    group->resize(std::max(kGroupRect.width(), needed.width()), std::max(kGroupRect.height(), needed.height()));
    // The caption above keeps its designed overhang past the group's right edge.
    const int overhang = kSiteCaptionRect.right() - kGroupRect.right();
    m_siteCaption->resize(group->geometry().right() + overhang - kSiteCaptionRect.left() + 1, kSiteCaptionRect.height());

    m_moveAll = new QPushButton(QStringLiteral("Move All to Queue"), this);
    m_moveAll->setObjectName(QString::number(kMoveAll));
    m_moveSelected = new QPushButton(QStringLiteral("Move Selected to Queue"), this);
    m_moveSelected->setObjectName(QString::number(kMoveSelected));
    int left = kButtonsLeft;
    for (QPushButton* button : {m_moveAll, m_moveSelected}) {
        const int width = std::max(kButtonWidth, button->sizeHint().width());
        button->setGeometry(left, kButtonsTop, width, kButtonHeight);
        left += width + kButtonGap;
    }

    m_list = new CSortListCtrl(kErrorList, this);
    m_list->SetColumns(kColumns);
    m_list->FitColumn(1, {QStringLiteral("JPEG"), QStringLiteral("HTML")});
    // The errors a run meets most; the rare long ones keep their ellipsis.
    m_list->FitColumn(2, {QStringLiteral("404:Object not found"), QStringLiteral("500:Internal server error"),
                          QStringLiteral("Can't connect to the server")});
    m_list->LoadColumnState();

    m_hWnd = RegisterWidget(this, this);
    for (QPushButton* button : {m_moveAll, m_moveSelected}) {
        const int id = button == m_moveAll ? kMoveAll : kMoveSelected;
        connect(button, &QPushButton::clicked, this,
                [this, id] { SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), 0), 0); });
    }
    m_dataFolder = [this] { return m_project.IsOpen() ? m_project.DataFolder() : std::string(); };
    UpdateHeader();
}

CReportView::~CReportView()
{
    UnregisterWidget(this);
    m_list->SaveColumnState();
}

LRESULT CReportView::WndProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return 0;
    // The frame disables the buttons while a run uses the database.
    const unsigned id = LOWORD(wParam);
    if (id == kMoveAll && m_moveAll->isEnabled())
        OnMoveAllToQueue();
    else if (id == kMoveSelected && m_moveSelected->isEnabled())
        OnMoveSelectedToQueue();
    return 0;
}

void CReportView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setGeometry(0, kListTop, width(), std::max(0, height() - kListTop));
}

void CReportView::EnableMoveButtons(bool enable)
{
    m_moveAll->setEnabled(enable);
    m_moveSelected->setEnabled(enable);
}

void CReportView::UpdateHeader()
{
    if (const TaskRecord* task = m_project.FindTask(0))
        m_siteCaption->SetWindowText(QString::fromStdString(DisplayUtf8(task->name.str())));

    long count = 0;
    double bytes = 0;
    m_project.GetPictureDatabase().GetPictureList().ForEach([&](const PictureRecord& record) {
        if (record.IsDeleted())
            return;
        ++count;
        bytes += static_cast<double>(record.fileSize);
    });
    char text[64];
    std::snprintf(text, sizeof text, "%ld", count);
    m_totalPictures->setText(QString::fromLatin1(text));
    std::snprintf(text, sizeof text, "%.2lf MB", bytes / 1024 / 1024);
    m_totalSize->setText(QString::fromLatin1(text));

    text[0] = '\0';
    const std::time_t created = m_project.GetCreationTime();
    std::tm local{};
    if (created > 0 && localtime_r(&created, &local))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    m_created->setText(QString::fromLatin1(text));
}

CErrorLog CReportView::ErrorLog() const
{
    return CErrorLog(m_dataFolder ? m_dataFolder() : std::string(), m_base);
}

void CReportView::ClearErrors() { m_list->DeleteAllItems(); }

void CReportView::LoadErrors()
{
    m_list->DeleteAllItems();
    const CErrorLog log = ErrorLog();
    const std::vector<std::string> notes = log.Notes();
    const std::vector<ErrorLogRow> rows = log.Rows();
    if (rows.empty() && notes.empty())
        return;
    m_list->SetRedraw(false);
    // The run's notes come first, read whole in the wide first column, with
    // no error id: no link failed there, so neither move command can take
    // them to the queue.
    for (const std::string& note : notes)
        m_list->SetItemUserData(m_list->AddItem({note}), kNoteRow);
    for (const ErrorLogRow& r : rows) {
        const int row = m_list->AddItem({r.url, r.type, r.error});
        m_list->SetItemUserData(row, r.id);
    }
    m_list->SetRedraw(true);
}

void CReportView::OnMoveAllToQueue()
{
    m_list->DeleteAllItems();
    std::string error;
    if (!ErrorLog().MoveAllToQueue(error)) {
        // Nothing was queued and the rows are still in the table: show them
        // again and say why they stayed.
        ReportMoveFailure(error);
        return;
    }
    // The failed links are gone; the run's notes stay.
    LoadErrors();
}

void CReportView::ReportMoveFailure(const std::string& error)
{
    LoadErrors();
    theCoreUi().ShowMessage(LoadString(62002) + error);
}

void CReportView::OnMoveSelectedToQueue()
{
    // A note is no URL: selecting only notes selects nothing to move.
    std::vector<int64_t> selection;
    for (int row : m_list->GetSelectedRows())
        if (const int64_t id = m_list->GetItemUserData(row); id != kNoteRow)
            selection.push_back(id);
    if (selection.empty()) {
        theCoreUi().ShowMessage(kNoSelectionText);
        return;
    }

    CErrorLog log = ErrorLog();
    if (log.Path().empty())
        return;
    std::string error;
    if (!log.MoveToQueue(selection, error)) {
        ReportMoveFailure(error);
        return;
    }

    // Each id takes the first list row that carries it, found or not in the table.
    std::unordered_multiset<int64_t> ids(selection.begin(), selection.end());
    std::vector<int> doomed;
    for (int row = 0; row < m_list->GetItemCount() && !ids.empty(); ++row) {
        const auto it = ids.find(m_list->GetItemUserData(row));
        if (it != ids.end()) {
            doomed.push_back(row);
            ids.erase(it);
        }
    }
    m_list->DeleteItems(doomed);
}

} // namespace kv
