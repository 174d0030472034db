/*
 * Checks how one set of run figures becomes the four status texts and the tray tip. The rate is
 * kilobytes over whole elapsed seconds, never fewer than one, taken from the tick difference even
 * across a wrap, and is zero once the run stops receiving.
 */
#include "shell/RunStatusText.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(RunStatusText, StatusPartsAndTrayTip)
{
    RunFigures f;
    f.totalKBytes = 1536;
    f.runStartTick = 1000;
    f.nowTick = 1500;  // under a second: divided by 1
    f.picturesSaved = 12;
    f.pagesRead = 30;
    f.queuedPictures = 7;
    f.queuedPages = 100;
    auto parts = FormatRunStatus(f);
    EXPECT_EQ(parts[0], "1536.00KB");
    EXPECT_EQ(parts[1], "1536.00KB/sec");
    // Loaded counts saved pictures over saved pictures plus pages read, 12 of 12 + 30; queued
    // gives 7 of 7 + 100 the same way.
    EXPECT_EQ(parts[2], "12/42 loaded");
    EXPECT_EQ(parts[3], "7/107 queued");

    f.nowTick = 4999;  // whole seconds: 3
    EXPECT_EQ(FormatRunStatus(f)[1], "512.00KB/sec");
    f.runStartTick = 0xFFFFFC18u;  // the tick count wrapped: 2 s later
    f.nowTick = 1000;
    EXPECT_EQ(FormatRunStatus(f)[1], "768.00KB/sec");
    f.receiving = false;  // the run has ended
    EXPECT_EQ(FormatRunStatus(f)[1], "0.00KB/sec");
    EXPECT_EQ(FormatRunStatus(f)[0], "1536.00KB");

    EXPECT_EQ(FormatTrayTip("Kestrovane-/p/x.kvp", false, f), "Kestrovane-/p/x.kvp");
    EXPECT_EQ(FormatTrayTip("Kestrovane-/p/x.kvp", true, f),
              "Kestrovane-/p/x.kvp\r\nDownloaded:12/42 Queued:7/107");
}
