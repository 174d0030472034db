/*
 * Lowers the soft file-size limit to one byte and ignores SIGXFSZ meanwhile; the destructor
 * restores both.
 */
#include "tests/support/FullDisk.h"

#include <csignal>

namespace kvtest {

FullDisk::FullDisk()
{
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0)
        return;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = old_;
    full.rlim_cur = 1;
    active_ = ::setrlimit(RLIMIT_FSIZE, &full) == 0;
    // If setrlimit fails, the handler is put back at once.
    if (!active_)
        std::signal(SIGXFSZ, oldHandler_);
}

FullDisk::~FullDisk()
{
    if (!active_)
        return;
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

} // namespace kvtest
