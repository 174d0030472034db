// Test entry point: every test executable runs with its own fresh configuration
// and data folders, so no test reads or writes the user's settings or files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

class IsolatedHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        root_ = std::make_unique<kvtest::TempDir>("kv-home");
        const auto config = root_->path() / "config";
        const auto data = root_->path() / "data";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(data);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("HOME", root_->path().c_str(), 1);
    }
    void TearDown() override { root_.reset(); }

private:
    std::unique_ptr<kvtest::TempDir> root_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new IsolatedHomeEnvironment);
    return RUN_ALL_TESTS();
}
