#pragma once
// A test that needs a program of this machine (a proxy, a display server, a
// window manager, a browser) skips without it and says which. Where every
// such program must be there (CI, after scripts/setup), KV_REQUIRE_TOOLS=1
// makes that skip a failure, so that no test goes unrun unnoticed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace kvtest {

// True when KV_REQUIRE_TOOLS is set to anything but "" or "0".
inline bool ToolsRequired()
{
    const char* value = std::getenv("KV_REQUIRE_TOOLS");
    return value && std::string_view(value) != "" && std::string_view(value) != "0";
}

} // namespace kvtest

// Leaves the test for want of a program: skipped, or failed when tools are
// required. `missing` says what is not there.
#define KV_SKIP_WITHOUT_TOOL(missing)                                                                  \
    do {                                                                                               \
        if (::kvtest::ToolsRequired()) {                                                               \
            FAIL() << (missing) << " (KV_REQUIRE_TOOLS is set; scripts/setup installs it)";            \
        } else {                                                                                       \
            GTEST_SKIP() << (missing) << " (scripts/setup installs it)";                              \
        }                                                                                              \
    } while (0)
