// MD5 over 1 MiB: our digest beside OpenSSL's on the same input, in the same
// run. Compare the bytes_per_second of the two (the ratio is what matters).
// Then the file type detection of a download's first 8 KiB, which is mostly
// the MD5 of the unique string.
#include "core/ImageInfo.h"
#include "core/MD5.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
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

// --- File type detection of the first 8 KiB of a download ----------------------

namespace {

void PutBe16(std::string& b, unsigned v)
{
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v);
}

std::string Pad8KiB(std::string head)
{
    uint32_t x = 7;
    while (head.size() < 8192) {
        x = x * 1103515245u + 12345u;
        head += static_cast<char>(x >> 23);
    }
    return head;
}

// A camera-style JPEG: a 6 KB EXIF segment before the frame header.
std::string JpegHead()
{
    std::string b("\xFF\xD8\xFF\xE1", 4);
    PutBe16(b, 6000);
    b += std::string("Exif\0\0", 6) + std::string(5992, 'e');
    b += "\xFF\xDB";
    PutBe16(b, 67);
    b += std::string(65, '\x01');
    b += "\xFF\xC0";
    PutBe16(b, 17);
    b += '\x08';
    PutBe16(b, 3000);
    PutBe16(b, 4000);
    b += std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    return Pad8KiB(b);
}

std::string PngHead()
{
    std::string b("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    b += std::string("\0\0\x07\x80\0\0\x04\x38\x08\x06\0\0\0", 13);
    b += "CRC!";
    return Pad8KiB(b);
}

// An animated GIF: global colour table, a looping extension, then images.
std::string GifHead()
{
    std::string b("GIF89a\x40\x01\xF0\x00\xF7\0\0", 13);
    b += std::string(768, '\x20');
    b += "!\xFF\x0BNETSCAPE2.0";
    b += std::string("\x03\x01\0\0\0", 5);
    for (int frame = 0; frame < 2; ++frame) {
        b += std::string("!\xF9\x04\x04\x0A\0\0\0", 8);
        b += std::string(",\0\0\0\0\x40\x01\xF0\x00\x00\x08", 11);
        for (int block = 0; block < 12; ++block)
            b += '\xFF' + std::string(255, 'g');
        b += '\0';
    }
    return Pad8KiB(b);
}

void AnalyzeHead(benchmark::State& state, const std::string& name, const std::string& head, int expected)
{
    CImageInfo info;
    info.m_nFileSize = 1 << 20;
    for (auto _ : state) {
        const int type = info.Analyze(name, head.data(), head.size());
        if (type != expected) {
            state.SkipWithError("unexpected type");
            break;
        }
        benchmark::DoNotOptimize(info.m_strUniqueName.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(head.size()));
}

void BM_ImageInfo_Jpeg8KiB(benchmark::State& state) { AnalyzeHead(state, "photo.jpg", JpegHead(), IMGTYPE_JPEG); }
void BM_ImageInfo_Png8KiB(benchmark::State& state) { AnalyzeHead(state, "image.png", PngHead(), IMGTYPE_PNG); }
void BM_ImageInfo_Gif8KiB(benchmark::State& state) { AnalyzeHead(state, "anim.gif", GifHead(), IMGTYPE_GIF); }
BENCHMARK(BM_ImageInfo_Jpeg8KiB);
BENCHMARK(BM_ImageInfo_Png8KiB);
BENCHMARK(BM_ImageInfo_Gif8KiB);

} // namespace
