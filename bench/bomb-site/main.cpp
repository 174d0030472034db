// A local site of compression bombs for bench/run-bomb-bench:
//
//   kv-bomb-site --port P [--pages N] [--megabytes M]
//
// "/" links N pages; each page is M MB of zero bytes sent encoded, gzip for
// the even pages and brotli for the odd ones (about 1 MB and a few KB on the
// wire for 1024 MB). Prints "ready" once it listens, and serves until killed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <httplib.h>
#include <zlib.h>

namespace {

// Each encoder is fed zeros in passes of this many bytes (1 MiB), so a 1024 MB body takes 1024
// passes and never needs the whole input in memory.
constexpr size_t kPiece = 1u << 20;

std::string GzipZeros(size_t size)
{
    z_stream z{};
    // Window bits of 31 (15 plus 16) make zlib write a gzip header and trailer rather than a zlib
    // one.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(kPiece, 0), piece(1u << 16);
    std::string out;
    // A size of 0 still runs one pass with Z_FINISH, which yields an empty but complete gzip
    // stream.
    for (size_t left = size;;) {
        const size_t n = std::min(left, zeros.size());
        left -= n;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        int rc = Z_OK;
        // Output is drained in 64 KiB chunks until deflate leaves room in the chunk, which means
        // it needs more input or, under Z_FINISH, has ended the stream.
        do {
            z.next_out = piece.data();
            z.avail_out = static_cast<uInt>(piece.size());
            rc = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (rc == Z_STREAM_END || left == 0)
            break;
    }
    deflateEnd(&z);
    return out;
}

std::string BrotliZeros(size_t size)
{
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
    std::vector<uint8_t> zeros(kPiece, 0), piece(1u << 16);
    std::string out;
    // Unlike the gzip loop, a size of 0 runs no pass here, and the result is an empty string.
    for (size_t left = size; left > 0;) {
        size_t availIn = std::min(left, zeros.size());
        left -= availIn;
        const uint8_t* nextIn = zeros.data();
        const BrotliEncoderOperation op = left == 0 ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
        for (;;) {
            size_t availOut = piece.size();
            uint8_t* nextOut = piece.data();
            if (!BrotliEncoderCompressStream(state, op, &availIn, &nextIn, &availOut, &nextOut, nullptr))
                break;
            out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - availOut);
            // A finishing pass ends only when the encoder reports the stream finished; a
            // processing pass ends once the piece is consumed and no output is pending.
            if (op == BROTLI_OPERATION_FINISH ? BrotliEncoderIsFinished(state)
                                              : availIn == 0 && !BrotliEncoderHasMoreOutput(state))
                break;
        }
    }
    BrotliEncoderDestroyInstance(state);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int port = 0, pages = 60;
    size_t megabytes = 1024;
    // Arguments are read in flag and value pairs; unknown flags and a trailing flag without a
    // value are ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--port")
            port = std::atoi(argv[i + 1]);
        else if (arg == "--pages")
            pages = std::atoi(argv[i + 1]);
        else if (arg == "--megabytes")
            megabytes = static_cast<size_t>(std::atoll(argv[i + 1]));
    }
    if (port <= 0 || pages <= 0 || megabytes == 0) {
        std::fprintf(stderr, "usage: kv-bomb-site --port P [--pages N] [--megabytes M]\n");
        return 2;
    }
    // Shifting by 20 turns megabytes into bytes (1024 gives 1073741824); both bodies are built
    // once, before listening, and every request reuses them.
    const std::string gzip = GzipZeros(megabytes << 20);
    const std::string brotli = BrotliZeros(megabytes << 20);
    std::string index = "<html><body>\n";
    for (int i = 0; i < pages; ++i)
        index += "<a href=\"/bomb/" + std::to_string(i) + ".html\">page " + std::to_string(i) + "</a>\n";
    index += "</body></html>\n";

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) { res.set_content(index, "text/html"); });
    server.Get(R"(/bomb/(\d+)\.html)", [&](const httplib::Request& req, httplib::Response& res) {
        // The page number's parity picks the encoding (7 gives brotli, 8 gzip); numbers beyond the
        // linked pages are served too.
        const bool odd = std::atoi(req.matches[1].str().c_str()) % 2 != 0;
        res.set_header("Content-Encoding", odd ? "br" : "gzip");
        res.set_content(odd ? brotli : gzip, "text/html");
    });
    if (!server.bind_to_port("127.0.0.1", port))
        return 1;
    // The line is printed only after the bind succeeds, and stdout is flushed, so a reader that
    // waits for it finds the port open.
    std::printf("ready gzip=%zu brotli=%zu\n", gzip.size(), brotli.size());
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
