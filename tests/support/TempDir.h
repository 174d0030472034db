#pragma once
// A temporary folder for one test, removed with everything in it at the end.
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// Sets an environment variable for the life of the object and then puts back
// what was there (or unsets it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Writes bytes to a file, replacing it; returns false on failure.
bool WriteFileBytes(const std::string& path, std::string_view bytes);
// Reads a whole file; an unreadable file gives an empty string.
std::string ReadFileBytes(const std::string& path);

} // namespace kvtest
