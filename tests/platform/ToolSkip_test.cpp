// A test that lacks a program of the machine skips, and fails instead where
// every such program must be there (KV_REQUIRE_TOOLS, as CI sets it).
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/ToolSkip.h"

namespace {

void LeaveForAMissingTool() { KV_SKIP_WITHOUT_TOOL("frobnicate is not installed"); }

TEST(ToolSkip, AMissingToolSkipsAndFailsWhereToolsAreRequired)
{
    const char* was = std::getenv("KV_REQUIRE_TOOLS");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    const struct {
        const char* value;  // null: not set
        bool fails;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        if (c.value)
            ::setenv("KV_REQUIRE_TOOLS", c.value, 1);
        else
            ::unsetenv("KV_REQUIRE_TOOLS");
        // What the helper reports is caught here, not given to this test.
        testing::TestPartResultArray reported;
        {
            testing::ScopedFakeTestPartResultReporter catcher(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
            LeaveForAMissingTool();
        }
        ASSERT_EQ(reported.size(), 1);
        const testing::TestPartResult& result = reported.GetTestPartResult(0);
        EXPECT_EQ(result.fatally_failed(), c.fails);
        EXPECT_EQ(result.skipped(), !c.fails);
        EXPECT_THAT(result.message(), testing::HasSubstr("frobnicate is not installed"));
    }
    if (saved)
        ::setenv("KV_REQUIRE_TOOLS", saved->c_str(), 1);
    else
        ::unsetenv("KV_REQUIRE_TOOLS");
}

} // namespace
