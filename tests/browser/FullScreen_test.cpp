// The full-screen viewer on a 1024 x 768 offscreen screen: the view bitmap's
// size and scrolling, each command of WM_FULLSCREEN_COMMAND (grabs before and
// after), keys, wheel, drag and the slide show with its timer.
#include <algorithm>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include "browser/qt/FullScreen.h"
#include "effects/TransitionContext.h"
#include "platform/random/CrtRandom.h"
#include "platform/ui/qt/SysColor.h"
#include "res/CommandIds.h"
#include "tests/browser/ScriptedUi.h"
#include "tests/browser/ViewerFixtures.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

using kvtest::Near;

// Fixture: a full-screen viewer owned by a plain widget, told it sits on a fixed 1024 x 768 screen
// and pointed at a fake picture view that records the messages sent to it. Each test starts with
// fit-page on, no slide delay or effect, slide type 0 and repeat on.
class FullScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvtest::TestApp();
        theOptions.fitPage = 1;
        theOptions.slideDelay = 0;
        theOptions.slideEffect = 0;
        theOptions.slideType = 0;
        theOptions.slideRepeat = 1;
        owner_ = std::make_unique<QWidget>();
        viewer_ = new CFullScreen(owner_.get());
        viewer_->SetScreenInfo(std::make_unique<kvtest::FixedScreen>(QSize(1024, 768)));
        viewer_->SetMainWindow(view_.hwnd);
        viewer_->SetSourceView(&view_);
    }

    void Show(ImageKit& picture)
    {
        viewer_->SetStaticPicture(&picture, true);
        viewer_->LoadPicture();
    }

    QImage Grab() { return viewer_->grab().toImage(); }
    QColor At(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

    // Members are initialised in declaration order, so the application exists before ui_, view_
    // and owner_ are built; SetUp runs only after all of them.
    bool app_ = (kvtest::TestApp(), true);  // before any widget
    kvtest::OptionsGuard options_;
    kvtest::ScriptedUi ui_;
    kvtest::FakePictureView view_;
    std::unique_ptr<QWidget> owner_;
    CFullScreen* viewer_ = nullptr;  // owned by owner_
};

// Each case enters full screen, with command 1 for a slide show and 0 otherwise, checks bitmap,
// shown size and scroll ranges, then leaves. Traced: 3000 x 1500 at full size is capped to 2000 x
// 1000, giving maxima 2000 - 1024 = 976 and 1000 - 768 = 232. Fitting it scales by 1024 / 3000,
// giving 1024 x 512.
TEST_F(FullScreenTest, ViewBitmapSizeAndScrollRanges)
{
    struct Case {
        const char* name;
        int fitPage;
        bool slideShow;
        QSize picture;
        QSize bitmap;
        QSize shown;
        QPoint maxScroll;  // -1: that direction does not scroll
    } cases[] = {
        {"full size, larger: capped at 2000", 1, false, {3000, 1500}, {2000, 1000}, {2000, 1000}, {976, 232}},
        {"full size, smaller: centred", 1, false, {800, 600}, {1024, 768}, {800, 600}, {-1, -1}},
        {"full size, wide and low", 1, false, {1800, 500}, {1800, 768}, {1800, 500}, {776, -1}},
        {"fit picture", 0, false, {3000, 1500}, {1024, 768}, {1024, 512}, {-1, -1}},
        {"slide show fits whatever FITPAGE says", 1, true, {3000, 1500}, {1024, 768}, {1024, 512}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        theOptions.fitPage = c.fitPage;
        ImageKit picture = kvtest::QuadrantPicture(c.picture.width(), c.picture.height());
        viewer_->SetStaticPicture(&picture, true);
        viewer_->OnFullScreenCommand(c.slideShow ? 1 : 0);
        ASSERT_TRUE(viewer_->IsFullScreenMode());
        EXPECT_EQ(viewer_->size(), QSize(1024, 768));
        // The static ViewBitmapSize must agree with the bitmap the viewer actually holds.
        EXPECT_EQ(CFullScreen::ViewBitmapSize(), c.bitmap);
        EXPECT_EQ(viewer_->ViewBitmap().size(), c.bitmap);
        EXPECT_EQ(viewer_->ShownSize(), c.shown);
        EXPECT_EQ(viewer_->CanScrollH(), c.maxScroll.x() >= 0);
        EXPECT_EQ(viewer_->CanScrollV(), c.maxScroll.y() >= 0);
        if (c.maxScroll.x() >= 0) {
            EXPECT_EQ(viewer_->ScrollMaximum().x(), c.maxScroll.x());
        }
        if (c.maxScroll.y() >= 0) {
            EXPECT_EQ(viewer_->ScrollMaximum().y(), c.maxScroll.y());
        }
        // Command 0 inside full-screen mode leaves it, ends any show and hides the widget, so the
        // next case starts fresh.
        viewer_->OnFullScreenCommand(0);
        EXPECT_FALSE(viewer_->IsFullScreenMode());
        EXPECT_FALSE(viewer_->IsSlideShow());
        EXPECT_FALSE(viewer_->isVisible());
    }
}

// A picture smaller than the screen is drawn at natural size in the middle, with the button-shadow
// colour around it.
TEST_F(FullScreenTest, SmallPictureIsCentredOnTheShadowColour)
{
    ImageKit picture = kvtest::QuadrantPicture(400, 200);
    viewer_->SetStaticPicture(&picture, true);
    viewer_->OnFullScreenCommand(0);
    const QImage g = Grab();
    // (1024 - 400) / 2 = 312, (768 - 200) / 2 = 284.
    EXPECT_TRUE(Near(At(g, 312, 284), kvtest::kTopLeft));
    // 711 = 312 + 400 - 1 and 483 = 284 + 200 - 1: the picture's last pixel.
    EXPECT_TRUE(Near(At(g, 711, 483), kvtest::kBottomRight));
    // One pixel to the left of the picture is already background.
    EXPECT_FALSE(Near(At(g, 311, 284), kvtest::kTopLeft));
    EXPECT_EQ(At(g, 5, 5).rgb(), SysColor(COLOR_BTNSHADOW, viewer_->palette()).rgb());
}

TEST_F(FullScreenTest, FlipMirrorRotateChangeThePictureShown)
{
    ImageKit picture = kvtest::QuadrantPicture(400, 200);
    viewer_->SetStaticPicture(&picture, true);

    // Outside full-screen mode a transformation only enters it.
    EXPECT_EQ(viewer_->OnFullScreenCommand(2), 1);
    EXPECT_TRUE(viewer_->IsFullScreenMode());
    const QImage before = Grab();
    EXPECT_TRUE(Near(At(before, 320, 290), kvtest::kTopLeft));
    before.save("/tmp/kv-viewer-before.png");

    // The steps accumulate, each acting on the result of the one before, so the corner colours
    // follow from all earlier steps.
    struct Step {
        int command;
        QColor topLeft;
        QColor bottomRight;
        QSize shown;
    } steps[] = {
        {2, kvtest::kBottomLeft, kvtest::kTopRight, {400, 200}},    // flip: rows upside down
        {3, kvtest::kBottomRight, kvtest::kTopLeft, {400, 200}},    // mirror: then left to right
        {4, kvtest::kBottomLeft, kvtest::kTopRight, {200, 400}},    // rotate left
        {5, kvtest::kBottomRight, kvtest::kTopLeft, {400, 200}},    // rotate right: back
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.command);
        // Inside full-screen mode a transformation returns 0 and stays in the mode, unlike the
        // entering call that returned 1.
        EXPECT_EQ(viewer_->OnFullScreenCommand(s.command), 0);
        EXPECT_TRUE(viewer_->IsFullScreenMode());
        EXPECT_EQ(viewer_->ShownSize(), s.shown);
        const QImage after = Grab();
        // Centred as before: for the rotated 200 x 400 picture, left = (1024 - 200) / 2 = 412 and
        // top = (768 - 400) / 2 = 184.
        const int left = (1024 - s.shown.width()) / 2;
        const int top = (768 - s.shown.height()) / 2;
        // Sampled 8 pixels in from opposite corners, so the samples lie well inside the picture.
        EXPECT_TRUE(Near(At(after, left + 8, top + 8), s.topLeft));
        EXPECT_TRUE(Near(At(after, left + s.shown.width() - 8, top + s.shown.height() - 8), s.bottomRight));
    }
    // The transformations changed the pane's picture itself.
    EXPECT_EQ(picture.GetPixelColor(0, 0), (Rgb{uint8_t(kvtest::kBottomRight.red()),
                                               uint8_t(kvtest::kBottomRight.green()),
                                               uint8_t(kvtest::kBottomRight.blue())}));
    Grab().save("/tmp/kv-viewer-after.png");
}

TEST_F(FullScreenTest, ArrowKeysScrollByUpToFourStepsAndStopAtTheEdge)
{
    ImageKit picture = kvtest::QuadrantPicture(3000, 1500);
    viewer_->SetStaticPicture(&picture, true);
    viewer_->OnFullScreenCommand(0);
    ASSERT_EQ(viewer_->ScrollMaximum(), QPoint(976, 232));
    // A picture that can scroll shows the open hand before any drag.
    EXPECT_EQ(viewer_->cursor().shape(), Qt::OpenHandCursor);

    QTest::keyClick(viewer_, Qt::Key_Right);
    // The offset is negative: moving the view right shifts the picture left, 32 pixels per press
    // here.
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(-32, 0));
    QTest::keyClick(viewer_, Qt::Key_Left);
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, 0));
    QTest::keyClick(viewer_, Qt::Key_Left);  // at the edge already
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, 0));
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(viewer_, Qt::Key_Down);
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, -232));  // 8 x 32 = 256, clamped
    // The bottom-left quadrant now fills the lower left of the screen.
    EXPECT_TRUE(Near(At(Grab(), 10, 760), kvtest::kBottomLeft));
}

TEST_F(FullScreenTest, KeysSendTheirMessagesToTheMainWindow)
{
    ImageKit picture = kvtest::QuadrantPicture(400, 200);
    viewer_->SetStaticPicture(&picture, true);
    viewer_->OnFullScreenCommand(0);
    view_.paths = {"a", "b"};
    // PageDown and PageUp ask the main window for the next and previous picture.
    QTest::keyClick(viewer_, Qt::Key_PageDown);
    QTest::keyClick(viewer_, Qt::Key_PageUp);
    QTest::keyClick(viewer_, Qt::Key_Space);
    QTest::keyClick(viewer_, Qt::Key_Delete);
    ASSERT_EQ(view_.received.size(), 4u);
    EXPECT_EQ(view_.received[0].message, WM_SHOW_NEXT_PICTURE);
    // The viewer passes the source view as a pointer in wParam.
    EXPECT_EQ(view_.received[0].wParam, PtrToWParam(static_cast<QWidget*>(&view_)));
    EXPECT_EQ(view_.received[0].lParam, 0);
    EXPECT_EQ(view_.received[1].message, WM_SHOW_PREV_PICTURE);
    // Space and Delete arrive as WM_COMMAND with the command id in wParam.
    EXPECT_EQ(view_.received[2].message, WM_COMMAND);
    EXPECT_EQ(view_.received[2].wParam, ID_PICTURE_CHECK);
    EXPECT_EQ(view_.received[3].wParam, ID_PICTURE_DELETE);

    // Escape, Return and a left double-click each leave full-screen mode; the viewer is re-entered
    // between them.
    QTest::keyClick(viewer_, Qt::Key_Escape);
    EXPECT_FALSE(viewer_->IsFullScreenMode());
    viewer_->OnFullScreenCommand(0);
    QTest::keyClick(viewer_, Qt::Key_Return);
    EXPECT_FALSE(viewer_->IsFullScreenMode());
    viewer_->OnFullScreenCommand(0);
    QTest::mouseDClick(viewer_, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(viewer_->IsFullScreenMode());
}

TEST_F(FullScreenTest, WheelShowsOtherPicturesOrScrollsWithCtrl)
{
    ImageKit picture = kvtest::QuadrantPicture(3000, 1500);
    viewer_->SetStaticPicture(&picture, true);
    viewer_->OnFullScreenCommand(0);
    const QPointF at(500, 400);
    // Builds a vertical wheel event at a fixed point with the given delta, buttons and modifiers
    // and sends it straight to the viewer.
    auto wheel = [&](int delta, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
        QWheelEvent e(at, viewer_->mapToGlobal(at), QPoint(), QPoint(0, delta), buttons, mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(viewer_, &e);
    };
    wheel(-120, Qt::NoButton, Qt::NoModifier);  // towards the user: next
    wheel(120, Qt::NoButton, Qt::NoModifier);
    ASSERT_EQ(view_.received.size(), 2u);
    EXPECT_EQ(view_.received[0].message, WM_SHOW_NEXT_PICTURE);
    EXPECT_EQ(view_.received[1].message, WM_SHOW_PREV_PICTURE);
    EXPECT_EQ(view_.received[1].lParam, 0);

    // With Ctrl the wheel scrolls instead of paging: a delta of -120 moves the offset by -120 and
    // sends no message.
    wheel(-120, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, -120));
    // Holding the left button also scrolls: -120 - 240 = -360, clamped to the vertical maximum
    // -232.
    wheel(-240, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, -232));
    EXPECT_EQ(view_.received.size(), 2u);

    // Without a picture the wheel does nothing.
    viewer_->SetStaticPicture(nullptr, false);
    wheel(-120, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(view_.received.size(), 2u);
}

TEST_F(FullScreenTest, DragMovesThePictureWithTheHandCursors)
{
    ImageKit picture = kvtest::QuadrantPicture(3000, 1500);
    viewer_->SetStaticPicture(&picture, true);
    viewer_->OnFullScreenCommand(0);
    QTest::mousePress(viewer_, Qt::LeftButton, {}, QPoint(600, 400));
    EXPECT_EQ(viewer_->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseMove(viewer_, QPoint(500, 350));
    // The picture follows the pointer: moving by (-100, -50) from the press moves the offset by
    // the same amount.
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(-100, -50));
    QTest::mouseMove(viewer_, QPoint(900, 700));  // clamped at 0 both ways
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, 0));
    QTest::mouseRelease(viewer_, Qt::LeftButton, {}, QPoint(900, 700));
    EXPECT_EQ(viewer_->cursor().shape(), Qt::OpenHandCursor);
    // After release, moving the mouse no longer drags.
    QTest::mouseMove(viewer_, QPoint(800, 600));
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, 0));

    // A picture that fits cannot be dragged and shows the arrow.
    ImageKit small = kvtest::QuadrantPicture(400, 200);
    Show(small);
    EXPECT_EQ(viewer_->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(viewer_, Qt::LeftButton, {}, QPoint(600, 400));
    QTest::mouseMove(viewer_, QPoint(500, 300));
    EXPECT_EQ(viewer_->ScrollOffset(), QPoint(0, 0));
    QTest::mouseRelease(viewer_, Qt::LeftButton, {}, QPoint(500, 300));
}

TEST_F(FullScreenTest, RightButtonPopsUpMenu357)
{
    QMenu menu;
    menu.addAction("Close\tESC");
    int asked = 0;
    // asked counts the provider's calls; one context-menu event must make exactly one.
    viewer_->SetContextMenuProvider([&] {
        ++asked;
        return &menu;
    });
    ImageKit picture = kvtest::QuadrantPicture(400, 200);
    viewer_->SetStaticPicture(&picture, true);
    viewer_->OnFullScreenCommand(0);
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), viewer_->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(viewer_, &e);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(menu.isVisible());
    // The viewer makes the first action the menu's default.
    EXPECT_EQ(menu.defaultAction(), menu.actions().value(0));
    // Closed here because the menu lives on the test's stack.
    menu.close();
}

// Pictures the fake view hands to the viewer as the preview pane would.
class SlideShowTest : public FullScreenTest {
protected:
    // Three pictures, 300, 400 and 500 wide, so each shown size identifies its picture. onSelect
    // stands in for the preview pane, loading the chosen picture into the viewer and counting it.
    void SetUp() override
    {
        FullScreenTest::SetUp();
        for (int i = 0; i < 3; ++i)
            pictures_.push_back(kvtest::QuadrantPicture(300 + 100 * i, 200));
        view_.paths = {"0", "1", "2"};
        view_.current = 0;
        view_.onSelect = [this](int i) {
            ++shown_;
            Show(pictures_[size_t(i)]);
        };
        viewer_->SetStaticPicture(&pictures_[0], true);
    }

    // Lets the timer run until `shown` pictures were shown (or 3 s passed).
    void RunUntil(int shown)
    {
        // QTest::qWait keeps the event loop running so the slide timer can fire; the 3 s cap keeps
        // a stalled show from hanging the test.
        QElapsedTimer t;
        t.start();
        while (shown_ < shown && t.elapsed() < 3000)
            QTest::qWait(5);
    }

    std::vector<ImageKit> pictures_;
    int shown_ = 0;
};

TEST_F(SlideShowTest, TimerStepsForwardAndRestsAtTheEndWithoutRepeat)
{
    theOptions.slideRepeat = 0;
    // Command 1 outside full screen enters full-screen mode and starts the show, returning 1.
    EXPECT_EQ(viewer_->OnFullScreenCommand(1), 1);
    EXPECT_TRUE(viewer_->IsSlideShow());
    EXPECT_TRUE(viewer_->IsFullScreenMode());
    EXPECT_EQ(viewer_->ShownSize(), QSize(300, 200));
    EXPECT_TRUE(viewer_->SlideTimerActive());
    RunUntil(2);
    // Two timer steps move the show from picture 0 to picture 2.
    EXPECT_EQ(view_.current, 2);
    // The last picture: the view has nothing new, the show rests.
    QTest::qWait(50);
    EXPECT_EQ(view_.current, 2);
    EXPECT_FALSE(viewer_->SlideTimerActive());
    // Three requests for two moves: the one made at the last picture changes nothing, and the
    // timer has stopped by then.
    EXPECT_EQ(view_.Count(WM_SHOW_NEXT_PICTURE, 1), 3);
    EXPECT_EQ(view_.Count(WM_SHOW_NEXT_PICTURE, 0), 0);
    EXPECT_TRUE(viewer_->IsSlideShow());
    // Command 1 in full-screen mode stops the show and leaves.
    EXPECT_EQ(viewer_->OnFullScreenCommand(1), 1);
    EXPECT_FALSE(viewer_->IsSlideShow());
    EXPECT_FALSE(viewer_->IsFullScreenMode());
}

TEST_F(SlideShowTest, RepeatWrapsAroundAndTypeChoosesTheRequest)
{
    struct Case {
        uint32_t type;
        UINT message;
        std::vector<int> order;
    } cases[] = {
        {0, WM_SHOW_NEXT_PICTURE, {1, 2, 0, 1}},
        {1, WM_SHOW_PREV_PICTURE, {2, 1, 0, 2}},
        {2, WM_SHOW_RANDOM_PICTURE, {1, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        theOptions.slideType = c.type;
        theOptions.slideRepeat = 1;
        view_.received.clear();
        view_.current = 0;
        shown_ = 0;
        std::vector<int> seen;
        view_.onSelect = [&](int i) {
            ++shown_;
            seen.push_back(i);
            // Only the first three selections load a picture into the viewer.
            if (shown_ < 4)
                Show(pictures_[size_t(i)]);
        };
        viewer_->SetStaticPicture(&pictures_[0], true);
        viewer_->OnFullScreenCommand(1);
        RunUntil(4);
        EXPECT_EQ(seen, c.order);
        EXPECT_EQ(view_.Count(c.message, 1), 4);
        viewer_->OnFullScreenCommand(0);  // leaving stops the show
        EXPECT_FALSE(viewer_->IsSlideShow());
        EXPECT_FALSE(viewer_->SlideTimerActive());
    }
}

TEST_F(SlideShowTest, TransitionsShowEachNewPicture)
{
    theOptions.slideEffect = 1;
    theOptions.slideRepeat = 0;
    theOptions.slideHideCursor = 1;
    int contexts = 0;
    std::vector<Dib24> midway;  // the engine's frames half-way through each transition
    std::vector<bool> changed;  // whether each one still changed after half-way
    // The setup callback gets the transition context before the show uses it. The test makes sleep
    // a no-op, so frames run at once, and watches every frame.
    viewer_->SetTransitionSetup([&](TransitionContext& ctx) {
        ++contexts;
        // The show seeds the effects' choice from the clock; a fixed seed
        // makes the three effects the same on every run (with the clock's,
        // now and then all three were effects that cut straight over).
        kv::CrtSrand(7);
        ctx.sleep = [](int) {};
        ctx.frameObserver = [&](int percent, int, const Dib24& work) {
            // Keeps each transition's frame at 48 percent, then at 100 percent records whether the
            // final frame differs from it.
            if (percent == 48)
                midway.push_back(work);
            if (percent >= 100 && midway.size() > changed.size())
                changed.push_back(midway.back() != work);
        };
    });
    viewer_->OnFullScreenCommand(1);
    // slideHideCursor blanks the pointer for the show.
    EXPECT_EQ(viewer_->cursor().shape(), Qt::BlankCursor);
    ASSERT_NE(viewer_->Transition(), nullptr);
    // The first transition has already run by the time the starting command returns.
    EXPECT_FALSE(viewer_->FirstTransitionPending());
    // The first picture came in from the plain background.
    EXPECT_TRUE(Near(At(Grab(), 512 - 150 + 4, 384 - 100 + 4), kvtest::kTopLeft));
    RunUntil(2);
    QTest::qWait(50);
    EXPECT_EQ(contexts, 1);  // one context for the whole show
    // Three transitions: one for the first picture and one for each of the two that followed.
    ASSERT_EQ(midway.size(), 3u);
    // The last picture (500 x 200) is fully shown at the end.
    const QImage end = Grab();
    EXPECT_TRUE(Near(At(end, 512 - 250 + 4, 384 - 100 + 4), kvtest::kTopLeft));
    EXPECT_TRUE(Near(At(end, 512 + 250 - 4, 384 + 100 - 4), kvtest::kBottomRight));
    // Mid-way the transitions were not yet at the new picture (a few effects
    // cut straight to it, so not every one need be).
    EXPECT_NE(std::count(changed.begin(), changed.end(), true), 0);
    viewer_->OnFullScreenCommand(0);
    // Leaving full screen drops the transition engine.
    EXPECT_EQ(viewer_->Transition(), nullptr);
}

TEST_F(SlideShowTest, ABitmapThatCannotBeMadeShowsItsMessageAndTheShowRests)
{
    // A screen 70,000,000 pixels wide makes a view bitmap that cannot be created. Entering the
    // show then reports one message through the UI and never starts the timer.
    viewer_->SetScreenInfo(std::make_unique<kvtest::FixedScreen>(QSize(70000000, 1)));
    viewer_->OnFullScreenCommand(1);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0], "Can't create GDI resouce.");
    EXPECT_FALSE(viewer_->SlideTimerActive());
}

} // namespace
} // namespace kv
