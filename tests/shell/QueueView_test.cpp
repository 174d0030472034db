/*
 * Tests CQueueView, a list view over the link queue of CLinkBase. Its row count follows notices
 * that the link base posts, which the view handles only when Qt events are processed, while row
 * text is read from the queue directly, so rows past the current end of the queue show nothing.
 * Selection is stored on the links themselves and follows a link when the rows shift. The tests
 * check that Delete and the remove command take out the selected links even after workers have
 * popped others, and they also cover popping threads racing a removal, copying a URL, the context
 * menu and the details dialog. Each test starts from zeroed global counters, with running task 7
 * registered and the view shown and attached to the base.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <set>
#include <thread>

#include "engine/LinkBase.h"
#include "engine/RunCounters.h"
#include "res/CommandIds.h"
#include "shell/qt/DlgLinkInfo.h"
#include "shell/qt/QueueModel.h"
#include "shell/qt/QueueView.h"
#include "tests/engine/LinkTestSupport.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

// Every test URL and referrer is built from this prefix.
constexpr char kSite[] = "http://www.example.com/";

class QueueViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are process-wide counters that removal decrements, so each test starts them at 0
        // or sets them itself.
        g_nQueuedPages = 0;
        g_nQueuedPictures = 0;
        // Task 7 is the taskId that every added link carries.
        tasks.Add(kvtest::MakeRunningTask(7, kSite));
        base.SetStopped(false);
        view.resize(640, 400);
        view.show();
        view.AttachToLinkBase();
    }
    void TearDown() override
    {
        // The view is detached first, so Clear runs without calling into it; view is declared
        // after base and is therefore destroyed before base.
        base.SetQueueView(nullptr, nullptr);
        base.Clear();
    }

    // For example, Url(3) is the prefix followed by "p3.html".
    static std::string Url(int i) { return std::string(kSite) + "p" + std::to_string(i) + ".html"; }
    // Pages go to the tail, so page i is at row i.
    void AddPages(int count)
    {
        for (int i = 0; i < count; ++i) {
            LinkItem link;
            link.url = Url(i);
            link.title = "note " + std::to_string(i);
            link.referrer = kSite;
            link.taskId = 7;
            link.level = 1;
            // Each URL is distinct, so every add is expected to report 1.
            ASSERT_EQ(base.AddLink(link), 1);
        }
    }
    // Lets the view handle what the link base posted.
    static void Pump()
    {
        // Pending Qt events are processed three times over, so the posted notices are handled
        // before the test asserts on the view.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QString Text(int row, int column = 0) { return view.model()->index(row, column).data().toString(); }
    bool Selected(int row) { return view.model()->index(row, 0).data(QueueModel::SelectedRole).toBool(); }
    // x = 20 falls in the first column, and y is the middle of the given row in viewport
    // coordinates.
    QPoint RowPoint(int row) { return QPoint(20, view.RowViewportPosition(row) + view.RowHeight() / 2); }
    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, RowPoint(row));
    }
    std::set<std::string> QueueUrls()
    {
        std::set<std::string> urls;
        // Reads the queue by position from 0 up to its current count.
        for (int32_t i = 0; i < base.QueuedCount(); ++i)
            urls.insert(base.GetLinkUrlAt(i));
        return urls;
    }

    // The comma expression calls TestApp and stores true; this member is declared first so that
    // QApplication exists before view is built.
    bool app_ = (kvtest::TestApp(), true);  // before any widget
    kvtest::RunningTasks tasks;
    CLinkBase base;
    CQueueView view{base, nullptr};
};

TEST_F(QueueViewTest, RowCountFollowsThePostedNoticesAndRowsReadTheQueue)
{
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal).toString(), "URL");
    EXPECT_EQ(view.model()->headerData(1, Qt::Horizontal).toString(), "Note");
    // The URL column starts at 420 pixels and the Note column at 150.
    EXPECT_EQ(view.horizontalHeader()->sectionSize(0), 420);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), 150);

    AddPages(5);
    EXPECT_EQ(view.GetItemCount(), 0);  // nothing until the notices are handled
    Pump();
    EXPECT_EQ(view.GetItemCount(), 5);
    EXPECT_EQ(Text(0), QString::fromStdString(Url(0)));
    EXPECT_EQ(Text(4, 1), "note 4");

    // A link put back at the head moves every row down.
    LinkItem putBack;
    putBack.url = std::string(kSite) + "a.jpg";
    putBack.taskId = 7;
    // PutBackLink puts the link at the head, so Url(0) moves from row 0 to row 1.
    ASSERT_EQ(base.PutBackLink(putBack), 1);
    Pump();
    EXPECT_EQ(view.GetItemCount(), 6);
    EXPECT_EQ(Text(1), QString::fromStdString(Url(0)));

    // Workers take links before the view hears of it: the rows past the end
    // of the queue show nothing until the count catches up.
    LinkItem taken;
    base.PopLink(taken);
    base.PopLink(taken);
    // Two pops leave 4 links while the view still has 6 rows, so row 5 reads past the end and
    // shows empty text.
    EXPECT_EQ(Text(5), "");
    Pump();
    EXPECT_EQ(view.GetItemCount(), 4);

    // The numbered commands themselves.
    SendMessage(view.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_QUEUE_POP_FRONT, 0), 0);
    EXPECT_EQ(view.GetItemCount(), 4);
    base.Clear();  // calls the view directly
    EXPECT_EQ(view.GetItemCount(), 0);
}

TEST_F(QueueViewTest, ClicksSelectTheLinksAndTheSelectionTravelsWithThem)
{
    AddPages(20);
    Pump();
    Click(10);
    // A plain click stores the value 2 in the link's own selected field in the base.
    EXPECT_EQ(base.GetLinkAt(10).selected, 2);
    LinkItem taken;
    for (int i = 0; i < 3; ++i)
        base.PopLink(taken);
    Pump();
    EXPECT_TRUE(Selected(7));  // the link selected at row 10 is now at row 7
    EXPECT_FALSE(Selected(10));

    Click(2, Qt::ShiftModifier);  // range from the anchor, whose row is now that of another link
    // After the pops the anchor link is at row 7, so the range runs from row 2 to row 7 and the
    // first selected position is 2.
    EXPECT_EQ(base.FirstSelectedPosition(), 2);
    Click(4, Qt::ControlModifier);  // Ctrl toggles one row
    // Ctrl-clicking row 4 clears only that row, so row 3 stays selected.
    EXPECT_FALSE(Selected(4));
    EXPECT_TRUE(Selected(3));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(20, view.viewport()->height() - 2));  // empty space
    // A click below the last row clears the selection, and -1 means that nothing is selected.
    EXPECT_EQ(base.FirstSelectedPosition(), -1);

    Click(5);
    // Two Shift+Down presses from row 5 extend the selection to rows 5 to 7, and Home then selects
    // row 0 alone.
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(Selected(5) && Selected(6) && Selected(7));
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_TRUE(Selected(0));
    EXPECT_FALSE(Selected(5));
}

TEST_F(QueueViewTest, DeleteRemovesTheSelectedLinksNotTheRowsTheyOnceHad)
{
    AddPages(10);
    Pump();
    Click(2);
    Click(5, Qt::ControlModifier);
    // The URLs are recorded before the pops shift the rows, so the check can follow the links
    // themselves.
    const std::string first = base.GetLinkUrlAt(2), second = base.GetLinkUrlAt(5);

    // A worker takes two links; the view has not caught up, so rows 2 and 5
    // now hold other links.
    LinkItem taken;
    base.PopLink(taken);
    base.PopLink(taken);
    // After the two pops 8 pages are left, so removing the two selected links must bring the
    // counter to 6.
    g_nQueuedPages = 8;
    QTest::keyClick(&view, Qt::Key_Delete);

    std::set<std::string> left = QueueUrls();
    // Of the 10 pages, Url(0) and Url(1) were popped and Url(2) and Url(5) were removed, which
    // leaves 6, each of them still there once.
    EXPECT_EQ(left.size(), 6u);
    EXPECT_EQ(left.count(first), 0u);
    EXPECT_EQ(left.count(second), 0u);
    for (int i = 2; i < 10; ++i) {
        if (Url(i) != first && Url(i) != second) {
            EXPECT_EQ(left.count(Url(i)), 1u) << Url(i);
        }
    }
    EXPECT_EQ(view.GetItemCount(), 6);
    EXPECT_EQ(base.FirstSelectedPosition(), -1);
    EXPECT_EQ(g_nQueuedPages.load(), 6);
    EXPECT_EQ(theRunningTaskList.FindTask(7)->useCount.load(), 8);  // use counts stay

    // A held key repeats without removing again.
    Click(0);
    // The last argument marks this press as an auto-repeat, and the queue stays at 6 even though
    // row 0 is selected.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&view, &repeat);
    EXPECT_EQ(base.QueuedCount(), 6);

    // A page removed while the page counter is 0 comes off the pictures.
    g_nQueuedPages = 0;
    g_nQueuedPictures = 3;
    // The queue drops from 6 to 5 while the picture counter goes from 3 to 2.
    SendMessage(view.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_QUEUE_REMOVE_SELECTED, 0), 0);
    EXPECT_EQ(base.QueuedCount(), 5);
    EXPECT_EQ(g_nQueuedPictures.load(), 2);
}

TEST_F(QueueViewTest, RemovalDuringBusyWorkersLosesNoUnselectedLink)
{
    AddPages(400);
    Pump();
    std::set<std::string> selected;
    // Ctrl-clicks every seventh row from 50 to 393, which is 50 links, and records their URLs.
    for (int row = 50; row < 400; row += 7) {
        Click(row, Qt::ControlModifier);
        selected.insert(base.GetLinkUrlAt(row));
    }
    std::atomic<bool> stop{false};
    std::vector<std::string> popped[4];
    std::vector<std::thread> workers;
    for (auto& out : popped)
        workers.emplace_back([&] {
            while (!stop) {
                LinkItem link;
                base.PopLink(link);
                if (link.taskId < 0)
                    break;
                out.push_back(link.url);
                std::this_thread::yield();
            }
        });
    // The 2 ms head start makes the Delete run while the workers are popping.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    QTest::keyClick(&view, Qt::Key_Delete);
    stop = true;
    for (std::thread& w : workers)
        w.join();

    std::set<std::string> seen = QueueUrls();
    size_t poppedCount = 0;
    for (const auto& out : popped) {
        poppedCount += out.size();
        seen.insert(out.begin(), out.end());
    }
    // Every link is either still queued, taken by a worker, or one the user selected.
    for (int i = 0; i < 400; ++i) {
        // A URL that is neither still queued nor popped must be one that was selected.
        if (!seen.count(Url(i))) {
            EXPECT_EQ(selected.count(Url(i)), 1u) << Url(i) << " was removed but not selected";
        }
    }
    // No selected URL may still be in the queue.
    for (const std::string& url : QueueUrls())
        EXPECT_EQ(selected.count(url), 0u) << url << " was selected but kept";
    // Queued plus popped equals the distinct URLs seen, so no URL was popped twice or both popped
    // and still queued.
    EXPECT_EQ(static_cast<size_t>(base.QueuedCount()) + poppedCount, seen.size());
}

TEST_F(QueueViewTest, CopyUrlPutsTheFirstSelectedUrlOrEmptiesTheClipboard)
{
    AddPages(3);
    Pump();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("old");
    // With nothing selected, the command replaces "old" with empty text.
    SendMessage(view.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_QUEUE_COPY_URL, 0), 0);
    EXPECT_EQ(clipboard->text(), "");

    Click(2);
    // Rows 1 and 2 are selected, and the copy takes the first by position, row 1, rather than the
    // row that was clicked first.
    Click(1, Qt::ControlModifier);
    SendMessage(view.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(ID_QUEUE_COPY_URL, 0), 0);
    EXPECT_EQ(clipboard->text(), QString::fromStdString(Url(1)));
}

TEST_F(QueueViewTest, ContextMenuOffersTheLinkCommandsWithCopyAsDefault)
{
    AddPages(4);
    Pump();
    Click(1);
    QStringList texts;
    bool boldDefault = false;
    // The zero timer runs inside the menu's own loop started by sendEvent; it records the actions,
    // triggers the third one and closes the menu so that sendEvent returns.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? "-" : action->text());
        boldDefault = menu->defaultAction() == menu->actions().value(0);
        menu->actions().value(2)->trigger();  // "&Remove selected URLs"
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, RowPoint(1), view.viewport()->mapToGlobal(RowPoint(1)));
    QApplication::sendEvent(view.viewport(), &event);
    EXPECT_EQ(texts, (QStringList{"Copy URL to clipboard", "-", "&Remove selected URLs", "-", "Properties"}));
    EXPECT_TRUE(boldDefault);
    // The selected row 1 was removed, so Url(2) now sits at row 1.
    EXPECT_EQ(base.QueuedCount(), 3);
    EXPECT_EQ(base.GetLinkUrlAt(1), Url(2));
}

TEST_F(QueueViewTest, DetailsShowTheLinkAndNothingForALinkAlreadyTaken)
{
    AddPages(3);
    Pump();
    QStringList shown;
    int dialogs = 0;
    // Queues a zero timer that finds the active modal CDlgLinkInfo, reads four text fields by
    // object name, checks its title and that it has no parent, and accepts it; with no modal
    // dialog it does nothing.
    auto closeDialog = [&] {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CDlgLinkInfo*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++dialogs;
            for (const char* id : {"1119", "1038", "1170", "1171"})
                shown << dialog->findChild<QPlainTextEdit*>(id)->toPlainText();
            EXPECT_EQ(dialog->windowTitle(), "Link Infomation");
            EXPECT_EQ(dialog->parent(), nullptr);
            dialog->accept();
        });
    };
    closeDialog();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    EXPECT_EQ(dialogs, 1);
    // The four fields are the title, the URL, the referrer and an empty fourth field.
    EXPECT_EQ(shown, (QStringList{"note 1", QString::fromStdString(Url(1)), kSite, ""}));

    // The worker took the rest before the view heard of it.
    LinkItem taken;
    for (int i = 0; i < 3; ++i)
        base.PopLink(taken);
    closeDialog();
    // The view still shows 3 rows, but every link is gone, so no dialog opens and the count stays
    // 1.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    EXPECT_EQ(dialogs, 1);
    // Handles the pending notices and lets the queued timer run and find no dialog.
    Pump();
}

} // namespace
} // namespace kv
