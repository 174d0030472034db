#pragma once
// Holds bytes so that the last one is followed by an unreadable page: a reader
// that looks one byte past the data crashes the test instead of passing by luck.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace kvtest {

class GuardedBytes {
public:
    explicit GuardedBytes(std::string_view bytes)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        dataPages_ = (bytes.size() + page - 1) / page * page;
        mapLen_ = dataPages_ + page;
        void* p = mmap(nullptr, mapLen_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::runtime_error("mmap");
        base_ = static_cast<unsigned char*>(p);
        mprotect(base_ + dataPages_, page, PROT_NONE);
        data_ = base_ + dataPages_ - bytes.size();
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
        size_ = bytes.size();
    }
    ~GuardedBytes() { munmap(base_, mapLen_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    const unsigned char* data() const { return data_; }
    size_t size() const { return size_; }

private:
    unsigned char* base_ = nullptr;
    unsigned char* data_ = nullptr;
    size_t dataPages_ = 0, mapLen_ = 0, size_ = 0;
};

} // namespace kvtest
