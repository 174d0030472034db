// The picture views' operations with the program's own progress dialog: the
// bare dialog 361 under the operation's title, and its Cancel button ending
// the walk with what was done so far written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "browser/PictureOps.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "shell/qt/DialogProgress.h"
#include "shell/qt/ItemProgressDlg.h"
#include "shell/qt/QtCoreUi.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

// The program's dialogs, with the message boxes recorded instead of shown.
class RecordingUi final : public QtCoreUi {
public:
    RecordingUi() { SetCoreUi(this); }
    ~RecordingUi() override { SetCoreUi(nullptr); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

TEST(PictureOpsDialog, TheBareDialogShowsTheTitleAndItsCancelEndsTheWalk)
{
    kvtest::TestApp();
    theProjectReadOnly = false;
    kvtest::TempDir dir{"kv-picops-dlg"};
    CPictureDatabase db;
    ASSERT_EQ(db.Create(dir.file("KestInfo.dat")), 1);
    for (int i = 0; i < 50; ++i) {
        NewPicture p;
        p.taskId = 1;
        p.localName = "p" + std::to_string(i) + ".jpg";
        p.localFolder = dir.path().string() + "/";
        p.SetUniqueString("D" + std::to_string(100000 + i) + "yyyyyyyyyyyyyyy");
        ASSERT_TRUE(db.AddPicture(p, nullptr));
    }
    RecordingUi ui;

    auto progress = ui.CreateRunningProgress("Searching picture for check...");
    CItemProgressDlg& dialog = static_cast<DialogProgress&>(*progress).Dialog();
    EXPECT_EQ(dialog.objectName(), "361");
    EXPECT_EQ(dialog.windowTitle(), "Searching picture for check...");
    EXPECT_TRUE(dialog.isVisible());
    progress.reset();

    CPictureList& list = db.GetPictureList();
    list.SetTaskFilter(0);
    PictureOps ops(list, db);
    ops.pictureCount = list.ShownCount();
    // Cancel is clicked while the walk serves the dialog before its first
    // picture.
    QString title;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "361" && w->isVisible()) {
                title = w->windowTitle();
                QTest::mouseClick(w->findChild<QPushButton*>("2"), Qt::LeftButton);
            }
    });
    const PictureOpResult r = ops.CheckAll();
    EXPECT_EQ(title, "Searching picture for check...");
    EXPECT_EQ(r.status, PICOP_CANCELLED);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"Checked 1 items."});
    list.SetTaskFilter(0);
    EXPECT_EQ(list.CheckedCount(), 1);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "361" && w->isVisible());
}

} // namespace
} // namespace kv
