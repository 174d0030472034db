#pragma once
// A temporary folder for one test, removed with everything in it at the end.
#include <filesystem>
#include <string>
#include <string_view>

namespace kvtest {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kv-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of a file or folder inside the temporary folder, as a string.
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Writes bytes to a file, replacing it; returns false on failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);
// Reads a whole file; an unreadable file gives an empty string.
std::string ReadFileBytes(const std::string& path);

} // namespace kvtest
