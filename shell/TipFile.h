#pragma once
// The tips file ("tips.txt"): one tip a line; lines that begin with a tab, a
// space, ";" (comments) or that are blank are skipped. Reading goes on where
// the last tip ended and starts again at the top at the end of the file.
//
// The file is read as bytes with our own line splitting, so CRLF and LF files
// read alike; a stored position is a byte offset. A line longer than 1000
// bytes is read in pieces, each counting as a line.
#include <cstdio>
#include <memory>
#include <string>

namespace kv {

class CTipFile {
public:
    static constexpr size_t kMaxLine = 1000;

    enum class Result {
        Tip,        // a tip was read
        NoTip,      // a whole pass over the file found no line that counts as a tip
        ReadError,  // going back to the top failed
    };

    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    // The file's modification time as text (the C library's form, trailing
    // white space removed): compared with the stored stamp to notice a new file.
    const std::string& TimeStamp() const { return timeStamp_; }
    bool Seek(long position);
    long Position() const;
    // The next tip, with its line feed.
    Result Next(std::string& tip);

private:
    // One line or piece of a line; false at the end of the file.
    bool ReadLine(std::string& line);

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::string timeStamp_;
};

// Where the tips file is: beside the executable, else in the installed share
// folder, else in the program folder. The first place when none has it.
std::string TipsFilePath();

} // namespace kv
