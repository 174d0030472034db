/*
 * Tests a progress-bar widget that answers Win32-style progress messages (range, position, step,
 * colours, text) sent through SendMessage, and also offers direct methods. Some tests check
 * message return values, and others read painted pixels back through grab(). A counting subclass
 * checks that repaints are throttled. The last test checks that worker threads move the bar only
 * through a shared feed, whose values are applied once the Qt event loop runs.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <thread>

#include "browser/qt/XProgress.h"
#include "platform/messages/WindowMessages.h"
#include "tests/shell/QtTestApp.h"

namespace kv {
namespace {

// Counts paintEvent calls so a test can tell whether a position change led to a repaint.
class CountingProgress : public CXProgress {
public:
    using CXProgress::CXProgress;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        CXProgress::paintEvent(e);
    }
};

class XProgressTest : public ::testing::Test {
protected:
    // A Qt application must exist before any widget in these tests is built.
    void SetUp() override { kvtest::TestApp(); }
};

// Puts lo in the low 16 bits and hi in the high 16 bits, the layout PBM_SETRANGE reads from
// lParam.
LPARAM MakeLParam(unsigned lo, unsigned hi) { return static_cast<LPARAM>(MAKEWPARAM(lo, hi)); }

TEST_F(XProgressTest, NewBarAndRangeMessages)
{
    CXProgress bar;
    const HWND h = bar.GetSafeHwnd();
    ASSERT_NE(h, nullptr);
    PBRANGE range{-1, -1};
    // With wParam 1 the return is the low bound and the struct receives both bounds; with wParam 0
    // the high bound (100) is returned.
    EXPECT_EQ(SendMessage(h, PBM_GETRANGE, 1, PtrToLParam(&range)), 0);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessage(h, PBM_GETRANGE, 0, 0), 100);
    EXPECT_EQ(SendMessage(h, PBM_GETPOS), 0);
    EXPECT_EQ(bar.GetWindowText(), "");

    // Old bounds packed as upper << 16 | lower; the 16-bit bounds are unsigned.
    EXPECT_EQ(SendMessage(h, PBM_SETRANGE, 0, MakeLParam(0, 100)), 100 << 16);
    // Returns the previous range 0..100 packed, so 100 << 16 | 0.
    EXPECT_EQ(SendMessage(h, PBM_SETRANGE, 0, MakeLParam(10, 0xFFFF)), 100 << 16);
    EXPECT_EQ(SendMessage(h, PBM_GETRANGE, 0, 0), 65535);
    EXPECT_EQ(SendMessage(h, PBM_GETRANGE, 1, 0), 10);
    // The old bounds 10..65535 come back packed as a signed 32-bit value, so the 0xFFFF upper half
    // makes the result negative.
    EXPECT_EQ(SendMessage(h, PBM_SETRANGE32, static_cast<WPARAM>(-5), 500), static_cast<LRESULT>(static_cast<int32_t>((0xFFFFu << 16) | 10)));
    EXPECT_EQ(SendMessage(h, PBM_GETRANGE, 1, 0), -5);

    EXPECT_EQ(SendMessage(h, PBM_SETPOS, 7), 0);
    // PBM_SETSTEP returns the previous step, which starts at 1.
    EXPECT_EQ(SendMessage(h, PBM_SETSTEP, 3), 1);
    // PBM_STEPIT and PBM_DELTAPOS return the old position: STEPIT moves 7 to 10, then a delta of
    // -2 moves 10 to 8.
    EXPECT_EQ(SendMessage(h, PBM_STEPIT), 7);
    EXPECT_EQ(SendMessage(h, PBM_DELTAPOS, static_cast<WPARAM>(-2)), 10);
    EXPECT_EQ(bar.GetPos(), 8);
    // Each colour setter returns the previous colour, so these lines also pin the defaults: blue
    // bar, white background, text colour 0.
    EXPECT_EQ(SendMessage(h, PBM_SETBARCOLOR, 0, RGB(1, 2, 3)), static_cast<LRESULT>(RGB(0, 128, 255)));
    EXPECT_EQ(SendMessage(h, PBM_SETBKCOLOR, 0, RGB(4, 5, 6)), static_cast<LRESULT>(RGB(255, 255, 255)));
    EXPECT_EQ(SendMessage(h, PBM_SETTEXTCOLOR, 0, RGB(7, 8, 9)), 0);
    EXPECT_EQ(SendMessage(h, PBM_SHOWTEXT, 0), 0);
}

TEST_F(XProgressTest, TextMessages)
{
    CXProgress bar;
    const HWND h = bar.GetSafeHwnd();
    SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Done"));
    char buf[8] = "xxxxxxx";
    // A 4-byte buffer holds 3 characters plus the terminator, and the return counts the characters
    // copied.
    EXPECT_EQ(SendMessage(h, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buf)), 3);
    EXPECT_STREQ(buf, "Don");
    EXPECT_EQ(SendMessage(h, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(buf)), 4);
    EXPECT_STREQ(buf, "Done");
    SendMessage(h, WM_SETTEXT, 0, 0);  // null text: empty
    EXPECT_EQ(bar.GetWindowText(), "");
}

TEST_F(XProgressTest, RepaintsOnlyWhenTheBarMovesAPixel)
{
    CountingProgress bar;
    bar.resize(50, 16);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.SetPos(10);
    // Position 10 in 0..100 on a 50 px bar gives 50 * 10 / 100 = 5 px.
    EXPECT_EQ(bar.LastFilledWidth(), 5);
    QCoreApplication::processEvents();
    const int before = bar.paints;
    bar.SetPos(11);  // still 5 px
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.paints, before);
    bar.SetPos(12);  // 6 px, painted with the next frame
    bar.SetPos(14);  // 7 px, the same frame
    EXPECT_EQ(bar.LastFilledWidth(), 7);
    QCoreApplication::processEvents();
    // Both moves fall in one frame, so only one paint is added.
    EXPECT_EQ(bar.paints, before + 1);
}

TEST_F(XProgressTest, FilledWidthWithoutDivisionByZeroOrOverflow)
{
    // Equal or inverted bounds give 0, and positions outside the range extrapolate (150 gives 300,
    // -50 gives -100). 1/3 of 100 truncates to 33. The extreme bounds span more than an int holds
    // yet still give 1000, and the last case expects 2000000000 rather than the full product.
    struct Case { int pos, lo, hi, width, filled; } cases[] = {
        {50, 0, 100, 200, 100}, {150, 0, 100, 200, 300}, {-50, 0, 100, 200, -100},
        {5, 5, 5, 200, 0}, {7, 9, 3, 200, 0}, {1, 0, 3, 100, 33},
        {2147483647, -2147483647, 2147483647, 1000, 1000}, {2147483647, 0, 1, 1000, 2000000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CXProgress::FilledWidth(c.pos, c.lo, c.hi, c.width), c.filled) << c.pos << " " << c.lo << ".." << c.hi;
}

TEST_F(XProgressTest, PaintsBarBackgroundAndInvertedText)
{
    CXProgress bar;
    bar.resize(200, 20);
    QImage img = bar.grab().toImage();
    // The default position is 0, so nothing is filled yet.
    EXPECT_EQ(img.pixelColor(150, 10), QColor(255, 255, 255));
    bar.SetPos(50);
    img = bar.grab().toImage();
    // 50 in 0..100 fills the left 100 of 200 px.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(0, 128, 255));
    EXPECT_EQ(img.pixelColor(198, 2), QColor(255, 255, 255));
    bar.SetPos(500);  // above the range: all filled
    EXPECT_EQ(bar.grab().toImage().pixelColor(198, 2), QColor(0, 128, 255));
    bar.SetPos(-500);  // below: nothing filled
    EXPECT_EQ(bar.grab().toImage().pixelColor(2, 2), QColor(255, 255, 255));

    // With the default text colour the text is the background over the bar
    // and the bar colour over the rest.
    bar.SetTextColor(CLR_DEFAULT);
    bar.SetWindowText("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    bar.SetPos(10);
    img = bar.grab().toImage();
    // 10 in 0..100 of 200 px puts the split at 20 px.
    const int split = CXProgress::FilledWidth(10, 0, 100, 200);
    bool whiteOnBar = false, barOnWhite = false;
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 20; ++y) {
            const QColor c = img.pixelColor(x, y);
            // Glyph edges blend: look for the text's colour family.
            if (x < split && c.red() > 200)
                whiteOnBar = true;
            if (x >= split && c.red() < 60 && c.blue() > 200)
                barOnWhite = true;
        }
    EXPECT_TRUE(whiteOnBar);
    EXPECT_TRUE(barOnWhite);
}

TEST_F(XProgressTest, EmptyRangeAndVerticalBar)
{
    CXProgress bar;
    bar.resize(100, 20);
    // Equal bounds must give zero width instead of a division by zero.
    bar.SetRange32(5, 5);
    bar.SetPos(5);
    EXPECT_EQ(bar.LastFilledWidth(), 0);
    bar.grab();  // draws nothing, and does not crash

    // The third argument makes the bar vertical. 25 in 0..100 fills the bottom 25 px, so y 90 is
    // bar and y 10 is background.
    CXProgress vertical(nullptr, 0, true);
    vertical.resize(20, 100);
    vertical.SetWindowText("MMMM");
    vertical.SetPos(25);
    const QImage img = vertical.grab().toImage();
    EXPECT_EQ(img.pixelColor(10, 90), QColor(0, 128, 255));
    EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(2, 40), QColor(255, 255, 255));  // no text
}

TEST_F(XProgressTest, WorkersMoveTheBarThroughQueuedUpdates)
{
    auto bar = std::make_unique<CXProgress>();
    bar->resize(100, 16);
    std::shared_ptr<IProgressBarFeed> feed = bar->Feed();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([feed, t] {
            // Each worker sends 1001 positions ending at 100, so every final value is 100.
            for (int i = 0; i <= 1000; ++i)
                feed->SetPos(i / 10);
            feed->SetText("worker " + std::to_string(t));
        });
    for (auto& w : workers)
        w.join();
    // Nothing reached the widget off its thread: the values wait for the loop.
    EXPECT_EQ(bar->GetPos(), 0);
    QTest::qWait(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->GetPos(), 100);
    // The text comes from whichever worker's update was applied last, so only the prefix is
    // checked.
    EXPECT_EQ(bar->GetWindowText().rfind("worker ", 0), 0u);

    // A feed that outlives its bar swallows what comes.
    feed->SetPos(5);
    // After the widget is destroyed, the later feed calls must be dropped; the test passes if
    // nothing crashes.
    bar.reset();
    feed->SetPos(6);
    feed->SetText("late");
    QCoreApplication::processEvents();
}

} // namespace
} // namespace kv
