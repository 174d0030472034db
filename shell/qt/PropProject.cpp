/*
 * Builds the Project options page: two large push-like buttons that form a radio group for the
 * default type of a new project, and three start-up checks. PushRadio turns a one-line caption
 * into two lines and gives each button its position in the group as its id.
 */
#include "shell/qt/PropProject.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/qt/DialogControls.h"

namespace kv {
namespace {

// A push-like radio button of several lines (the caption breaks before its
// parenthesis).
QPushButton* PushRadio(QWidget* parent, int id, const char* text, QButtonGroup* group)
{
    // The caption is split at its first " (": the space becomes a line break, so "Lite Project
    // (Save all …)" shows "Lite Project" above "(Save all …)".
    QString caption = QString::fromUtf8(text);
    caption.replace(caption.indexOf(QLatin1String(" (")), 1, QLatin1Char('\n'));
    // Made with an empty caption; the two-line caption is set directly just after.
    QPushButton* button = NewButton(parent, id, "");
    button->setText(caption);
    button->setCheckable(true);
    // Not auto-default, so pressing Enter on the page does not click it.
    button->setAutoDefault(false);
    // Room for two lines of text plus 16 pixels, so the broken caption is not clipped.
    button->setMinimumHeight(button->fontMetrics().lineSpacing() * 2 + 16);
    // The id is the number of buttons already in the group: the first button gets 0, the second 1.
    group->addButton(button, static_cast<int>(group->buttons().size()));
    return button;
}

} // namespace

void CPropProject::BuildPage(QWidget* page)
{
    using O = CAppOptions;
    QGroupBox* type = NewGroup(page, "New &Project Default Type");
    auto* typeLayout = new QVBoxLayout(type);
    // The group is owned by the page and bound to projectType; the Standard button joins first,
    // then Lite.
    QButtonGroup* types = RadioGroup(page, &O::projectType);
    typeLayout->addWidget(PushRadio(
        type, 1157, "Standard Project (Save pictures into 36 folders, up to 700,000 pictures.)", types));
    typeLayout->addWidget(PushRadio(
        type, 1158, "Lite Project (Save all pictures into one folder, up to 20,000 pictures.)", types));

    QGroupBox* startup = NewGroup(page, "StartUp");
    auto* startLayout = new QVBoxLayout(startup);
    startLayout->addWidget(Check(startup, 1065, "Show Tip of the day at StartUp.", &O::showTips));
    startLayout->addWidget(Check(startup, 1066, "Show welcome dialog at StartUp.", &O::startupDialog));
    startLayout->addWidget(Check(startup, 1067, "Show splash screen window at StartUp.", &O::showSplash));

    // Type group above the start-up group; the stretch keeps both at the top.
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(type);
    layout->addWidget(startup);
    layout->addStretch(1);
}

} // namespace kv
