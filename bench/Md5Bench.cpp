// MD5 over 1 MiB: our digest beside OpenSSL's on the same input, in the same
// run. Compare the bytes_per_second of the two (the ratio is what matters).
#include "core/MD5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

namespace {

const std::vector<unsigned char>& OneMiB()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> v(1 << 20);
        uint32_t x = 0x12345678;
        for (auto& b : v) {
            x = x * 1103515245u + 12345u;
            b = static_cast<unsigned char>(x >> 23);
        }
        return v;
    }();
    return data;
}

void BM_Md5_Ours_1MiB(benchmark::State& state)
{
    const auto& data = OneMiB();
    CMD5 md5;
    unsigned char out[16];
    for (auto _ : state) {
        md5.Digest(data.data(), data.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5_Ours_1MiB);

void BM_Md5_OpenSSL_1MiB(benchmark::State& state)
{
    const auto& data = OneMiB();
    const EVP_MD* md = EVP_md5();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    for (auto _ : state) {
        if (!EVP_Digest(data.data(), data.size(), out, &outLen, md, nullptr)) {
            state.SkipWithError("EVP_Digest failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_Md5_OpenSSL_1MiB);

} // namespace
