// A running task carries its start URL parsed by the engine's URL parser.
#include <gtest/gtest.h>

#include <memory>

#include "core/RunningTaskList.h"
#include "engine/URLParser.h"

namespace {

TEST(RunningTaskUrl, CopiesShareTheParsedStartUrl)
{
    RunningTask t;
    t.id = 2;
    t.startUrl = std::make_shared<const CURLParser>("http://example.com/a/b.html");
    CRunningTaskList list;
    ASSERT_EQ(list.Add(t), 2);
    t.startUrl.reset();
    const RunningTask* found = list.FindTask(2);
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->startUrl, nullptr);
    EXPECT_EQ(found->startUrl->Host(), "example.com");
    EXPECT_EQ(found->startUrl->Directory(), "/a/");
}

} // namespace
