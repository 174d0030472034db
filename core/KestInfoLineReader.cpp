#include "core/KestInfoLineReader.h"

#include <cstring>

#include "platform/file/CoreFile.h"

namespace kv {

KestInfoLineReader::KestInfoLineReader(CoreFile& file, int64_t offset)
    : file_(file), bufOffset_(offset), readOffset_(offset), next_(offset)
{
    // The rest of a list smaller than a block is held whole, so reading a
    // small list costs what it holds.
    constexpr size_t kFull = kBlockSize + kMaxLine + 1;
    const int64_t rest = file.Size() - offset;
    buf_.resize(rest >= 0 && static_cast<uint64_t>(rest) < kFull - 1 ? static_cast<size_t>(rest) + 1 : kFull);
}

// Moves the unconsumed bytes to the front and reads the next block behind them.
bool KestInfoLineReader::Fill()
{
    if (eof_ || failed_)
        return false;
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        bufOffset_ += static_cast<int64_t>(begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const size_t room = buf_.size() - end_;
    if (room == 0)
        return false;
    const int64_t r = file_.ReadAt(buf_.data() + end_, room, readOffset_);
    if (r < 0) {
        failed_ = true;
        return false;
    }
    if (r == 0) {
        eof_ = true;
        return false;
    }
    end_ += static_cast<size_t>(r);
    readOffset_ += r;
    return true;
}

bool KestInfoLineReader::NextSlow(std::string_view& line, int64_t& lineOffset, bool& complete)
{
    for (;;) {
        const char* start = buf_.data() + begin_;
        const size_t avail = end_ - begin_;
        const size_t window = avail < kMaxLine + 1 ? avail : kMaxLine + 1;
        const void* lf = std::memchr(start, '\n', window);
        if (lf != nullptr) {
            TakeLine(static_cast<const char*>(lf), line, lineOffset, complete);
            return true;
        }
        if (avail > kMaxLine) {
            // Too long: hand out a copy of its first kMaxLine bytes, skip the rest.
            lineOffset = bufOffset_ + static_cast<int64_t>(begin_);
            longLine_.assign(start, kMaxLine);
            begin_ += kMaxLine;
            for (;;) {
                const void* e = std::memchr(buf_.data() + begin_, '\n', end_ - begin_);
                if (e != nullptr) {
                    begin_ = static_cast<size_t>(static_cast<const char*>(e) - buf_.data()) + 1;
                    complete = true;
                    break;
                }
                begin_ = end_;
                if (!Fill()) {
                    if (failed_)
                        return false;
                    complete = false;
                    break;
                }
            }
            line = longLine_;
            next_ = bufOffset_ + static_cast<int64_t>(begin_);
            return true;
        }
        if (!Fill()) {
            if (failed_ || avail == 0)
                return false;
            // The file ends in a line without LF.
            lineOffset = bufOffset_ + static_cast<int64_t>(begin_);
            line = std::string_view(buf_.data() + begin_, avail);
            complete = false;
            begin_ = end_;
            next_ = bufOffset_ + static_cast<int64_t>(begin_);
            return true;
        }
    }
}

} // namespace kv
