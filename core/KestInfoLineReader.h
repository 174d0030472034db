#pragma once
// Reads KestInfo.dat line by line in large blocks, with the file offset of
// each line. Lines end at LF; the LF and the CRs right before it are not part
// of the line handed out, so a line whose CR LF was converted once more (CR
// CR LF) reads as it was written. Reading is bounded: a line longer than
// kMaxLine is handed out cut to its first kMaxLine bytes and the rest of it
// is skipped, so a damaged file cannot make the reader hold more than a few
// blocks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kv {

class CoreFile;

class KestInfoLineReader {
public:
    static constexpr size_t kBlockSize = size_t(1) << 20;
    static constexpr size_t kMaxLine = size_t(64) << 10;

    // Starts reading at `offset`.
    KestInfoLineReader(CoreFile& file, int64_t offset);

    // The next line and the offset of its first byte. `complete` is false for
    // a last line that the file ends in without a LF. False at the end of the
    // file or on a read error (see Failed).
    bool Next(std::string_view& line, int64_t& lineOffset, bool& complete)
    {
        // The common case inline: a whole short line in the buffer.
        const char* start = buf_.data() + begin_;
        const size_t avail = end_ - begin_;
        const void* lf = std::memchr(start, '\n', avail < kMaxLine ? avail : kMaxLine);
        if (lf == nullptr)
            return NextSlow(line, lineOffset, complete);
        TakeLine(static_cast<const char*>(lf), line, lineOffset, complete);
        return true;
    }
    // The offset just behind the last line handed out (behind its LF).
    int64_t Position() const { return next_; }
    // `line` without the CRs it ends in.
    static std::string_view WithoutCrs(std::string_view line)
    {
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    bool Failed() const { return failed_; }

private:
    // Hands out the line from begin_ up to lf (a LF in the buffer) and moves
    // past it.
    void TakeLine(const char* lf, std::string_view& line, int64_t& lineOffset, bool& complete)
    {
        const char* start = buf_.data() + begin_;
        const size_t len = static_cast<size_t>(lf - start);
        lineOffset = bufOffset_ + static_cast<int64_t>(begin_);
        line = WithoutCrs(std::string_view(start, len));
        complete = true;
        begin_ += len + 1;
        next_ = bufOffset_ + static_cast<int64_t>(begin_);
    }
    bool NextSlow(std::string_view& line, int64_t& lineOffset, bool& complete);
    bool Fill();

    CoreFile& file_;
    std::string buf_;
    std::string longLine_;    // the kept head of an over-long line
    size_t begin_ = 0;        // first unconsumed byte in buf_
    size_t end_ = 0;          // end of valid bytes in buf_
    int64_t bufOffset_ = 0;   // file offset of buf_[0]
    int64_t readOffset_ = 0;  // file offset of the next block to read
    int64_t next_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

} // namespace kv
