// The Qt binding on Qt's offscreen platform: a real widget, grabbed before and
// after a transition.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "effects/TransitionContext.h"
#include "effects/qt/QtDib.h"
#include "effects/qt/QtTransitionWindow.h"
#include "tests/effects/TransitionFixtures.h"

namespace {

// Fills its whole rectangle with one colour on every paint and counts those paints in ownPaints,
// so a test can tell whether the widget or the engine answered a grab.
class SolidWidget : public QWidget {
public:
    explicit SolidWidget(QColor color) : color_(color) {}
    int ownPaints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++ownPaints;
        QPainter(this).fillRect(rect(), color_);
    }

private:
    QColor color_;
};

class QtTransitionWindowTest : public testing::Test {
protected:
    // Runs once for the suite. It selects the offscreen platform unless the environment already
    // names one, and creates the single QApplication only if none exists. argc and argv are static
    // because QApplication keeps referring to them for its lifetime.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "kv_effects_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    // Waits for the widget to be exposed before wrapping it, so the first grab already holds its
    // red fill; the gradient picture matches the widget's 64 x 48 size.
    void SetUp() override
    {
        widget_ = std::make_unique<SolidWidget>(QColor(200, 30, 40));
        widget_->resize(64, 48);
        widget_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get()));
        window_ = std::make_unique<QtTransitionWindow>(widget_.get());
        picture_ = kvtest::GradientPicture(64, 48);
        ctx_ = TransitionCreate();
    }

    // Tears down in order of dependence: first the context, which holds the window, then the
    // binding, then the widget it wraps.
    void TearDown() override
    {
        TransitionDestroy(ctx_);
        window_.reset();
        widget_.reset();
    }

    // Renders the widget through whatever currently answers its paint and converts the result to a
    // Dib24 for comparison with kv images.
    kv::Dib24 Grab() { return Dib24FromQImage(widget_->grab().toImage()); }

    // Pumps the event loop in 5 ms slices, because an asynchronous run reaches the widget only
    // through queued repaints, and gives up after 10 s. The stop and the last processEvents then
    // settle the context and deliver any repaint still queued.
    void WaitUntilFinished()
    {
        QElapsedTimer timer;
        timer.start();
        while (TransitionIsRunning(ctx_) && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        TransitionStop(ctx_);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<SolidWidget> widget_;
    std::unique_ptr<QtTransitionWindow> window_;
    kv::Dib24 picture_;
    TransitionContext* ctx_ = nullptr;
};

// Same RGB as the widget's QColor, so a grab of the untouched widget equals a solid kv image of
// this colour.
const kv::ColorRef kWidgetColor = kv::MakeColorRef(200, 30, 40);

TEST_F(QtTransitionWindowTest, SynchronousTransitionShowsThePicture)
{
    const kv::Dib24 before = Grab();
    EXPECT_TRUE(before == kvtest::SolidImage(64, 48, kWidgetColor));

    // Step 10 makes the run pass 50% exactly once, which the frame observer below relies on.
    TransitionAttach(ctx_, window_.get(), &picture_, TransitionBackground::FromWindow(), nullptr, 3, 0, 0, 5, 118,
                     10, 0);
    // FromWindow takes the background from the widget at attach time.
    EXPECT_TRUE(ctx_->backgroundDC.Image() == before);
    const int ownPaints = widget_->ownPaints;
    // While attached the engine answers the paint: still the background.
    EXPECT_TRUE(Grab() == before);
    EXPECT_EQ(widget_->ownPaints, ownPaints);

    std::vector<kv::Dib24> shown;
    ctx_->frameObserver = [&](int percent, int, const kv::Dib24&) {
        if (percent == 50)
            shown.push_back(Dib24FromQImage(widget_->grab().toImage()));
    };
    // A synchronous start runs every frame before returning, so the observer has already fired.
    EXPECT_NE(TransitionStart(ctx_, 0), 0);
    // Mid-way the widget showed a frame that was neither image.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(shown[0] == before);
    EXPECT_FALSE(shown[0] == picture_);
    EXPECT_TRUE(Grab() == picture_);
    EXPECT_EQ(widget_->ownPaints, ownPaints);

    // Detached, the widget paints itself again.
    TransitionDetach(ctx_);
    EXPECT_TRUE(Grab() == before);
}

TEST_F(QtTransitionWindowTest, AsynchronousTransitionRepaintsThroughTheEventLoop)
{
    const kv::Dib24 background = kvtest::SolidImage(64, 48, kv::MakeColorRef(0, 0, 255));
    // A FromBitmap attach leaves the picture unset, so the next line sets it before the
    // asynchronous start.
    TransitionAttach(ctx_, window_.get(), &picture_, TransitionBackground::FromBitmap(&background), nullptr, 3, 0,
                     0, 128, 118, 10, 1);
    TransitionSetPicture(ctx_, &picture_, 3, 0);
    EXPECT_TRUE(Grab() == background);
    ASSERT_NE(TransitionStart(ctx_, 1), 0);
    WaitUntilFinished();
    EXPECT_TRUE(Grab() == picture_);
}

TEST_F(QtTransitionWindowTest, CaptureFromTheNextPaint)
{
    // The background is captured from the widget's own red paint when the event loop next paints
    // it during the asynchronous run.
    TransitionAttach(ctx_, window_.get(), &picture_, TransitionBackground::CaptureOnNextPaint(), nullptr, 3, 0, 0,
                     5, 118, 20, 1);
    ASSERT_NE(TransitionStart(ctx_, 1), 0);
    WaitUntilFinished();
    EXPECT_TRUE(ctx_->backgroundDC.Image() == kvtest::SolidImage(64, 48, kWidgetColor));
    EXPECT_TRUE(Grab() == picture_);

    // Synchronous start with a capture pending takes the widget at once.
    TransitionAttach(ctx_, window_.get(), &picture_, TransitionBackground::CaptureOnNextPaint(), nullptr, 3, 0, 0,
                     5, 118, 20, 0);
    EXPECT_NE(TransitionStart(ctx_, 0), 0);
    EXPECT_TRUE(Grab() == picture_);
}

TEST_F(QtTransitionWindowTest, DestroyedWidgetIsLeftAlone)
{
    TransitionAttach(ctx_, window_.get(), &picture_, TransitionBackground::FromWindow(), nullptr, 3, 0, 0, 5, 118,
                     25, 0);
    // Once the widget is gone the binding reports no widget, and the start and detach that follow
    // must leave it alone.
    widget_.reset();
    EXPECT_EQ(window_->Widget(), nullptr);
    EXPECT_NE(TransitionStart(ctx_, 0), 0);  // draws into memory only
    TransitionDetach(ctx_);
}

} // namespace
