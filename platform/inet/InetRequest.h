#pragma once
// A request: one libcurl transfer on its connection's multi handle, driven by
// the thread that calls Send, QueryDataAvailable and Read. The body is taken
// as it arrives into a bounded buffer; when the reader falls behind, the
// transfer is paused until the buffer has room again.
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/inet/ContentDecoder.h"
#include "platform/inet/Inet.h"
#include "platform/inet/InetConnection.h"
#include "platform/inet/InetObject.h"
#include "platform/inet/InetSettings.h"

namespace kv::inet {

class InetRequest : public InetObject {
public:
    // Body bytes held before the transfer is paused.
    static constexpr size_t kBufferCap = 512u * 1024u;
    // Bytes of a response's header block (status line and fields).
    static constexpr size_t kMaxHeaderBytes = 64u * 1024u;
    // Decoded bytes of an encoded body held at a time.
    static constexpr size_t kDecodedPiece = 64u * 1024u;
    // Largest body a transfer takes: callers count bytes in 32 bits.
    static constexpr curl_off_t kMaxBody = 0x7fffffff;
    // Bytes a second a transfer must average over the inactivity limit: a
    // server that drips a byte now and then would otherwise hold it forever.
    static constexpr curl_off_t kMinRate = 1024;

    InetRequest(std::shared_ptr<InetConnection> connection, std::string verb, std::string object,
                std::string referrer, uint32_t flags);
    ~InetRequest() override;

    // Checks what will go on the wire; false (InvalidArgument) for a host,
    // object, verb or referrer that would change the request's meaning.
    bool Init();

    bool Send(const char* headers, size_t headersLength, const void* body, size_t bodyLength);
    bool Query(HttpQuery what, std::string& text) const;
    bool QueryDataAvailable(uint32_t* bytes);
    bool Read(void* buffer, uint32_t size, uint32_t* read);

    void Cancel() override;
    bool Cancelled() const { return IsCancelled() || connection_->IsCancelled(); }
    InetSettings& Settings() { return settings_; }

    // The URL the request is sent to (for tests and messages).
    std::string Url() const;

private:
    static size_t OnWrite(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int OnConnected(void* user, char*, char*, int, int);

    class Options;
    // The transfer's options by concern; each set-up states every option the
    // client relies on. SetHeaderList takes a range out of the extra headers.
    bool SetOptions(const char* headers, size_t headersLength, const void* body, size_t bodyLength);
    bool SetHeaderList(const char* headers, size_t headersLength, std::string& range);
    void SetTransferPolicy(Options& options, CURLSH* share);
    void SetProxyAndLogin(Options& options);
    void SetVerbAndCallbacks(Options& options, const std::string& range, const void* body, size_t bodyLength);
    // True when the transfer has stood still, or moved under kMinRate, for
    // longer than the inactivity limit.
    bool TooSlow(curl_off_t down, curl_off_t up);
    // The body was decoded (Content-Encoding): the header's length and
    // ranges speak of other bytes than the reader gets.
    bool Decoded() const;
    void Detach();
    void ResetResponse();
    // Runs the transfer until enough() holds, the transfer ends, or a cancel.
    // False only on a cancel or a libcurl failure of the multi handle.
    template <class Enough>
    bool Drive(Enough enough);
    // Raw body bytes held (encoded when the body is).
    size_t Held() const { return body_.size() - readPos_; }
    // Bytes ready for the reader: decoded ones when the body is encoded.
    size_t Ready() const;
    // Runs the transfer (and the decoder) until bytes are ready for the
    // reader or the body has ended; false as Drive.
    bool Fill();
    // The reader's answer once nothing more is ready: true at the body's
    // end, false with the error of a failed transfer or broken coding.
    bool EndOfBody();
    // The decoder of the response's Content-Encoding; false for a coding
    // this layer cannot undo.
    bool StartDecoding();
    void ResetDecoding();
    // The error of an ended transfer, as this layer names it.
    InetError ErrorOfResult() const;
    bool SetLastErrorFromTransfer();

    const std::shared_ptr<InetConnection> connection_;
    const std::string verb_;
    const std::string object_;
    const std::string referrer_;
    const uint32_t flags_;
    InetSettings settings_;

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    bool added_ = false;     // the easy handle is in the multi handle

    // Response state, reset by each send.
    bool sent_ = false;
    bool done_ = false;
    bool cleanEnd_ = false;  // the body ended as it should (or was never to come)
    CURLcode result_ = CURLE_OK;
    bool bodyStarted_ = false;
    bool paused_ = false;
    // Inactivity watch: when the byte counts last moved, and whether the
    // transfer was ended for standing still too long. Rate watch: the start
    // of the current window of the inactivity limit's length, and the bytes
    // moved before it.
    std::chrono::steady_clock::time_point lastProgress_;
    curl_off_t lastDown_ = 0;
    curl_off_t lastUp_ = 0;
    std::chrono::steady_clock::time_point windowStart_;
    curl_off_t windowBytes_ = 0;
    bool timedOut_ = false;
    // A connection to the server (or the proxy) was made or reused for this
    // send: a time-out before it is a time-out of the connect.
    bool connected_ = false;
    // Body bytes taken so far, and whether the body passed kMaxBody.
    curl_off_t bodyTotal_ = 0;
    bool tooLarge_ = false;
    std::string body_;
    size_t readPos_ = 0;
    // Decoding of an encoded body: started at its first bytes, the decoded
    // piece the reader takes from, and how the encoded stream ended.
    std::unique_ptr<ContentDecoder> decoder_;
    bool decodingStarted_ = false;
    bool unknownCoding_ = false;
    bool decodeBroken_ = false;
    bool decodeEnded_ = false;
    std::string decoded_;
    size_t decodedPos_ = 0;
    long status_ = 0;
    bool headerBlockComplete_ = false;
    size_t headerBytes_ = 0;   // of the response being received
    bool headerTooLarge_ = false;
    std::vector<std::pair<std::string, std::string>> headers_;  // of the last response
};

} // namespace kv::inet
