/*
 * Reads tips line by line from a byte stream, skipping lines that start with white space or ';',
 * and wraps to the top once at the end of the file. Open records the file's modification time as
 * text, Seek and Position save and restore a byte offset between runs, and Next uses ReadLine to
 * pull lines or pieces of lines. TipsFilePath picks which file to open.
 */
#include "shell/TipFile.h"

#include <sys/stat.h>

#include <ctime>

#include "platform/paths/Paths.h"

namespace kv {
namespace {

bool IsFile(const std::string& path)
{
    struct stat st {};
    // S_ISREG leaves out directories and other non-regular entries of that name.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CountsAsTip(const std::string& line)
{
    if (line.empty())
        return false;
    switch (line[0]) {
    // A blank LF line begins with '\n' and a blank CRLF line with '\r', so both are skipped here.
    case '\t': case '\n': case '\r': case ' ': case ';':
        return false;
    default:
        return true;
    }
}

} // namespace

bool CTipFile::Open(const std::string& path)
{
    file_.reset(std::fopen(path.c_str(), "rbe"));
    if (!file_)
        return false;
    struct stat st {};
    timeStamp_.clear();
    // If fstat fails, the stamp stays empty but Open still succeeds.
    if (::fstat(fileno(file_.get()), &st) == 0) {
        char text[64] = {};
        const std::time_t mtime = st.st_mtime;
        if (ctime_r(&mtime, text))
            timeStamp_ = text;
        // ctime_r ends its text with a line feed, which is stripped here so stamps compare as
        // plain text.
        while (!timeStamp_.empty() && (timeStamp_.back() == '\n' || timeStamp_.back() == ' '))
            timeStamp_.pop_back();
    }
    return true;
}

bool CTipFile::Seek(long position)
{
    return file_ && position >= 0 && std::fseek(file_.get(), position, SEEK_SET) == 0;
}

long CTipFile::Position() const
{
    return file_ ? std::ftell(file_.get()) : 0;
}

bool CTipFile::ReadLine(std::string& line)
{
    line.clear();
    int c;
    // The line feed is kept; a 2500-byte line comes back as pieces of 1000, 1000 and 500 bytes.
    while (line.size() < kMaxLine && (c = std::fgetc(file_.get())) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // Empty only at the end of the file, since each read adds at least one byte.
    return !line.empty();
}

CTipFile::Result CTipFile::Next(std::string& tip)
{
    if (!file_)
        return Result::NoTip;
    // One pass over the whole file at most: from here to the end, then from
    // the top. A file without a single tip ends the search instead of
    // looping for ever.
    bool wrapped = false;
    std::string line;
    for (;;) {
        if (!ReadLine(line)) {
            if (wrapped)
                return Result::NoTip;
            if (!Seek(0))
                return Result::ReadError;
            wrapped = true;
            continue;
        }
        if (!CountsAsTip(line))
            continue;
        // Turns a trailing CRLF into LF; a cut piece has no line feed and is left as it is.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
            line.erase(line.size() - 2, 1);
        tip = line;
        return Result::Tip;
    }
}

std::string TipsFilePath()
{
    const std::string beside = ExecutableFolder() + "tips.txt";
    for (const std::string& path :
         {beside, ExecutableFolder() + "../share/kestrovane/tips.txt", ProgramFolder() + "tips.txt"})
        if (IsFile(path))
            return path;
    // When none exists, the path beside the executable is returned anyway.
    return beside;
}

} // namespace kv
