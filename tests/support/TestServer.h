#pragma once
// In-process HTTP and HTTPS servers on 127.0.0.1 for the network tests, and a
// test certificate authority made at run time (nothing of it is stored beyond
// the test's temporary folder).
// cpp-httplib comes as a built library: its feature macros come with it
// (tests/CMakeLists.txt), so that this header matches what it was built with.
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

// A test authority and one server certificate signed by it.
struct TestCertificates {
    std::string caPem;    // the authority's certificate
    std::string certPem;  // the server's
    std::string keyPem;   // the server's private key
};

// Makes a new authority and a server certificate for the given names (DNS
// names, or IP addresses such as "127.0.0.1"). expired makes a certificate
// whose validity ended yesterday.
TestCertificates MakeTestCertificates(const std::vector<std::string>& names, bool expired = false);

// A body as a server encodes it: gzip (windowBits 31) or the zlib stream
// that HTTP calls deflate (15).
std::string Compressed(const std::string& text, int windowBits);
// Deflate data of `size` zero bytes, made a megabyte at a time: gzip with
// the default window bits, zlib with 15.
std::string CompressedZeros(size_t size, int windowBits = 31);
// Brotli data of `text` followed by zero bytes up to `size` in all.
std::string BrotliCompressed(const std::string& text, size_t size);

class TestServer {
public:
    // A plain HTTP server.
    TestServer();
    // An HTTPS server with the given certificate.
    explicit TestServer(const TestCertificates& certs);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& Server() { return *m_server; }
    // Binds to a free port on 127.0.0.1 and serves on a thread of its own.
    void Start();
    void Stop();
    int Port() const { return m_port; }
    // "http://127.0.0.1:port" (or https).
    std::string BaseUrl() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_secure = false;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_served{false};  // the serving loop has ended
};

} // namespace kvtest
