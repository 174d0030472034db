/*
 * Provides network test support: a run-time certificate authority, an in-process HTTP or HTTPS
 * server, and encoded bodies. MakeTestCertificates makes a self-signed authority, then a server
 * certificate with the given names signed by it, and returns both certificates and the server key
 * as PEM text. TestServer wraps a cpp-httplib Server or SSLServer. Handlers go on Server() before
 * Start, which binds a loopback port and serves on its own thread, and Stop must see the loop
 * running before it can end it. The compression helpers build gzip, zlib or Brotli bodies,
 * including large runs of zeros streamed in fixed-size chunks.
 */
#include "tests/support/TestServer.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <brotli/encode.h>
#include <zlib.h>

#include <cctype>
#include <stdexcept>

namespace kvtest {

namespace {

// Deleters that let unique_ptr free OpenSSL keys and certificates on every exit path, including
// exceptions.
struct KeyDeleter { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertDeleter { void operator()(X509* c) const { X509_free(c); } };
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        throw std::runtime_error("EC key generation failed");
    return key;
}

// The nodb context has no config database, so values such as hash and keyid are resolved from the
// issuer and subject certificates set in it.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        throw std::runtime_error("bad certificate extension");
    // X509_add_ext stores its own copy, so the extension is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

Cert NewCert(EVP_PKEY* key, const std::string& commonName, long serial, bool expired)
{
    Cert cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    if (expired) {
        // An expired certificate ran from three days ago to one day ago.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3 * 86400L);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), -86400L);
    } else {
        // Starting an hour back keeps the certificate valid for a verifier whose clock runs
        // slightly behind.
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600L);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 86400L);
    }
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    // A length of -1 takes the string up to its NUL.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

std::string CertPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    // The pointer refers into the BIO's memory, so the text is copied before BIO_free.
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string KeyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher, so the key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(n));
    BIO_free(bio);
    return pem;
}

// Returns a caller-owned certificate, or null when the text does not parse.
X509* ReadCert(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

EVP_PKEY* ReadKey(const std::string& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

} // namespace

TestCertificates MakeTestCertificates(const std::vector<std::string>& names, bool expired)
{
    // Serials go on rising across calls in one process: the first call gives the authority 1001
    // and the server certificate 1002.
    static long serial = 1000;
    Key caKey = NewKey();
    Cert ca = NewCert(caKey.get(), "Kestrovane Test Authority", ++serial, false);
    // Self-signed: the issuer is the authority's own subject.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The subject key identifier must exist before the server certificate's keyid lookup reads it.
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // Signing comes after all extensions, because the signature covers them.
    X509_sign(ca.get(), caKey.get(), EVP_sha256());

    Key key = NewKey();
    Cert cert = NewCert(key.get(), names.empty() ? "localhost" : names.front(), ++serial, expired);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    std::string san;
    for (const auto& n : names) {
        if (!san.empty())
            san += ",";
        const bool ip = !n.empty() && (std::isdigit(static_cast<unsigned char>(n[0])) || n.find(':') != std::string::npos);
        san += (ip ? "IP:" : "DNS:") + n;
    }
    AddExtension(cert.get(), ca.get(), NID_basic_constraints, "CA:FALSE");
    AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid");
    if (!san.empty())
        AddExtension(cert.get(), ca.get(), NID_subject_alt_name, san);
    // Signed with the authority's key, so it verifies against caPem.
    X509_sign(cert.get(), caKey.get(), EVP_sha256());

    // The authority's key is dropped here, so nothing more can be signed by this authority.
    return TestCertificates{CertPem(ca.get()), CertPem(cert.get()), KeyPem(key.get())};
}

TestServer::TestServer() : m_server(std::make_unique<httplib::Server>())
{
    // Requests are handled by a pool of 32 worker threads, so many requests can be served at once.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
}

TestServer::TestServer(const TestCertificates& certs) : m_secure(true)
{
    // The PEM text is parsed back into OpenSSL objects for the SSLServer constructor.
    X509* cert = ReadCert(certs.certPem);
    EVP_PKEY* key = ReadKey(certs.keyPem);
    m_server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    m_server->new_task_queue = [] { return new httplib::ThreadPool(32); };
}

TestServer::~TestServer()
{
    Stop();
}

void TestServer::Start()
{
    // A non-positive result means no port could be bound.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("test server cannot bind");
    // The socket listens from here on: connections wait in its backlog until
    // the serving thread accepts them.
    m_thread = std::thread([this] {
        // Blocks until stop; m_served is set afterwards, so Stop can tell a loop that has already
        // ended from one not yet begun.
        m_server->listen_after_bind();
        m_served.store(true);
    });
}

void TestServer::Stop()
{
    if (m_thread.joinable()) {
        // A stop before the serving loop runs would be lost (and the join
        // below would never return): wait for the loop, however long a
        // loaded machine takes to start it, unless it has already ended.
        while (!m_server->is_running() && !m_served.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The stop comes only after the loop is seen running or finished, so the join can return.
        m_server->stop();
        m_thread.join();
    }
}

std::string TestServer::BaseUrl() const
{
    // Before Start the port part is 0.
    return std::string(m_secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

// One deflate call with Z_FINISH suffices because the output buffer is deflateBound in size; a
// windowBits of 31 is 15 plus 16 for the gzip wrapper. An initialisation failure or an unfinished
// stream gives an empty string.
std::string Compressed(const std::string& text, int windowBits)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(done ? z.total_out : 0);
    deflateEnd(&z);
    return out;
}

std::string CompressedZeros(size_t size, int windowBits)
{
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // One megabyte of zeros is fed again and again: 2.5 MiB goes in as 1 MiB, 1 MiB and 0.5 MiB.
    std::string zeros(1u << 20, '\0'), out;
    std::vector<char> piece(1u << 16);
    for (size_t left = size;;) {
        const size_t n = std::min(left, zeros.size());
        left -= n;
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(piece.data());
            z.avail_out = static_cast<uInt>(piece.size());
            // Only the last chunk finishes the stream; a size of 0 makes one empty finishing call.
            rc = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(piece.data(), piece.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (rc == Z_STREAM_END || left == 0)
            break;
    }
    deflateEnd(&z);
    return out;
}

std::string BrotliCompressed(const std::string& text, size_t size)
{
    BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, 5);
    std::string input = text, out;
    const std::string zeros(1u << 20, '\0');
    std::vector<uint8_t> piece(1u << 16);
    // When size does not exceed the text, left is 0, the first round is the last and only the text
    // is encoded.
    size_t left = size > text.size() ? size - text.size() : 0;
    for (bool last = false; !last;) {
        if (input.empty()) {
            // Once the text is consumed, each round takes up to a megabyte of zeros from what is
            // left.
            input.assign(zeros.data(), std::min(left, zeros.size()));
            left -= input.size();
        }
        last = left == 0;
        size_t availIn = input.size();
        const uint8_t* nextIn = reinterpret_cast<const uint8_t*>(input.data());
        for (;;) {
            size_t availOut = piece.size();
            uint8_t* nextOut = piece.data();
            if (!BrotliEncoderCompressStream(state, last ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS,
                                             &availIn, &nextIn, &availOut, &nextOut, nullptr))
                break;
            out.append(reinterpret_cast<const char*>(piece.data()), piece.size() - availOut);
            // The last round runs until the encoder reports the stream finished; earlier rounds
            // stop when the input is used up and no output is pending.
            if (last ? BrotliEncoderIsFinished(state) : availIn == 0 && !BrotliEncoderHasMoreOutput(state))
                break;
        }
        // Clearing the input makes the next round refill it with zeros.
        input.clear();
    }
    BrotliEncoderDestroyInstance(state);
    return out;
}

} // namespace kvtest
