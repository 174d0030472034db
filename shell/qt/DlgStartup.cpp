/*
 * Builds and runs the Welcome dialog: a radio pair choosing a new empty project or an existing
 * one, a two-column list of recent projects under a fixed "More Project..." row, and a don't-show
 * check. The constructor makes the controls once. OnInitDialog refills the list from m_projects
 * and pushes the members into the controls. OnOK reads them back, stores the start-up setting and
 * turns the selected row into m_strResult. A row number minus one indexes m_projects, so the
 * placeholder row must stay first.
 */
#include "shell/qt/DlgStartup.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/AppOptions.h"
#include "platform/settings/SettingsStore.h"
#include "shell/qt/DataExchange.h"
#include "shell/qt/DialogControls.h"

namespace kv {
namespace {

// Makes a label showing a style icon scaled to 32 by 32 pixels and carrying the given control id.
QLabel* Icon(QWidget* parent, int id, QStyle::StandardPixmap pixmap)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    label->setPixmap(QApplication::style()->standardIcon(pixmap).pixmap(32, 32));
    return label;
}

// Cells are read-only: the flags allow enabling and selection only, so no cell can be edited in
// place.
QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);  // the full text where the column cuts it
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

CDlgStartup::CDlgStartup(QWidget* parent) : CModalDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Welcome"));
    choice_ = new QButtonGroup(this);

    QGroupBox* newGroup = NewGroup(this, "New Project");
    auto* newLayout = new QGridLayout(newGroup);
    newLayout->addWidget(Icon(newGroup, 410, QStyle::SP_FileIcon), 0, 0, Qt::AlignTop);
    newLayout->addWidget(NewRadio(newGroup, 1177, "Create a new &empty project", choice_), 0, 1);
    newLayout->setColumnStretch(1, 1);

    QGroupBox* openGroup = NewGroup(this, "Open Project");
    auto* openLayout = new QGridLayout(openGroup);
    openLayout->addWidget(Icon(openGroup, 411, QStyle::SP_DirOpenIcon), 0, 0, 2, 1, Qt::AlignTop);
    openLayout->addWidget(NewRadio(openGroup, 1178, "Open an e&xisting project", choice_), 0, 1);
    list_ = new QTableWidget(0, 2, openGroup);
    SetControlId(list_, 1164);
    list_->horizontalHeader()->hide();
    list_->verticalHeader()->hide();
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setWordWrap(false);
    list_->setColumnWidth(0, 180);
    list_->setColumnWidth(1, 360);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    // The minimum width fits both columns plus 4 pixels (544 in all), and the minimum height fits
    // nine rows.
    list_->setMinimumSize(180 + 360 + 4, list_->verticalHeader()->defaultSectionSize() * 9);
    openLayout->addWidget(list_, 1, 1);
    openLayout->setColumnStretch(1, 1);

    dontShow_ = NewCheck(this, 1065, "Don't show this dialog again");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(newGroup);
    layout->addWidget(openGroup, 1);
    layout->addWidget(dontShow_);
    AddDialogButtons(this, layout);

    // The list can be used only while the open choice (1) is picked, and a double-click on a row
    // confirms the dialog like OK.
    connect(choice_, &QButtonGroup::idClicked, this, [this](int id) { list_->setEnabled(id == 1); });
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] { OnOK(); });
}

void CDlgStartup::OnInitDialog()
{
    // The list is rebuilt each time the dialog is shown. Row 0 is the placeholder, followed by at
    // most kMaxProjects recent entries, with the title in the first column and the path in the
    // second. With 20 recent projects, for example, the list has 17 rows.
    list_->setRowCount(0);
    list_->insertRow(0);
    list_->setItem(0, 0, Cell(QStringLiteral("More Project...")));
    list_->setItem(0, 1, Cell(QString()));
    for (size_t i = 0; i < m_projects.size() && i < kMaxProjects; ++i) {
        const int row = list_->rowCount();
        list_->insertRow(row);
        list_->setItem(row, 0, Cell(ShownText(m_projects[i].second, false)));
        list_->setItem(row, 1, Cell(ShownText(m_projects[i].first, false)));
    }
    list_->selectRow(0);
    UpdateData(false);
    // The list's enabled state follows m_nChoice here as well, not only when a radio button is
    // clicked.
    list_->setEnabled(m_nChoice == 1);
}

void CDlgStartup::DoDataExchange(CDataExchange& dx)
{
    dx.Radio(choice_, m_nChoice);
    dx.Check(dontShow_, m_bDontShow);
}

void CDlgStartup::OnOK()
{
    // The controls are read first, so that m_nChoice and m_bDontShow are current.
    UpdateData(true);
    theOptions.startupDialog = m_bDontShow ? 0 : 1;
    theSettings().WriteInt("PROJECT", "NPDSTARTUP", m_bDontShow ? 0 : 1);
    m_strResult.clear();
    // Row 0 or the new-project choice leaves m_strResult empty. Row 3, for example, yields the
    // path of m_projects[2].
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (m_nChoice == 1 && rows.size() == 1) {
        const int row = rows.front().row();
        if (row > 0 && static_cast<size_t>(row) <= m_projects.size())
            m_strResult = m_projects[static_cast<size_t>(row) - 1].first;
    }
    EndDialog(IDOK);
}

} // namespace kv
