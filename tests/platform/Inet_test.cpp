// The session layer against in-process servers on 127.0.0.1: requests and
// header queries, redirects, credentials, ranges, certificates, proxy,
// cookies, time-outs, broken responses and cancelling a blocked call.
#include <gtest/gtest.h>

#include <tuple>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "platform/inet/CookieStore.h"
#include "platform/inet/Inet.h"
#include "tests/support/AllocationMeter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestProxy.h"
#include "tests/support/TestServer.h"
#include "tests/support/ToolSkip.h"

using namespace kv;

namespace {

// Holds the outcome of one request. sent and sendError report the send, or the open when it fails.
// status is read only after a good send. body and readOk report the reading. readOk starts true,
// so a body that ends on zero available or zero read stays a success.
struct Response {
    bool sent = false;
    InetError sendError = InetError::None;
    uint64_t status = 0;
    std::string body;
    bool readOk = true;
    InetError readError = InetError::None;
};

// Owns every handle a test keeps and closes them when the fixture is destroyed or when CloseAll is
// called.
class Handles {
public:
    ~Handles() { CloseAll(); }
    void CloseAll()
    {
        // Handles close in reverse order of keeping, so a request goes before its connection and a
        // connection before its session.
        for (auto it = m_handles.rbegin(); it != m_handles.rend(); ++it)
            InternetCloseHandle(*it);
        m_handles.clear();
    }
    // A failed open returns 0 and is not kept. The handle is returned unchanged, so a call can be
    // wrapped in place.
    HINTERNET Keep(HINTERNET h)
    {
        if (h)
            m_handles.push_back(h);
        return h;
    }

private:
    std::vector<HINTERNET> m_handles;
};

// Reads a body the way the download code does: ask what is there, read it.
void ReadBody(HINTERNET request, Response& r, uint32_t chunk = 8192)
{
    std::vector<char> buf(chunk);
    for (;;) {
        uint32_t available = 0;
        // The loop asks what is there, then reads min(available, chunk) bytes and appends them.
        // For example, 3000 available with a chunk of 8192 reads 3000. Zero available or a
        // zero-byte read ends the body as a success. A failing query or read records
        // InternetGetLastError and stops, and keeps what was already read: the broken response
        // below leaves 500 bytes with readOk false.
        if (!InternetQueryDataAvailable(request, &available)) {
            r.readOk = false;
            r.readError = InternetGetLastError();
            return;
        }
        if (available == 0)
            return;
        uint32_t n = 0;
        if (!InternetReadFile(request, buf.data(), std::min<uint32_t>(available, chunk), &n)) {
            r.readOk = false;
            r.readError = InternetGetLastError();
            return;
        }
        if (n == 0)
            return;
        r.body.append(buf.data(), n);
    }
}

// Opens, sends, reads and closes one request on a connection that the caller keeps open.
Response Fetch(HINTERNET connection, const std::string& object, uint32_t flags = 0, const std::string& headers = "Accept: */*\r\n",
               const std::string& verb = "GET", const std::string& body = "", const char* referrer = nullptr)
{
    Response r;
    // A refused open comes back with sent false, status 0 and the error in sendError, the same
    // fields a refused send fills.
    HINTERNET request = HttpOpenRequest(connection, verb.c_str(), object.c_str(), "HTTP/1.1", referrer, flags);
    if (!request) {
        r.sendError = InternetGetLastError();
        return r;
    }
    // The header length is passed explicitly, so bytes after an embedded NUL are still handed
    // over. An empty body goes as a null pointer with length 0.
    r.sent = HttpSendRequest(request, headers.c_str(), headers.size(), body.empty() ? nullptr : body.data(), body.size());
    if (!r.sent) {
        r.sendError = InternetGetLastError();
    } else {
        // The result of the status query is not checked, so a response without a status leaves 0.
        HttpQueryInfoNumber(request, HttpQuery::StatusCode, r.status);
        ReadBody(request, r);
    }
    // Only the request is closed. The connection stays open, so later fetches on it can reuse its
    // socket.
    InternetCloseHandle(request);
    return r;
}

// Each test starts with a fresh direct session and a server list of its own.
class InetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = handles.Keep(InternetOpen("KvTest/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        // A failing ASSERT in SetUp ends the test before its body runs.
        ASSERT_NE(session, 0u);
    }
    // Servers live in the fixture, so that the client's kept connections are
    // closed before the servers stop.
    kvtest::TestServer& NewServer()
    {
        // Servers are held by unique_ptr, so a reference returned here stays valid when the vector
        // later grows.
        servers.push_back(std::make_unique<kvtest::TestServer>());
        return *servers.back();
    }
    kvtest::TestServer& NewServer(const kvtest::TestCertificates& certs)
    {
        servers.push_back(std::make_unique<kvtest::TestServer>(certs));
        return *servers.back();
    }
    HINTERNET Connect(const kvtest::TestServer& server, const char* user = nullptr, const char* password = nullptr)
    {
        return handles.Keep(InternetConnect(session, "127.0.0.1", static_cast<uint16_t>(server.Port()), user, password,
                                            INTERNET_SERVICE_HTTP, 0));
    }

    // servers is declared before handles, so it is destroyed after it: the handles, and the
    // connections they keep alive, close before any server stops.
    std::vector<std::unique_ptr<kvtest::TestServer>> servers;
    Handles handles;
    // Tests that close the session through CloseAll assign a new one here.
    HINTERNET session = 0;
};

} // namespace

TEST_F(InetTest, GetSendsTheRequestAsGivenAndReportsTheResponseHeader)
{
    kvtest::TestServer& server = NewServer();
    httplib::Headers seen;
    std::string seenTarget;
    // The route is registered with a literal space, while the request below sends %20. seenTarget
    // shows what reached the server as written.
    server.Server().Get("/pics/a b.jpg", [&](const httplib::Request& req, httplib::Response& res) {
        seen = req.headers;
        seenTarget = req.target;
        // A fixed date lets each field of the parsed SystemTime be checked. Tuesday comes back as
        // wDayOfWeek 2.
        res.set_header("Last-Modified", "Tue, 15 Nov 1994 08:12:31 GMT");
        res.set_header("Accept-Ranges", "bytes");
        res.set_content(std::string(3000, 'x'), "image/jpeg");
    });
    server.Start();
    HINTERNET c = Connect(server);
    HINTERNET request = handles.Keep(HttpOpenRequest(c, "GET", "/pics/a%20b.jpg?x=%2F", "HTTP/1.1",
                                                     "http://referrer.example/page.html", INTERNET_FLAG_NO_UI));
    ASSERT_NE(request, 0u);
    const std::string headers = "Accept: */*\r\n";
    ASSERT_TRUE(HttpSendRequest(request, headers.c_str(), headers.size(), nullptr, 0));

    uint64_t status = 0, length = 0;
    ASSERT_TRUE(HttpQueryInfoNumber(request, HttpQuery::StatusCode, status));
    EXPECT_EQ(status, 200u);
    ASSERT_TRUE(HttpQueryInfoNumber(request, HttpQuery::ContentLength, length));
    EXPECT_EQ(length, 3000u);
    std::string text;
    ASSERT_TRUE(HttpQueryInfo(request, HttpQuery::ContentType, text));
    EXPECT_EQ(text, "image/jpeg");
    ASSERT_TRUE(HttpQueryInfo(request, HttpQuery::AcceptRanges, text));
    EXPECT_EQ(text, "bytes");
    // A header the response lacks makes HttpQueryInfo return false, not an empty string.
    EXPECT_FALSE(HttpQueryInfo(request, HttpQuery::Location, text));
    SystemTime t;
    ASSERT_TRUE(HttpQueryInfoTime(request, HttpQuery::LastModified, t));
    EXPECT_EQ(t.wYear, 1994);
    EXPECT_EQ(t.wMonth, 11);
    EXPECT_EQ(t.wDay, 15);
    EXPECT_EQ(t.wDayOfWeek, 2);
    EXPECT_EQ(t.wHour, 8);
    EXPECT_EQ(t.wMinute, 12);
    EXPECT_EQ(t.wSecond, 31);

    Response r;
    ReadBody(request, r);
    EXPECT_TRUE(r.readOk);
    EXPECT_EQ(r.body, std::string(3000, 'x'));

    // The path and query go out as written, never decoded or re-encoded.
    EXPECT_EQ(seenTarget, "/pics/a%20b.jpg?x=%2F");
    auto header = [&](const char* name) {
        auto it = seen.find(name);
        return it == seen.end() ? std::string("<none>") : it->second;
    };
    EXPECT_EQ(header("Accept"), "*/*");
    EXPECT_EQ(header("User-Agent"), "KvTest/1.0");
    EXPECT_EQ(header("Referer"), "http://referrer.example/page.html");
    // No Accept-Encoding is sent. The decoding test below depends on this.
    EXPECT_EQ(header("Accept-Encoding"), "<none>");
}

TEST_F(InetTest, PostCarriesTheBodyAndItsType)
{
    kvtest::TestServer& server = NewServer();
    std::string seenBody, seenType;
    server.Server().Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        res.set_content("ok", "text/plain");
    });
    server.Start();
    // The Content-Type comes from the caller's header block. The body is passed with its length
    // and must reach the server byte for byte.
    const Response r = Fetch(Connect(server), "/form", 0,
                             "Accept: */*\r\nContent-Type: application/x-www-form-urlencoded\r\n", "POST",
                             "a=1&b=%20");
    ASSERT_TRUE(r.sent);
    EXPECT_EQ(r.status, 200u);
    EXPECT_EQ(r.body, "ok");
    EXPECT_EQ(seenBody, "a=1&b=%20");
    EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
}

// Three fetches on one connection must arrive from the same client port, which shows that a single
// socket served all three.
TEST_F(InetTest, RequestsOfOneConnectionReuseItsSocket)
{
    kvtest::TestServer& server = NewServer();
    std::vector<int> ports;
    server.Server().Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
        ports.push_back(req.remote_port);
        res.set_content("p", "text/plain");
    });
    server.Start();
    HINTERNET c = Connect(server);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Fetch(c, "/p").status, 200u);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_EQ(ports[1], ports[2]);
}

TEST_F(InetTest, RedirectsAreFollowedAndTheHeaderIsTheFinalResponses)
{
    kvtest::TestServer& server = NewServer();
    // /old answers 301, /mid answers 302 and /new answers 200: two hops end at the final response.
    server.Server().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/mid", 301); });
    server.Server().Get("/mid", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Accept-Ranges", "bytes");
        res.set_redirect("/new", 302);
    });
    server.Server().Get("/new", [](const httplib::Request&, httplib::Response& res) { res.set_content("final", "text/html"); });
    server.Server().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    server.Server().Get("/ftp", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("ftp://127.0.0.1/file.jpg", 302);
    });
    server.Server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file:///etc/passwd", 302);
    });
    server.Start();
    HINTERNET c = Connect(server);

    HINTERNET request = handles.Keep(HttpOpenRequest(c, "GET", "/old", nullptr, nullptr, 0));
    ASSERT_TRUE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
    uint64_t status = 0;
    HttpQueryInfoNumber(request, HttpQuery::StatusCode, status);
    EXPECT_EQ(status, 200u);
    std::string text;
    EXPECT_FALSE(HttpQueryInfo(request, HttpQuery::Location, text)) << "values of the redirects are not kept";
    // The Accept-Ranges that /mid sent is gone, so every header query sees only the final
    // response.
    EXPECT_FALSE(HttpQueryInfo(request, HttpQuery::AcceptRanges, text));
    Response r;
    ReadBody(request, r);
    EXPECT_EQ(r.body, "final");

    // /loop points at itself. The send fails with TooManyRedirects instead of following forever.
    const Response loop = Fetch(c, "/loop");
    EXPECT_FALSE(loop.sent);
    EXPECT_EQ(loop.sendError, InetError::TooManyRedirects);

    // A redirect to another scheme is not followed: it is the response.
    for (const char* object : {"/ftp", "/file"}) {
        // The 302 response with its Location is returned to the caller. Its body still reads to a
        // clean end.
        HINTERNET other = handles.Keep(HttpOpenRequest(c, "GET", object, nullptr, nullptr, 0));
        ASSERT_TRUE(HttpSendRequest(other, nullptr, 0, nullptr, 0)) << object;
        HttpQueryInfoNumber(other, HttpQuery::StatusCode, status);
        EXPECT_EQ(status, 302u) << object;
        ASSERT_TRUE(HttpQueryInfo(other, HttpQuery::Location, text)) << object;
        Response rest;
        ReadBody(other, rest);
        EXPECT_TRUE(rest.readOk) << object;
    }
}

TEST_F(InetTest, SiteCredentialsAnswerTheChallengeOnly)
{
    kvtest::TestServer& server = NewServer();
    std::vector<std::string> authorizations;
    server.Server().Get("/private", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string auth = req.get_header_value("Authorization");
        authorizations.push_back(auth);
        // "user:pass" in Base64
        if (auth == "Basic dXNlcjpwYXNz") {
            res.set_content("secret", "text/plain");
        } else {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"test\"");
            res.set_content("denied", "text/plain");
        }
    });
    server.Start();

    // Without credentials, the first request goes out with no Authorization header. The 401 comes
    // back as a normal response, not a send error.
    EXPECT_EQ(Fetch(Connect(server), "/private").status, 401u);
    EXPECT_EQ(authorizations, std::vector<std::string>{""});

    authorizations.clear();
    // Credentials given to InternetConnect are used only after the challenge, which takes two
    // requests in all.
    const Response ok = Fetch(Connect(server, "user", "pass"), "/private");
    EXPECT_EQ(ok.status, 200u);
    EXPECT_EQ(ok.body, "secret");
    // Nothing is sent before the server asks.
    EXPECT_EQ(authorizations, (std::vector<std::string>{"", "Basic dXNlcjpwYXNz"}));

    // Wrong credentials: asked once more, then the 401 is the answer.
    authorizations.clear();
    HINTERNET c = Connect(server);
    // Credentials set as options after the connect answer the challenge the same way as those
    // given to InternetConnect.
    ASSERT_TRUE(InternetSetOption(c, INTERNET_OPTION_USERNAME, std::string("user")));
    ASSERT_TRUE(InternetSetOption(c, INTERNET_OPTION_PASSWORD, std::string("wrong")));
    EXPECT_EQ(Fetch(c, "/private").status, 401u);
    // Two requests, the first without credentials and the second with the wrong ones: no third
    // attempt follows.
    EXPECT_EQ(authorizations.size(), 2u);
}

TEST_F(InetTest, RangeHeaderAsksForTheRest)
{
    kvtest::TestServer& server = NewServer();
    std::string seenRange;
    const std::string content = "0123456789abcdef";
    server.Server().Get("/r", [&](const httplib::Request& req, httplib::Response& res) {
        seenRange = req.get_header_value("Range");
        // The handler always sends all 16 bytes. Trimming them to the range is left to the server
        // library, which answers with status 206.
        res.set_content(content, "application/octet-stream");  // the server cuts the range itself
    });
    server.Start();
    // The header block ends with an extra blank line and is still accepted. bytes=10- of 16 bytes
    // gives offsets 10 to 15, which is "abcdef".
    const Response r = Fetch(Connect(server), "/r", 0, "Accept: */*\r\nRange: bytes=10-\r\n\r\n");
    EXPECT_EQ(seenRange, "bytes=10-");
    EXPECT_EQ(r.status, 206u);
    EXPECT_EQ(r.body, "abcdef");
}

TEST_F(InetTest, HeaderLinesThatWouldSplitTheRequestAreRefused)
{
    kvtest::TestServer& server = NewServer();
    server.Server().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
    server.Start();
    HINTERNET c = Connect(server);
    // The header block is 15 bytes: "X-A: 1" (6), a NUL (1), CR LF (2) and "X-B: 2" (6). The NUL
    // inside it makes the send fail.
    EXPECT_FALSE(Fetch(c, "/x", 0, std::string("X-A: 1\0\r\nX-B: 2", 15)).sent);
    // An object with a space, an object with CR LF, and an object that does not start with '/'
    // each make HttpOpenRequest return 0.
    EXPECT_EQ(HttpOpenRequest(c, "GET", "/a b", nullptr, nullptr, 0), 0u);
    EXPECT_EQ(HttpOpenRequest(c, "GET", "/a\r\nX-Evil: 1", nullptr, nullptr, 0), 0u);
    EXPECT_EQ(HttpOpenRequest(c, "GET", "relative", nullptr, nullptr, 0), 0u);
    // A host name carrying path or query characters, or a user part, fails at the latest when a
    // request is opened on it.
    HINTERNET bad = handles.Keep(InternetConnect(session, "evil.example/x?", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0));
    EXPECT_EQ(HttpOpenRequest(bad, "GET", "/", nullptr, nullptr, 0), 0u);
    HINTERNET user = handles.Keep(InternetConnect(session, "user@127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0));
    EXPECT_EQ(HttpOpenRequest(user, "GET", "/", nullptr, nullptr, 0), 0u);
    // A referrer with a line break is not sent at all.
    std::string seen = "<unset>";
    // get_header_value returns "" for a missing header, so seen staying "" means no Referer header
    // was sent. The request itself still succeeds.
    server.Server().Get("/ref", [&](const httplib::Request& req, httplib::Response& res) {
        seen = req.get_header_value("Referer");
        res.set_content("x", "text/plain");
    });
    EXPECT_EQ(Fetch(c, "/ref", 0, "Accept: */*\r\n", "GET", "", "http://a/\r\nX-Evil: 1").status, 200u);
    EXPECT_EQ(seen, "");
}

TEST_F(InetTest, CertificatesAreVerified)
{
    // Three certificate sets: one valid for the name the client uses, one for another name, and
    // one made expired by the second argument.
    const kvtest::TestCertificates good = kvtest::MakeTestCertificates({"127.0.0.1", "localhost"});
    const kvtest::TestCertificates otherName = kvtest::MakeTestCertificates({"other.example"});
    const kvtest::TestCertificates expired = kvtest::MakeTestCertificates({"127.0.0.1"}, true);
    kvtest::TempDir dir;
    auto serve = [&](const kvtest::TestCertificates& certs) {
        kvtest::TestServer* server = &NewServer(certs);
        server->Server().Get("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content("tls", "text/plain"); });
        server->Start();
        return server;
    };
    // Each fetch uses a session of its own, so a CA file set on one fetch cannot affect another.
    // The handle value in the file name gives each session a file of its own.
    auto fetchWith = [&](const kvtest::TestServer& server, const std::string* ca) {
        HINTERNET s = handles.Keep(InternetOpen("KvTest", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
        if (ca) {
            const std::string file = dir.file("ca" + std::to_string(s) + ".pem");
            kvtest::WriteFileBytes(file, *ca);
            InternetSetOption(s, INTERNET_OPTION_CA_FILE, file);
        }
        HINTERNET c = handles.Keep(InternetConnect(s, "127.0.0.1", static_cast<uint16_t>(server.Port()), nullptr, nullptr,
                                                   INTERNET_SERVICE_HTTP, 0));
        // INTERNET_FLAG_SECURE makes the request use TLS on the server's port.
        return Fetch(c, "/s", INTERNET_FLAG_SECURE);
    };

    auto goodServer = serve(good);
    const Response ok = fetchWith(*goodServer, &good.caPem);
    ASSERT_TRUE(ok.sent) << InetErrorText(ok.sendError);
    EXPECT_EQ(ok.body, "tls");

    // Not trusted, wrong name, expired: each one fails.
    const Response untrusted = fetchWith(*goodServer, nullptr);
    EXPECT_FALSE(untrusted.sent);
    EXPECT_EQ(untrusted.sendError, InetError::SecureFailure);
    auto otherServer = serve(otherName);
    const Response wrongName = fetchWith(*otherServer, &otherName.caPem);
    EXPECT_FALSE(wrongName.sent);
    EXPECT_EQ(wrongName.sendError, InetError::SecureFailure);
    auto expiredServer = serve(expired);
    const Response old = fetchWith(*expiredServer, &expired.caPem);
    EXPECT_FALSE(old.sent);
    EXPECT_EQ(old.sendError, InetError::SecureFailure);
}

TEST_F(InetTest, LargeBodiesArriveWholeThroughSmallReads)
{
    kvtest::TestServer& server = NewServer();
    // The size is 3 MB plus 17 bytes, so the body is not a whole number of reads. The
    // position-dependent pattern makes any lost, repeated or misplaced piece show in the
    // comparison.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 9));
    server.Server().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.Server().Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // The chunked route sends the same bytes in pieces of up to 100000 and calls done() once
        // the offset reaches the end. It sends no Content-Length.
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= big.size()) {
                sink.done();
                return true;
            }
            sink.write(big.data() + offset, std::min<size_t>(100000, big.size() - offset));
            return true;
        });
    });
    server.Start();
    HINTERNET c = Connect(server);
    const Response r = Fetch(c, "/big");
    EXPECT_TRUE(r.readOk);
    EXPECT_TRUE(r.body == big);
    HINTERNET request = handles.Keep(HttpOpenRequest(c, "GET", "/chunked", nullptr, nullptr, 0));
    ASSERT_TRUE(HttpSendRequest(request, nullptr, 0, nullptr, 0));
    uint64_t length = 0;
    // A chunked response has no Content-Length, so the numeric query returns false.
    EXPECT_FALSE(HttpQueryInfoNumber(request, HttpQuery::ContentLength, length));
    Response chunked;
    // A chunk size of 1000 forces thousands of small reads, each of which must continue exactly
    // where the last one stopped.
    ReadBody(request, chunked, 1000);
    EXPECT_TRUE(chunked.readOk);
    EXPECT_TRUE(chunked.body == big);
}

TEST_F(InetTest, BrokenAndStalledResponsesFailTheRead)
{
    kvtest::TestServer& server = NewServer();
    server.Server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
        // The provider announces 1000 bytes but writes only 500. It returns false on its next
        // call, which closes the connection part way through.
        res.set_content_provider(1000, "image/jpeg", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false;  // drop the connection half-way
            sink.write(std::string(500, 'b').data(), 500);
            return true;
        });
    });
    // Held by the handler: it may still be looking at it after the test returns.
    auto release = std::make_shared<std::atomic<bool>>(false);
    server.Server().Get("/stall", [release](const httplib::Request&, httplib::Response& res) {
        // After the first 100 bytes, the provider waits up to 1000 steps of 10 ms, about 10 s,
        // unless release is set. That is far past the 1000 ms receive time-out set below.
        res.set_content_provider(1000, "image/jpeg", [release](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write(std::string(100, 's').data(), 100);
                return true;
            }
            for (int i = 0; i < 1000 && !*release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    server.Start();
    HINTERNET c = Connect(server);
    const Response broken = Fetch(c, "/broken");
    ASSERT_TRUE(broken.sent);
    EXPECT_EQ(broken.body.size(), 500u);
    EXPECT_FALSE(broken.readOk);
    EXPECT_EQ(broken.readError, InetError::ConnectionBroken);

    HINTERNET slow = Connect(server);
    ASSERT_TRUE(InternetSetOption(slow, INTERNET_OPTION_RECEIVE_TIMEOUT, 1000u));
    const Response stalled = Fetch(slow, "/stall");
    *release = true;
    ASSERT_TRUE(stalled.sent);
    EXPECT_EQ(stalled.body.size(), 100u);
    EXPECT_FALSE(stalled.readOk);
    EXPECT_EQ(stalled.readError, InetError::Timeout);
}

TEST_F(InetTest, ATransferAveragingUnderAKilobyteASecondOverTheTimeOutFails)
{
    kvtest::TestServer& server = NewServer();
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Each byte comes before the time-out, so only the rate tells.
    server.Server().Get("/drip", [release](const httplib::Request&, httplib::Response& res) {
        // Each call writes one byte after up to 10 sleeps of 10 ms. That is about 10 bytes a
        // second, far below the floor of one kilobyte a second. The provider keeps going until
        // release is set.
        res.set_content_provider(40, "text/html", [release](size_t, size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 10 && !*release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sink.write("d", 1);
            return !*release;
        });
    });
    // 20 KB/s in small steps: slow, but well above the floor.
    server.Server().Get("/steady", [release](const httplib::Request&, httplib::Response& res) {
        // 2000 bytes every 100 ms, in 20 pieces for 40000 bytes. The transfer takes about 2 s,
        // longer than the 1000 ms time-out, yet it passes because of its rate.
        res.set_content_provider(40000, "image/jpeg", [release](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            sink.write(std::string(2000, 's').data(), 2000);
            return !*release;
        });
    });
    server.Start();
    HINTERNET slow = Connect(server);
    ASSERT_TRUE(InternetSetOption(slow, INTERNET_OPTION_RECEIVE_TIMEOUT, 1000u));
    const Response drip = Fetch(slow, "/drip");
    ASSERT_TRUE(drip.sent);
    // The read fails with Timeout before all 40 announced bytes arrive, because the rate stays
    // under the floor.
    EXPECT_LT(drip.body.size(), 40u);
    EXPECT_FALSE(drip.readOk);
    EXPECT_EQ(drip.readError, InetError::Timeout);

    const Response steady = Fetch(slow, "/steady");
    *release = true;
    ASSERT_TRUE(steady.sent);
    EXPECT_TRUE(steady.readOk);
    EXPECT_EQ(steady.body.size(), 40000u);
}

TEST_F(InetTest, ABodyEncodedThoughNobodyAskedIsDecodedOrFailsTheRead)
{
    std::string html = "<html><body>";
    for (int i = 0; i < 2000; ++i)
        html += "<a href=\"p" + std::to_string(i) + ".html\">page</a>\n";
    html += "</body></html>";
    kvtest::TestServer& server = NewServer();
    // The list is shared with the handlers through a shared_ptr, so it lives as long as any
    // handler that records into it.
    auto askedFor = std::make_shared<std::vector<std::string>>();
    const auto serve = [&server, askedFor](const std::string& path, const std::string& encoding,
                                           const std::string& body) {
        server.Server().Get(path, [askedFor, encoding, body](const httplib::Request& req, httplib::Response& res) {
            askedFor->push_back(req.get_header_value("Accept-Encoding"));
            res.set_header("Content-Encoding", encoding);
            res.set_header("Accept-Ranges", "bytes");
            res.set_content(body, "text/html");
        });
    };
    // The second argument is a zlib windowBits value: 31 gives a gzip wrapper, 15 a zlib wrapper,
    // and -15 a raw deflate stream. All three are served as gzip or deflate.
    serve("/gzip", "gzip", kvtest::Compressed(html, 31));
    serve("/deflate", "deflate", kvtest::Compressed(html, 15));
    serve("/raw-deflate", "deflate", kvtest::Compressed(html, -15));
    serve("/br", "br", kvtest::BrotliCompressed(html, html.size()));
    serve("/broken", "gzip", "this is no gzip stream at all");
    // An encoding the reader does not know fails the read even though the bytes are plain text.
    // The body is not passed through undecoded.
    serve("/unknown", "x-squeeze", html);
    server.Start();
    HINTERNET c = Connect(server);
    for (const char* path : {"/gzip", "/deflate", "/raw-deflate", "/br"}) {
        SCOPED_TRACE(path);
        const Response r = Fetch(c, path);
        ASSERT_TRUE(r.sent);
        EXPECT_TRUE(r.readOk);
        EXPECT_TRUE(r.body == html) << r.body.size();
    }
    for (const char* path : {"/broken", "/unknown"}) {
        SCOPED_TRACE(path);
        const Response r = Fetch(c, path);
        EXPECT_TRUE(r.sent);
        EXPECT_FALSE(r.readOk);
        EXPECT_EQ(r.readError, InetError::BadEncoding);
    }
    // The request asked for no encoding.
    EXPECT_EQ(*askedFor, std::vector<std::string>(6, ""));

    // The length and ranges of the encoded bytes are not the reader's.
    HINTERNET request = HttpOpenRequest(c, "GET", "/gzip", "HTTP/1.1", nullptr, 0);
    ASSERT_TRUE(HttpSendRequest(request, "Accept: */*\r\n", 13, nullptr, 0));
    uint64_t length = 0;
    std::string ranges;
    // The server sent both Content-Length and Accept-Ranges, yet with decoding in place both
    // queries return false.
    EXPECT_FALSE(HttpQueryInfoNumber(request, HttpQuery::ContentLength, length));
    EXPECT_FALSE(HttpQueryInfo(request, HttpQuery::AcceptRanges, ranges));
    InternetCloseHandle(request);
}

// 100 MB of zeros sent as 100 KB of gzip or brotli: the reader takes the
// first 2 MB, as the page reader does, and closes the request. Decoding goes
// only as far as the reading, so nothing of the rest is ever held (libcurl's
// own decoding held each network read decoded whole, tens of megabytes of a
// bomb, and failed past 64 MB).
TEST_F(InetTest, ACompressionBombIsDecodedOnlyAsFarAsItIsRead)
{
    // 100u << 20 is 104857600 zeros. Both encoded forms must stay under 200000 bytes.
    const size_t zeros = 100u << 20;
    kvtest::TestServer& server = NewServer();
    const std::string gzip = kvtest::CompressedZeros(zeros);
    const std::string brotli = kvtest::BrotliCompressed(std::string(), zeros);
    ASSERT_LT(gzip.size(), 200'000u);
    ASSERT_LT(brotli.size(), 200'000u);
    for (const auto& [path, coding, body] : {std::tuple{"/gzip", "gzip", gzip}, std::tuple{"/br", "br", brotli}}) {
        // coding and body are captured by value, so each handler keeps its own copy after the
        // loop's temporary tuples are gone.
        server.Server().Get(path, [coding = std::string(coding), body = body](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", coding);
            res.set_content(body, "text/html");
        });
    }
    server.Start();
    HINTERNET c = Connect(server);
    for (const char* path : {"/gzip", "/br"}) {
        SCOPED_TRACE(path);
        // Not kept in handles: each request is closed by hand before the next path is tried.
        HINTERNET request = HttpOpenRequest(c, "GET", path, "HTTP/1.1", nullptr, 0);
        ASSERT_TRUE(HttpSendRequest(request, "Accept: */*\r\n", 13, nullptr, 0));
        std::vector<char> buf(65536);
        size_t total = 0;
        bool zero = true;
        // The transfer runs on this thread: what it holds decoded is metered.
        kvtest::AllocationMeter meter;
        // The loop reads until 2u << 20 bytes, that is 2 MB, have arrived, at most 65536 at a
        // time. With 100 MB behind them, each query must report data and each read must return
        // some.
        while (total < (2u << 20)) {
            uint32_t available = 0, n = 0;
            ASSERT_TRUE(InternetQueryDataAvailable(request, &available)) << InetErrorText(InternetGetLastError());
            ASSERT_GT(available, 0u);
            ASSERT_TRUE(InternetReadFile(request, buf.data(), std::min<uint32_t>(available, 65536), &n));
            ASSERT_GT(n, 0u);
            // Every decoded byte must be zero. zero stays false once any nonzero byte has
            // appeared.
            zero = zero && std::all_of(buf.begin(), buf.begin() + n, [](char ch) { return ch == 0; });
            total += n;
        }
        EXPECT_TRUE(zero);
        // The transfer's buffers and one decoder window (brotli's is 4 MB).
        EXPECT_LT(meter.Peak(), 8u << 20);
        InternetCloseHandle(request);
    }
}

// A server handler that holds its answer until the test lets it go.
class Gate {
public:
    // Marks that the server thread has arrived and wakes WaitEntered. It then blocks until Open,
    // or for at most 20 s, so a test that never opens the gate cannot hang the server forever.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_entered = true;
        m_changed.notify_all();
        // The predicate guards against spurious wake-ups. When the 20 s run out, the handler
        // carries on as if the gate were open.
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
    }
    // Returns once a handler is inside Wait, or after 20 s. The test only acts once the other side
    // is surely blocked.
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_entered; });
    }
    // m_open is set under the lock before notify_all, so a Wait that checks its predicate cannot
    // miss the change.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

TEST_F(InetTest, CancelAndCloseFromAnotherThreadEndABlockedCallAtOnce)
{
    kvtest::TestServer& server = NewServer();
    // The handlers hold the gates: a server thread woken by Open() may still
    // be leaving Wait() when this test returns, until the fixture stops the
    // server.
    auto headerGate = std::make_shared<Gate>();
    auto bodyGate = std::make_shared<Gate>();
    server.Server().Get("/hold", [headerGate](const httplib::Request&, httplib::Response& res) {
        headerGate->Wait();
        res.set_content("late", "text/plain");
    });
    server.Server().Get("/trickle", [bodyGate](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(1000, "image/jpeg", [bodyGate](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write(std::string(10, 't').data(), 10);
                return true;
            }
            bodyGate->Wait();
            return false;
        });
    });
    server.Start();

    // Blocked waiting for the response header: cancelled by handle.
    HINTERNET c = Connect(server);
    HINTERNET request = handles.Keep(HttpOpenRequest(c, "GET", "/hold", nullptr, nullptr, 0));
    // The send runs on another thread and blocks there, waiting for the header that /hold
    // withholds.
    auto sending = std::async(std::launch::async, [&] {
        const bool ok = HttpSendRequest(request, nullptr, 0, nullptr, 0);
        return std::make_pair(ok, InternetGetLastError());
    });
    headerGate->WaitEntered();
    // The cancel is issued only after the handler has entered Wait, so it hits a send that is
    // already blocked.
    InternetCancel(request);
    // get() waits for the send to return before the gate opens, so the failure comes from the
    // cancel and not from the server's late answer.
    const auto [sent, error] = sending.get();
    headerGate->Open();
    EXPECT_FALSE(sent);
    EXPECT_EQ(error, InetError::Cancelled);
    // A cancelled handle stays cancelled.
    EXPECT_FALSE(HttpSendRequest(request, nullptr, 0, nullptr, 0));

    // Blocked in a read: the connection is closed by another thread.
    HINTERNET c2 = InternetConnect(session, "127.0.0.1", static_cast<uint16_t>(server.Port()), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, 0);
    HINTERNET r2 = handles.Keep(HttpOpenRequest(c2, "GET", "/trickle", nullptr, nullptr, 0));
    ASSERT_TRUE(HttpSendRequest(r2, nullptr, 0, nullptr, 0));
    char first[64];
    uint32_t n = 0;
    // The first read returns the 10 bytes written at offset 0. The buffer holds 64 bytes.
    ASSERT_TRUE(InternetReadFile(r2, first, sizeof first, &n));
    EXPECT_EQ(std::string(first, n), std::string(10, 't'));
    // This read blocks on the remaining 990 announced bytes, which the handler holds back behind
    // bodyGate.
    auto reading = std::async(std::launch::async, [&] {
        Response r;
        ReadBody(r2, r);
        return r;
    });
    bodyGate->WaitEntered();
    // Closing the connection returns 1. It ends the blocked read on r2, which reports Cancelled
    // with no further bytes.
    EXPECT_EQ(InternetCloseHandle(c2), 1);
    const Response partial = reading.get();
    bodyGate->Open();
    EXPECT_EQ(partial.body, "");
    EXPECT_FALSE(partial.readOk);
    EXPECT_EQ(partial.readError, InetError::Cancelled);
}

TEST_F(InetTest, HandlesAreNeverReused)
{
    // Once a handle is closed, a second close of it returns 0 and sets InvalidHandle. A new open
    // gets a different value.
    HINTERNET s = InternetOpen("x", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(InternetCloseHandle(s), 1);
    EXPECT_EQ(InternetCloseHandle(s), 0);
    EXPECT_EQ(InternetGetLastError(), InetError::InvalidHandle);
    HINTERNET next = InternetOpen("x", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_NE(next, s);
    EXPECT_EQ(InternetCloseHandle(next), 1);
    // Closing handle 0 fails, a proxy session opened with an empty proxy address is refused, and a
    // connect on the closed session returns 0.
    EXPECT_EQ(InternetCloseHandle(0), 0);
    EXPECT_EQ(InternetOpen("x", INTERNET_OPEN_TYPE_PROXY, "", nullptr, 0), 0u);
    EXPECT_EQ(InternetConnect(s, "127.0.0.1", 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0), 0u);
}

TEST_F(InetTest, CookiesAreSharedBetweenRequestsAndKeptInAPrivateFile)
{
    kvtest::TestServer& server = NewServer();
    server.Server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        // Max-Age gives the cookie an expiry an hour ahead, so it is kept when the session closes.
        res.set_header("Set-Cookie", "sid=abc123; Path=/; Max-Age=3600");
        res.set_content("in", "text/plain");
    });
    server.Server().Get("/who", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.Start();

    EXPECT_EQ(Fetch(Connect(server), "/login").status, 200u);
    // Another connection of the session sends it; a request without cookies does not.
    EXPECT_EQ(Fetch(Connect(server), "/who").body, "sid=abc123");
    // get_header_value gives "" for a missing header, so an empty body means
    // INTERNET_FLAG_NO_COOKIES sent no Cookie header.
    EXPECT_EQ(Fetch(Connect(server), "/who", INTERNET_FLAG_NO_COOKIES).body, "");

    // Closing the session keeps the cookie in the store's file, for the user alone.
    handles.CloseAll();
    const std::string path = CookieStore::Instance().FilePath();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Mode 0600 is read and write for the owner and nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file holds the cookie's name and value separated by a tab.
    EXPECT_NE(kvtest::ReadFileBytes(path).find("sid\tabc123"), std::string::npos);

    // A later session starts with it; closed with the cookies it started
    // with, it leaves the file as it is (not written again: the same inode).
    session = handles.Keep(InternetOpen("KvTest/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    EXPECT_EQ(Fetch(Connect(server), "/who").body, "sid=abc123");
    handles.CloseAll();
    struct stat again {};
    ASSERT_EQ(::stat(path.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, st.st_ino);
    // A fresh session for the rest of the test and for the fixture to close.
    session = handles.Keep(InternetOpen("KvTest/1.0", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));

    // A cookie given to the store (the login browser's) reaches the live session.
    ASSERT_TRUE(CookieStore::Instance().AddLine("127.0.0.1\tFALSE\t/\tFALSE\t0\tlogin\tyes"));
    const std::string both = Fetch(Connect(server), "/who").body;
    EXPECT_NE(both.find("sid=abc123"), std::string::npos) << both;
    EXPECT_NE(both.find("login=yes"), std::string::npos) << both;
    // A line without those fields is refused.
    EXPECT_FALSE(CookieStore::Instance().AddLine("not a cookie line"));

    // The store is the process's: the cookie given to it is taken back (an
    // expired line replaces it), so a repeat in this process starts afresh.
    ASSERT_TRUE(CookieStore::Instance().AddLine("127.0.0.1\tFALSE\t/\tFALSE\t1\tlogin\tyes"));
    EXPECT_EQ(Fetch(Connect(server), "/who").body, "sid=abc123");
}

TEST_F(InetTest, ProxyAsksForItsOwnCredentials)
{
    kvtest::TestProxy proxy("puser", "ppass");
    // The test is skipped when the proxy that TestProxy runs is not available.
    if (!proxy.Available())
        KV_SKIP_WITHOUT_TOOL("tinyproxy is not installed");
    const kvtest::TestCertificates certs = kvtest::MakeTestCertificates({"127.0.0.1"});
    kvtest::TempDir dir;
    const std::string caFile = dir.file("ca.pem");
    kvtest::WriteFileBytes(caFile, certs.caPem);
    kvtest::TestServer& plain = NewServer();
    kvtest::TestServer& secure = NewServer(certs);
    std::atomic<int> seen{0};
    // Both servers count into seen, so the final total shows how many requests got past the proxy.
    for (auto* server : {&plain, &secure}) {
        server->Server().Get("/via", [&](const httplib::Request&, httplib::Response& res) {
            ++seen;
            res.set_content("proxied", "text/plain");
        });
        server->Start();
    }
    HINTERNET s = handles.Keep(InternetOpen("KvTest", INTERNET_OPEN_TYPE_PROXY, proxy.Address().c_str(), nullptr, 0));
    ASSERT_NE(s, 0u);
    // The CA file is set on the proxy session, so the TLS request made through the proxy trusts
    // the test certificate.
    InternetSetOption(s, INTERNET_OPTION_CA_FILE, caFile);
    for (auto* server : {&plain, &secure}) {
        const uint32_t flags = server == &secure ? INTERNET_FLAG_SECURE : 0;
        HINTERNET c = handles.Keep(InternetConnect(s, "127.0.0.1", static_cast<uint16_t>(server->Port()), nullptr,
                                                   nullptr, INTERNET_SERVICE_HTTP, 0));
        // Without proxy credentials, 407 comes back as a response with sent true, for the TLS
        // server as much as for the plain one.
        const Response refused = Fetch(c, "/via", flags);
        ASSERT_TRUE(refused.sent) << InetErrorText(refused.sendError);
        EXPECT_EQ(refused.status, 407u) << flags;
        // The proxy credentials are set on the connection and answer the proxy's challenge on the
        // next fetch.
        InternetSetOption(c, INTERNET_OPTION_PROXY_USERNAME, std::string("puser"));
        InternetSetOption(c, INTERNET_OPTION_PROXY_PASSWORD, std::string("ppass"));
        const Response ok = Fetch(c, "/via", flags);
        ASSERT_TRUE(ok.sent) << InetErrorText(ok.sendError);
        EXPECT_EQ(ok.status, 200u) << flags;
        EXPECT_EQ(ok.body, "proxied");
    }
    // Only the fetches with credentials reach a server, one for each, so the total is 2.
    EXPECT_EQ(seen.load(), 2);
}
