#include "platform/process/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// A child sees its channel and standard error only: not a descriptor this
// process opened without close-on-exec (as a stream or a library does).
TEST(ChildProcess, TheChildInheritsOnlyItsChannelAndStandardError)
{
    const int leaky = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
    ASSERT_GE(leaky, 0);
    kv::ChildProcess child;
    // The shell lists its descriptors; the lowest free one, 3, is the folder
    // it reads them from.
    ASSERT_TRUE(child.Start("/bin/sh", {"-c", "cd /proc/self/fd && for f in *; do printf '%s ' $f; done; printf '\\n'"}));
    std::string out;
    char c = 0;
    while (child.Read(&c, 1) && c != '\n')
        out.push_back(c);
    ::close(leaky);
    EXPECT_EQ(out, "0 1 2 3 ") << "the child also holds " << out;
}

} // namespace
