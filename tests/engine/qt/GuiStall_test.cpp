// The time the GUI thread is held counts apart: it is seen while the thread
// is still held, a budget stands still for it, and a span counts no more of
// it than its credit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <thread>

#include "engine/qt/GuiStall.h"
#include "tests/engine/qt/BrowserTestApp.h"

namespace {

using namespace std::chrono_literals;

TEST(GuiStall, AHeldGuiThreadStopsABudgetAndCountsUpToTheCredit)
{
    kvtest::BrowserTestApp();
    bool expired = false;
    kv::CStallBudget budget([&] { expired = true; });
    budget.Start(600, kv::StallMark::Now());
    const kv::StallMark mark = kv::StallMark::Now();

    std::this_thread::sleep_for(1500ms);  // the GUI thread held
    // Seen while the thread is still held, before any beat: a timer that
    // fires first when it is free already sees it.
    EXPECT_GE(kv::CGuiStall::Instance().Total() - mark.held, 1000ms);
    const auto whole = mark.Elapsed();
    const auto creditOf100 = mark.Elapsed(100ms);
    EXPECT_GE(creditOf100 - whole, 1000ms - 100ms - 250ms);

    // The budget's timer is overdue; its time stood still while the thread
    // was held, so it runs on, and ends.
    QCoreApplication::processEvents();
    EXPECT_FALSE(expired);
    EXPECT_TRUE(budget.IsActive());
    EXPECT_TRUE(kvtest::SpinUntil([&] { return expired; }, 10000));
    EXPECT_FALSE(budget.IsActive());
}

} // namespace
