#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>
#include <QTest>

#include <vector>

#include "platform/messages/CommandTarget.h"
#include "platform/messages/WindowMessages.h"
#include "platform/messages/qt/WidgetWindow.h"
#include "res/CommandIds.h"
#include "shell/qt/AlphaBlend.h"
#include "shell/qt/DragDialog.h"
#include "tests/shell/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestServer.h"
#include "tests/support/ToolSkip.h"

namespace kv {
namespace {

// A main frame: records its messages; its route enables New Task when told,
// and its New Task takes the dropped link as the real command does.
class FakeFrame : public QWidget, public MessageTarget, public CommandTarget {
public:
    FakeFrame()
    {
        hwnd = RegisterWidget(this, this, 0);
        OnUpdate(ID_TASK_NEW, [this](CmdUI& ui) { ui.Enable(newTaskEnabled); });
        OnCommandId(ID_TASK_NEW, [this] {
            ++newTasks;
            if (takesLink && TakeDroppedUrl(takenUrl, takenTitle) && releaseAtOnce)
                ReleaseDroppedUrl();
        });
    }
    ~FakeFrame() override { UnregisterWidget(this); }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(message);
        if (message == WM_COMMAND) {
            commands.push_back(LOWORD(wParam));
            OnCommand(*this, wParam, lParam);  // drops a disabled command, as the frame does
        }
        return 0;
    }

    HWND hwnd = nullptr;
    bool newTaskEnabled = true;
    bool takesLink = true;
    bool releaseAtOnce = false;
    int newTasks = 0;
    std::string takenUrl, takenTitle;
    std::vector<UINT> messages;
    std::vector<unsigned> commands;
};

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The MIME data Chromium puts on a link drag under X11 (captured from
// Debian's Chromium; see the fixture's header), or Firefox ESR's.
QMimeData* BrowserLinkDrag(const QString& fixture)
{
    QFile file(QStringLiteral(KV_TEST_FIXTURES "/") + fixture);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fixture.toStdString();
    auto* data = new QMimeData;
    // Lines: "format<TAB>hex bytes"; lines starting with "#" are notes.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int tab = line.indexOf('\t');
        data->setData(QString::fromLatin1(line.left(tab)), QByteArray::fromHex(line.mid(tab + 1)));
    }
    return data;
}

class DropBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        ReleaseDroppedUrl();
        box.Create();
        box.SetMainFrame(&frame, &frame);
        box.show();
    }
    void TearDown() override { ReleaseDroppedUrl(); }

    // Sends enter, move and drop as a drag would; the action of each step.
    Qt::DropAction Drag(QMimeData* data, Qt::KeyboardModifiers keys, bool* dropped = nullptr,
                        Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)
    {
        const QPointF at(10, 10);
        QDragEnterEvent enter(at.toPoint(), offered, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(&box, &enter);
        lastEnter = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
        QDragMoveEvent move(at.toPoint(), offered, data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(&box, &move);
        const Qt::DropAction over = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
        if (dropped) {
            QDropEvent drop(at, offered, data, Qt::LeftButton, keys);
            QCoreApplication::sendEvent(&box, &drop);
            *dropped = drop.isAccepted();
        }
        return over;
    }
    static QMimeData* Link(const char* url, const QString& title = {})
    {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("_NETSCAPE_URL"), QByteArray(url) + "\n" + title.toUtf8());
        return data;
    }

    bool appReady_ = (kvtest::TestApp(), true);  // before any widget
    FakeFrame frame;
    CDragDialog box;
    Qt::DropAction lastEnter = Qt::IgnoreAction;
};

TEST_F(DropBox, BrowserLinkDragsStartANewTaskWithTheirUrlAndTitle)
{
    for (const char* fixture : {"chromium-link-drag.txt", "firefox-link-drag.txt"}) {
        SCOPED_TRACE(fixture);
        if (!QFile::exists(QStringLiteral(KV_TEST_FIXTURES "/") + fixture))
            continue;
        frame.commands.clear();
        frame.releaseAtOnce = true;
        std::unique_ptr<QMimeData> data(BrowserLinkDrag(QString::fromLatin1(fixture)));
        bool dropped = false;
        Drag(data.get(), Qt::NoModifier, &dropped);
        EXPECT_TRUE(dropped);
        EXPECT_EQ(g_droppedUrl, "http://127.0.0.1:8765/gallery/cats.html");
        EXPECT_EQ(g_droppedTitle, "Cat gallery");
        Pump();
        EXPECT_EQ(frame.commands, std::vector<unsigned>{ID_TASK_NEW});
        EXPECT_EQ(frame.takenUrl, "http://127.0.0.1:8765/gallery/cats.html");
        EXPECT_TRUE(g_droppedUrl.empty());
    }
}

TEST_F(DropBox, ASecondDropIsRefusedWhileTheWizardHoldsTheFirst)
{
    bool dropped = false;
    std::unique_ptr<QMimeData> first(Link("http://a.example/", QStringLiteral("A")));
    Drag(first.get(), Qt::NoModifier, &dropped);
    ASSERT_TRUE(dropped);
    Pump();  // the command runs and holds the link (its wizard is open)
    ASSERT_EQ(frame.newTasks, 1);
    std::unique_ptr<QMimeData> second(Link("http://b.example/"));
    Drag(second.get(), Qt::NoModifier, &dropped);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(g_droppedUrl, "http://a.example/");
    EXPECT_EQ(g_droppedTitle, "A");
    Pump();
    EXPECT_EQ(frame.newTasks, 1);
    ReleaseDroppedUrl();  // the wizard ends
    Drag(second.get(), Qt::NoModifier, &dropped);
    EXPECT_TRUE(dropped);
}

TEST_F(DropBox, NoDropWhileNewTaskIsUnavailable)
{
    frame.newTaskEnabled = false;
    bool dropped = true;
    std::unique_ptr<QMimeData> data(Link("http://a.example/"));
    Drag(data.get(), Qt::NoModifier, &dropped);
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(g_droppedUrl.empty());
    Pump();
    EXPECT_TRUE(frame.commands.empty());

    CDragDialog orphan;  // no frame: nobody could take the link
    orphan.Create();
    EXPECT_FALSE(orphan.OnDrop({{"_NETSCAPE_URL", "http://a.example/"}}));
    EXPECT_TRUE(g_droppedUrl.empty());
}

TEST_F(DropBox, ALinkTheCommandNeverTookIsReleased)
{
    frame.takesLink = false;  // as when the posted command is dropped
    bool dropped = false;
    std::unique_ptr<QMimeData> data(Link("http://a.example/"));
    Drag(data.get(), Qt::NoModifier, &dropped);
    ASSERT_TRUE(dropped);
    Pump();
    EXPECT_EQ(frame.commands, std::vector<unsigned>{ID_TASK_NEW});
    EXPECT_TRUE(g_droppedUrl.empty()) << "later drops are not blocked";
}

TEST_F(DropBox, CtrlShowsThatNoDropIsPossible)
{
    std::unique_ptr<QMimeData> data(Link("http://a.example/"));
    EXPECT_EQ(Drag(data.get(), Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(lastEnter, Qt::MoveAction);
    EXPECT_EQ(Drag(data.get(), Qt::ControlModifier), Qt::IgnoreAction);
    EXPECT_EQ(lastEnter, Qt::CopyAction);
    // A source that offers no move (most Linux link drags): its own proposal.
    EXPECT_EQ(Drag(data.get(), Qt::NoModifier, nullptr, Qt::CopyAction | Qt::LinkAction), Qt::CopyAction);
    std::unique_ptr<QMimeData> text(new QMimeData);
    text->setText(QStringLiteral("just text"));
    EXPECT_EQ(Drag(text.get(), Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_EQ(lastEnter, Qt::IgnoreAction);
}

TEST_F(DropBox, CloseEndsTheProgramUnlessARunIsActive)
{
    bool running = true;
    box.m_runActive = [&] { return running; };
    box.close();
    Pump();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(frame.messages.empty());
    running = false;
    SendMessage(box.GetSafeHwnd(), WM_CLOSE);
    Pump();
    EXPECT_TRUE(box.isVisible()) << "the box goes with the program";
    EXPECT_EQ(frame.messages, std::vector<UINT>{WM_CLOSE});
    box.DestroyWindow();
    EXPECT_FALSE(box.isVisible());
}

TEST_F(DropBox, EnterAndEscapeDoNothingAndDoubleClickShowsTheMainWindow)
{
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_Escape);
    SendMessage(box.GetSafeHwnd(), WM_COMMAND, IDCANCEL);
    Pump();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(frame.messages.empty());
    QTest::mouseDClick(&box, Qt::LeftButton);
    EXPECT_EQ(frame.commands, std::vector<unsigned>{ID_TRAY_SHOW_HIDE});
}

TEST_F(DropBox, KeyboardMenuOpensBesideTheTopLeftCorner)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Show/&Hide Kestrovane"));
    box.SetContextMenu(&menu);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), box.mapToGlobal(QPoint(0, 0)));
    QCoreApplication::sendEvent(&box, &key);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), box.mapToGlobal(QPoint(5, 5)));
    menu.hide();
}

// A display of our own (Xvfb) for a test in a process of its own. The server
// picks a free number itself and tells it on its output (-displayfd), so two
// test processes starting at once never share one. Its name, or "" when none
// could be started.
QString StartOwnDisplay(QProcess& server, const QString& xvfb)
{
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
    if (!server.waitForStarted())
        return QString();
    QByteArray told;
    QElapsedTimer waited;
    waited.start();
    while (!told.contains('\n') && server.state() == QProcess::Running && waited.elapsed() < 20000) {
        server.waitForReadyRead(100);
        told += server.readAllStandardOutput();
    }
    bool ok = false;
    const int display = told.trimmed().toInt(&ok);
    if (!told.contains('\n') || !ok || server.state() != QProcess::Running)
        return QString();
    return QStringLiteral(":%1").arg(display);
}

// Runs xdotool with `args` while serving the application's events. Bounded:
// an xdotool that hangs must fail the test, not stall it.
bool RunXdotool(const QString& xdotool, const QProcessEnvironment& env, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(xdotool, args);
    QElapsedTimer waited;
    waited.start();
    while (!p.waitForFinished(20)) {
        QCoreApplication::processEvents();
        if (waited.elapsed() > 20000) {
            p.kill();
            p.waitForFinished();
            return false;
        }
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A real drag: Debian's Chromium shows a page with a link on a display of
// its own (Xvfb), xdotool drags the link onto the Drop Box. Needs chromium,
// xdotool and Xvfb, and a process of its own (the application must start on
// that display); skipped otherwise.
TEST(DropBoxRealBrowser, ChromiumLinkDragLandsOnTheDropBox)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (chromium.isEmpty() || xdotool.isEmpty() || xvfb.isEmpty())
        KV_SKIP_WITHOUT_TOOL("chromium, xdotool or Xvfb is not installed");
    if (QCoreApplication::instance())
        GTEST_SKIP() << "needs a process of its own";

    QProcess server;
    const QString name = StartOwnDisplay(server, xvfb);
    ASSERT_FALSE(name.isEmpty()) << "no display could be started";
    qputenv("DISPLAY", name.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    kvtest::TestApp();

    kvtest::TestServer site;
    site.Server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><title>Links</title></head><body style=\"margin:0\">"
                        "<a href=\"/gallery/cats.html\" style=\"display:block;width:520px;height:280px;"
                        "font-size:60px\">Cat gallery</a></body></html>",
                        "text/html");
    });
    site.Start();

    ReleaseDroppedUrl();
    FakeFrame frame;
    CDragDialog box;
    box.Create();
    box.SetMainFrame(&frame, &frame);
    box.move(600, 100);
    box.show();

    kvtest::TempDir profile("kv-chromium");
    QProcess browser;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name);
    browser.setProcessEnvironment(env);
    browser.start(chromium, {QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--ozone-platform=x11"), QStringLiteral("--no-first-run"),
                             QStringLiteral("--user-data-dir=") + QString::fromStdString(profile.path().string()),
                             QStringLiteral("--window-position=0,0"), QStringLiteral("--window-size=560,400"),
                             QString::fromStdString(site.BaseUrl() + "/")});
    ASSERT_TRUE(browser.waitForStarted());
    const auto xdo = [&](const QStringList& args) { return RunXdotool(xdotool, env, args); };
    bool shown = false;
    for (int i = 0; i < 60 && !shown; ++i) {
        QTest::qWait(500);
        shown = xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Links")});
    }
    ASSERT_TRUE(shown) << "the page did not show";
    QTest::qWait(1500);
    QStringList drag = {QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("200"),
                        QStringLiteral("sleep"), QStringLiteral("0.5"), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int x : {120, 200, 300, 400, 500, 580, 600, 610, 616})
        drag << QStringLiteral("mousemove") << QString::number(x) << QString::number(x < 600 ? 180 : 117)
             << QStringLiteral("sleep") << QStringLiteral("0.2");
    drag << QStringLiteral("mouseup") << QStringLiteral("1");
    xdo(drag);
    for (int i = 0; i < 100 && g_droppedUrl.empty(); ++i)
        QTest::qWait(50);

    EXPECT_EQ(g_droppedUrl, site.BaseUrl() + "/gallery/cats.html");
    EXPECT_EQ(g_droppedTitle, "Cat gallery");
    QTest::qWait(100);
    EXPECT_EQ(frame.newTasks, 1);
    browser.kill();
    browser.waitForFinished();
    ReleaseDroppedUrl();
    server.terminate();
    server.waitForFinished();
}

// Under a window manager (openbox on a display of its own) the box is moved
// by the window manager, which takes the pointer once the move starts: a
// double click must still reach the frame, and a drag still moves the box.
// Needs Xvfb, openbox and xdotool, and a process of its own; skipped
// otherwise.
TEST(DropBoxRealWindowManager, ADoubleClickReachesTheFrameAndADragMovesTheBox)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xdotool.isEmpty() || xvfb.isEmpty() || openbox.isEmpty())
        KV_SKIP_WITHOUT_TOOL("xdotool, Xvfb or openbox is not installed");
    if (QCoreApplication::instance())
        GTEST_SKIP() << "needs a process of its own";

    QProcess server;
    const QString name = StartOwnDisplay(server, xvfb);
    ASSERT_FALSE(name.isEmpty()) << "no display could be started";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), name);
    QProcess manager;
    manager.setProcessEnvironment(env);
    manager.start(openbox, {});
    ASSERT_TRUE(manager.waitForStarted());
    const auto xdo = [&](const QStringList& args) { return RunXdotool(xdotool, env, args); };
    bool managed = false;
    for (int i = 0; i < 100 && !managed; ++i) {
        QThread::msleep(100);
        managed = xdo({QStringLiteral("get_num_desktops")});  // fails until a window manager answers
    }
    ASSERT_TRUE(managed) << "openbox did not start";
    qputenv("DISPLAY", name.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    kvtest::TestApp();

    FakeFrame frame;
    CDragDialog box;
    box.Create();
    box.SetMainFrame(&frame, &frame);
    box.move(300, 200);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Until the window manager has placed the box: its place stops changing.
    QPoint placed = box.frameGeometry().topLeft();
    for (int still = 0, i = 0; still < 6 && i < 100; ++i) {
        QTest::qWait(50);
        const QPoint now = box.frameGeometry().topLeft();
        still = now == placed ? still + 1 : 0;
        placed = now;
    }
    // The pointer is placed relative to the box's own window, wherever the
    // window manager put it.
    const QString window = QString::number(box.winId());
    const QString x = QString::number(box.width() / 2), y = QString::number(box.height() / 2);

    ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), window, x, y, QStringLiteral("sleep"),
                     QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                     QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    for (int i = 0; i < 200 && frame.commands.empty(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(frame.commands, std::vector<unsigned>{ID_TRAY_SHOW_HIDE});

    QTest::qWait(600);  // past the double click's time
    const QPoint before = box.frameGeometry().topLeft();
    QStringList drag = {QStringLiteral("mousemove"), QStringLiteral("--window"), window, x, y,
                        QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 6; ++step)
        drag << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove_relative")
             << QStringLiteral("20") << QStringLiteral("10");
    drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(xdo(drag));
    for (int i = 0; i < 200 && box.frameGeometry().topLeft() == before; ++i)
        QTest::qWait(50);
    // The window manager may finish the move in more than one step.
    QTest::qWait(300);
    const QPoint moved = box.frameGeometry().topLeft() - before;
    EXPECT_GT(moved.x(), 60) << moved.x() << "," << moved.y();
    EXPECT_GT(moved.y(), 30) << moved.x() << "," << moved.y();
    EXPECT_EQ(frame.commands.size(), 1u);  // a drag is no double click

    box.DestroyWindow();
    manager.terminate();
    manager.waitForFinished();
    server.terminate();
    server.waitForFinished();
}

TEST(AlphaBlend, RefusesAlphaAbove255AndAppliesWhenEnabled)
{
    kvtest::TestApp();
    QWidget window;
    CAlphaBlend blend;
    QWidget child(&window);
    EXPECT_FALSE(blend.SetWindow(nullptr));
    EXPECT_FALSE(blend.SetWindow(&child));
    EXPECT_TRUE(blend.SetWindow(&window));
    EXPECT_FALSE(blend.SetAlpha(256));
    EXPECT_TRUE(blend.SetAlpha(190));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    blend.Enable();
    EXPECT_NEAR(window.windowOpacity(), 190 / 255.0, 0.01);
    EXPECT_TRUE(blend.SetAlpha(255));
    EXPECT_NEAR(window.windowOpacity(), 1.0, 0.01);
}

} // namespace
} // namespace kv
