#include "platform/inet/InetRequest.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/inet/ContentDecoder.h"
#include "platform/inet/InetLastError.h"
#include "platform/text/Text.h"

namespace kv::inet {

namespace {

constexpr long kMaxRedirects = 10;
constexpr long kReadBufferSize = 128 * 1024;

bool HasControlBytes(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// A host that cannot change what the URL means: no separators, no user part,
// no blanks; a ":" only inside an IPv6 literal in brackets.
bool IsSendableHost(std::string_view host)
{
    if (host.empty() || HasControlBytes(host) || host.find_first_of(" /?#@\\") != std::string_view::npos)
        return false;
    if (host.front() == '[')
        return host.size() > 2 && host.back() == ']' &&
               host.find_first_of("[]", 1) == host.size() - 1;
    return host.find_first_of(":[]") == std::string_view::npos;
}

// The path and query of a request line: begins with "/", no blank, no control
// byte, no fragment.
bool IsSendableObject(std::string_view object)
{
    return !object.empty() && object.front() == '/' && !HasControlBytes(object) &&
           object.find_first_of(" #") == std::string_view::npos;
}

bool IsToken(std::string_view verb)
{
    return !verb.empty() && std::all_of(verb.begin(), verb.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// "Range: bytes=N-" (any case, blanks allowed) gives "N-".
bool RangeOf(std::string_view line, std::string& range)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsNoCase(Trim(line.substr(0, colon)), "Range"))
        return false;
    std::string_view value = Trim(line.substr(colon + 1));
    if (!StartsWithNoCase(value, "bytes="))
        return false;
    value.remove_prefix(6);
    range.assign(Trim(value));
    return true;
}

} // namespace

InetRequest::InetRequest(std::shared_ptr<InetConnection> connection, std::string verb, std::string object,
                         std::string referrer, uint32_t flags)
    : InetObject(ObjectKind::Request), connection_(std::move(connection)), verb_(std::move(verb)),
      object_(std::move(object)), referrer_(HasControlBytes(referrer) ? std::string() : std::move(referrer)),
      flags_(flags), settings_(connection_->Settings())
{
}

InetRequest::~InetRequest()
{
    Detach();
    if (easy_)
        curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

bool InetRequest::Init()
{
    if (!IsSendableHost(connection_->Host()) || !IsSendableObject(object_) || !IsToken(verb_))
        return SetLastError(InetError::InvalidArgument);
    easy_ = curl_easy_init();
    if (!easy_)
        return SetLastError(InetError::Protocol);
    return true;
}

std::string InetRequest::Url() const
{
    std::string url = (flags_ & INTERNET_FLAG_SECURE) ? "https://" : "http://";
    url.append(connection_->Host()).append(":").append(std::to_string(connection_->Port())).append(object_);
    return url;
}

void InetRequest::Cancel()
{
    InetObject::Cancel();
    connection_->Wake();
}

void InetRequest::Detach()
{
    if (added_) {
        curl_multi_remove_handle(connection_->Multi(), easy_);
        added_ = false;
    }
}

void InetRequest::ResetResponse()
{
    sent_ = false;
    done_ = false;
    cleanEnd_ = false;
    result_ = CURLE_OK;
    bodyStarted_ = false;
    paused_ = false;
    lastProgress_ = std::chrono::steady_clock::now();
    lastDown_ = 0;
    lastUp_ = 0;
    windowStart_ = lastProgress_;
    windowBytes_ = 0;
    timedOut_ = false;
    connected_ = false;
    bodyTotal_ = 0;
    tooLarge_ = false;
    body_.clear();
    readPos_ = 0;
    ResetDecoding();
    status_ = 0;
    headerBlockComplete_ = false;
    headerBytes_ = 0;
    headerTooLarge_ = false;
    headers_.clear();
}

// Collects the results of a run of curl_easy_setopt calls: one failure fails
// the set-up, so that no option is left at a default by accident.
class InetRequest::Options {
public:
    explicit Options(CURL* easy) : easy_(easy) {}
    template <class Value>
    void Set(CURLoption option, Value value)
    {
        ok_ = ok_ && curl_easy_setopt(easy_, option, value) == CURLE_OK;
    }
    bool Ok() const { return ok_; }

private:
    CURL* easy_;
    bool ok_ = true;
};

bool InetRequest::SetOptions(const char* headers, size_t headersLength, const void* body, size_t bodyLength)
{
    curl_easy_reset(easy_);
    std::string range;
    if (!SetHeaderList(headers, headersLength, range))
        return false;
    CURLSH* share = const_cast<InetSession&>(*connection_->Session()).Share(!(flags_ & INTERNET_FLAG_NO_COOKIES));
    if (!share)
        return SetLastError(InetError::Protocol);
    Options options(easy_);
    SetTransferPolicy(options, share);
    SetProxyAndLogin(options);
    SetVerbAndCallbacks(options, range, body, bodyLength);
    if (!options.Ok())
        return SetLastError(InetError::InvalidArgument);
    return true;
}

bool InetRequest::SetHeaderList(const char* headers, size_t headersLength, std::string& range)
{
    curl_slist_free_all(headerList_);
    headerList_ = nullptr;
    const auto append = [this](const char* line) {
        curl_slist* list = curl_slist_append(headerList_, line);
        if (!list)
            return false;
        headerList_ = list;
        return true;
    };
    // Extra header lines; a range goes through libcurl's own range option.
    std::string_view rest = headers ? std::string_view(headers, headersLength) : std::string_view();
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty())
            continue;
        if (HasControlBytes(line) || line.find(':') == std::string_view::npos)
            return SetLastError(InetError::InvalidArgument);
        if (RangeOf(line, range))
            continue;
        if (!append(std::string(line).c_str()))
            return SetLastError(InetError::Protocol);
    }
    // No "Expect: 100-continue" round for large posts, and no
    // "Accept-Encoding": the body is asked for as the server keeps it (a
    // server that encodes it all the same is decoded, see SetTransferPolicy).
    if (!append("Expect:") || !append("Accept-Encoding:"))
        return SetLastError(InetError::Protocol);
    return true;
}

void InetRequest::SetTransferPolicy(Options& o, CURLSH* share)
{
    const std::string url = Url();
    o.Set(CURLOPT_URL, url.c_str());
    o.Set(CURLOPT_PROTOCOLS_STR, "http,https");
    o.Set(CURLOPT_PATH_AS_IS, 1L);
    o.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    o.Set(CURLOPT_NOSIGNAL, 1L);
    o.Set(CURLOPT_PRIVATE, this);
    // Redirects: followed, a few, to http and https only, with no credentials
    // for another host.
    o.Set(CURLOPT_FOLLOWLOCATION, 1L);
    o.Set(CURLOPT_MAXREDIRS, kMaxRedirects);
    o.Set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    o.Set(CURLOPT_UNRESTRICTED_AUTH, 0L);
    o.Set(CURLOPT_POSTREDIR, 0L);
    o.Set(CURLOPT_AUTOREFERER, 0L);
    // A body the server encoded although nobody asked (gzip, deflate, br) is
    // decoded here as it is read (ContentDecoder), not by libcurl: libcurl
    // would decode a whole network read at once, a thousandfold of it for a
    // compression bomb, into its pause buffer. The request itself asks for no
    // encoding (SetHeaderList).
    o.Set(CURLOPT_ACCEPT_ENCODING, static_cast<const char*>(nullptr));
    o.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    o.Set(CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    o.Set(CURLOPT_MAXFILESIZE_LARGE, kMaxBody);
    o.Set(CURLOPT_BUFFERSIZE, kReadBufferSize);
    o.Set(CURLOPT_FAILONERROR, 0L);
    // Time-outs: connecting, and too little progress for too long (watched
    // by OnProgress); never a cap on the whole transfer, so that a large
    // picture on a slow line still arrives.
    o.Set(CURLOPT_TIMEOUT_MS, 0L);
    o.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeout));
    o.Set(CURLOPT_LOW_SPEED_LIMIT, 0L);
    o.Set(CURLOPT_LOW_SPEED_TIME, 0L);
    o.Set(CURLOPT_TCP_NODELAY, 1L);
    // Certificates and host names are always checked.
    o.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    o.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    o.Set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
    o.Set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty())
        o.Set(CURLOPT_CAINFO, settings_.caFile.c_str());
    o.Set(CURLOPT_SSL_SESSIONID_CACHE, 1L);
    // Session data shared by every transfer of the session.
    o.Set(CURLOPT_SHARE, share);
    if (!(flags_ & INTERNET_FLAG_NO_COOKIES))
        o.Set(CURLOPT_COOKIEFILE, "");
    o.Set(CURLOPT_DNS_CACHE_TIMEOUT, 60L);
}

void InetRequest::SetProxyAndLogin(Options& o)
{
    const InetSession& session = *connection_->Session();
    // Proxy: the session's, for every host; or none, whatever the environment says.
    if (session.AccessType() == INTERNET_OPEN_TYPE_PROXY) {
        std::string proxy = session.Proxy();
        if (proxy.find("://") == std::string::npos)
            proxy.insert(0, "http://");
        o.Set(CURLOPT_PROXY, proxy.c_str());
        o.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        o.Set(CURLOPT_NOPROXY, "");
        o.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        o.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        if (!settings_.proxyUserName.empty()) {
            o.Set(CURLOPT_PROXYUSERNAME, settings_.proxyUserName.c_str());
            o.Set(CURLOPT_PROXYPASSWORD, settings_.proxyPassword.c_str());
        }
    } else {
        o.Set(CURLOPT_PROXY, "");
    }
    // Site credentials answer a 401 (libcurl sends none before the challenge).
    o.Set(CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    if (!settings_.userName.empty()) {
        o.Set(CURLOPT_USERNAME, settings_.userName.c_str());
        o.Set(CURLOPT_PASSWORD, settings_.password.c_str());
    }
}

void InetRequest::SetVerbAndCallbacks(Options& o, const std::string& range, const void* body, size_t bodyLength)
{
    std::string agent = connection_->Session()->Agent();
    if (HasControlBytes(agent))
        agent.clear();
    o.Set(CURLOPT_USERAGENT, agent.c_str());
    if (!referrer_.empty())
        o.Set(CURLOPT_REFERER, referrer_.c_str());
    o.Set(CURLOPT_HTTPHEADER, headerList_);
    if (!range.empty())
        o.Set(CURLOPT_RANGE, range.c_str());
    if (verb_ == "GET") {
        o.Set(CURLOPT_HTTPGET, 1L);
    } else if (verb_ == "POST") {
        o.Set(CURLOPT_POST, 1L);
        o.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? bodyLength : 0));
        o.Set(CURLOPT_COPYPOSTFIELDS, body ? static_cast<const char*>(body) : "");
    } else {
        o.Set(CURLOPT_CUSTOMREQUEST, verb_.c_str());
    }
    o.Set(CURLOPT_WRITEFUNCTION, &InetRequest::OnWrite);
    o.Set(CURLOPT_WRITEDATA, this);
    o.Set(CURLOPT_HEADERFUNCTION, &InetRequest::OnHeader);
    o.Set(CURLOPT_HEADERDATA, this);
    o.Set(CURLOPT_NOPROGRESS, 0L);
    o.Set(CURLOPT_XFERINFOFUNCTION, &InetRequest::OnProgress);
    o.Set(CURLOPT_XFERINFODATA, this);
    o.Set(CURLOPT_PREREQFUNCTION, &InetRequest::OnConnected);
    o.Set(CURLOPT_PREREQDATA, this);
}

bool InetRequest::Send(const char* headers, size_t headersLength, const void* body, size_t bodyLength)
{
    if (Cancelled())
        return SetLastError(InetError::Cancelled);
    Detach();
    ResetResponse();
    if (!SetOptions(headers, headersLength, body, bodyLength))
        return false;
    if (curl_multi_add_handle(connection_->Multi(), easy_) != CURLM_OK)
        return SetLastError(InetError::Protocol);
    added_ = true;
    sent_ = true;
    if (!Drive([this] { return bodyStarted_; }))
        return false;
    if (!done_ || result_ == CURLE_OK) {
        cleanEnd_ = done_;
        return true;
    }
    if ((result_ == CURLE_ABORTED_BY_CALLBACK && !timedOut_) || result_ == CURLE_TOO_MANY_REDIRECTS)
        return SetLastErrorFromTransfer();
    if (!headerBlockComplete_) {
        // A proxy that refused the tunnel: its answer is the response.
        long connectCode = 0;
        curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode < 300)
            return SetLastErrorFromTransfer();
        status_ = connectCode;
        headers_.clear();
        headerBlockComplete_ = true;
        cleanEnd_ = true;
        return true;
    }
    // A response arrived; the transfer failed after it. A redirect that may
    // not be followed (another scheme) ends as that redirect, like a browser
    // that leaves the choice to its user; anything else fails the reads.
    cleanEnd_ = result_ == CURLE_UNSUPPORTED_PROTOCOL && status_ >= 300 && status_ < 400;
    return true;
}

template <class Enough>
bool InetRequest::Drive(Enough enough)
{
    CURLM* multi = connection_->Multi();
    for (;;) {
        if (Cancelled())
            return SetLastError(InetError::Cancelled);
        if (enough() || done_)
            return true;
        if (paused_ && Held() < kBufferCap) {
            paused_ = false;
            curl_easy_pause(easy_, CURLPAUSE_CONT);
            continue;
        }
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK)
            return SetLastError(InetError::Protocol);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            void* owner = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
            if (auto* request = static_cast<InetRequest*>(owner)) {
                request->done_ = true;
                request->result_ = msg->data.result;
            }
        }
        if (enough() || done_ || paused_)
            continue;
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
}

size_t InetRequest::OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* self = static_cast<InetRequest*>(user);
    const size_t n = size * count;
    if (self->Cancelled())
        return 0;
    if (!self->decodingStarted_ && !self->StartDecoding())
        return 0;
    // After the end of an encoded stream nothing is read any more.
    if (self->decodeEnded_ || self->decodeBroken_) {
        self->bodyStarted_ = true;
        return n;
    }
    if (self->Held() >= kBufferCap) {
        self->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // libcurl checks the size limit only against a Content-Length: a body
    // without one (chunked, or ended by the connection) is bounded here.
    if (static_cast<curl_off_t>(n) > kMaxBody - self->bodyTotal_) {
        self->tooLarge_ = true;
        return 0;
    }
    self->bodyTotal_ += static_cast<curl_off_t>(n);
    if (self->readPos_ > 0 && self->readPos_ >= self->body_.size() / 2) {
        self->body_.erase(0, self->readPos_);
        self->readPos_ = 0;
    }
    self->body_.append(data, n);
    self->bodyStarted_ = true;
    return n;
}

size_t InetRequest::OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* self = static_cast<InetRequest*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    // A response whose header passes the limit is refused before libcurl
    // gathers more of it.
    self->headerBytes_ += n;
    if (self->headerBytes_ > kMaxHeaderBytes) {
        self->headerTooLarge_ = true;
        return 0;
    }
    if (line.substr(0, 5) == "HTTP/") {
        self->headerBytes_ = n;
        // A new response (after a redirect, an authentication round or an
        // interim answer): its values replace the previous response's.
        self->headers_.clear();
        self->headerBlockComplete_ = false;
        self->status_ = 0;
        self->ResetDecoding();
        const size_t blank = line.find(' ');
        if (blank != std::string_view::npos) {
            long status = 0;
            size_t i = blank + 1;
            for (int digits = 0; i < line.size() && digits < 3 && line[i] >= '0' && line[i] <= '9'; ++i, ++digits)
                status = status * 10 + (line[i] - '0');
            self->status_ = status;
        }
    } else if (line.empty()) {
        self->headerBlockComplete_ = true;
    } else if (line.front() != ' ' && line.front() != '\t') {
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            self->headers_.emplace_back(std::string(Trim(line.substr(0, colon))),
                                         std::string(Trim(line.substr(colon + 1))));
    }
    return n;
}

int InetRequest::OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up)
{
    auto* self = static_cast<InetRequest*>(user);
    if (self->Cancelled())
        return 1;
    if (self->TooSlow(down, up)) {
        self->timedOut_ = true;
        return 1;
    }
    return 0;
}

int InetRequest::OnConnected(void* user, char*, char*, int, int)
{
    static_cast<InetRequest*>(user)->connected_ = true;
    return CURL_PREREQFUNC_OK;
}

bool InetRequest::TooSlow(curl_off_t down, curl_off_t up)
{
    const auto now = std::chrono::steady_clock::now();
    // A paused transfer stands still because its reader is busy, not the
    // server: both watches start again.
    if (paused_) {
        lastDown_ = down;
        lastUp_ = up;
        lastProgress_ = windowStart_ = now;
        windowBytes_ = down + up;
        return false;
    }
    const uint32_t limit = settings_.InactivityLimit();
    if (down != lastDown_ || up != lastUp_) {
        lastDown_ = down;
        lastUp_ = up;
        lastProgress_ = now;
    } else if (limit && now - lastProgress_ > std::chrono::milliseconds(limit)) {
        return true;
    }
    if (!limit)
        return false;
    // Averaged over whole windows of the limit's length.
    const auto window = now - windowStart_;
    if (window < std::chrono::milliseconds(limit))
        return false;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(window).count();
    const curl_off_t moved = down + up - windowBytes_;
    if (moved * 1000 < kMinRate * ms)
        return true;
    windowStart_ = now;
    windowBytes_ = down + up;
    return false;
}

bool InetRequest::Decoded() const
{
    for (const auto& [key, value] : headers_)
        if (EqualsNoCase(key, "Content-Encoding") && !value.empty() && !EqualsNoCase(value, "identity"))
            return true;
    return false;
}

bool InetRequest::Query(HttpQuery what, std::string& text) const
{
    if (!sent_ || status_ <= 0)
        return SetLastError(InetError::InvalidHandle);
    const char* name = nullptr;
    switch (what) {
    case HttpQuery::StatusCode: text = std::to_string(status_); return true;
    case HttpQuery::Location: name = "Location"; break;
    // Of a decoded body the length and the ranges count the encoded bytes:
    // they are not the reader's, who reads such a body to its end.
    case HttpQuery::ContentLength: name = Decoded() ? nullptr : "Content-Length"; break;
    case HttpQuery::AcceptRanges: name = Decoded() ? nullptr : "Accept-Ranges"; break;
    case HttpQuery::ContentType: name = "Content-Type"; break;
    case HttpQuery::LastModified: name = "Last-Modified"; break;
    case HttpQuery::ContentRange: name = "Content-Range"; break;
    case HttpQuery::ETag: name = "ETag"; break;
    }
    for (const auto& [key, value] : headers_) {
        if (name && EqualsNoCase(key, name)) {
            text = value;
            return true;
        }
    }
    return SetLastError(InetError::None);
}

bool InetRequest::QueryDataAvailable(uint32_t* bytes)
{
    *bytes = 0;
    if (!sent_)
        return SetLastError(InetError::InvalidHandle);
    if (!Fill())
        return false;
    if (Ready() > 0) {
        *bytes = static_cast<uint32_t>(std::min<size_t>(Ready(), UINT32_MAX));
        return true;
    }
    return EndOfBody();
}

bool InetRequest::Read(void* buffer, uint32_t size, uint32_t* read)
{
    *read = 0;
    if (!sent_)
        return SetLastError(InetError::InvalidHandle);
    if (size == 0)
        return true;
    if (!Fill())
        return false;
    if (Ready() == 0)
        return EndOfBody();
    if (decoder_) {
        const size_t n = std::min<size_t>(size, Ready());
        std::memcpy(buffer, decoded_.data() + decodedPos_, n);
        decodedPos_ += n;
        *read = static_cast<uint32_t>(n);
        return true;
    }
    const size_t n = std::min<size_t>(size, Held());
    std::memcpy(buffer, body_.data() + readPos_, n);
    readPos_ += n;
    if (readPos_ == body_.size()) {
        body_.clear();
        readPos_ = 0;
    }
    *read = static_cast<uint32_t>(n);
    return true;
}

void InetRequest::ResetDecoding()
{
    decoder_.reset();
    decodingStarted_ = false;
    unknownCoding_ = false;
    decodeBroken_ = false;
    decodeEnded_ = false;
    decoded_.clear();
    decodedPos_ = 0;
}

bool InetRequest::StartDecoding()
{
    decodingStarted_ = true;
    for (const auto& [key, value] : headers_) {
        if (!EqualsNoCase(key, "Content-Encoding"))
            continue;
        bool known = true;
        decoder_ = ContentDecoder::For(value, known);
        if (!known) {
            unknownCoding_ = true;
            return false;
        }
    }
    return true;
}

size_t InetRequest::Ready() const
{
    return decoder_ ? decoded_.size() - decodedPos_ : Held();
}

bool InetRequest::Fill()
{
    for (;;) {
        if (decoder_ && (decodeEnded_ || decodeBroken_) && Ready() == 0)
            return true;
        if (!Drive([this] { return Ready() > 0 || (decoder_ && Held() > 0); }))
            return false;
        if (!decoder_ || Ready() > 0 || Held() == 0)
            return true;
        // The next piece of the decoded body, from the raw bytes held: at
        // most one piece is held decoded at a time.
        decoded_.resize(kDecodedPiece);
        decodedPos_ = 0;
        std::string_view in(body_.data() + readPos_, Held());
        size_t room = decoded_.size();
        const ContentDecoder::Result result = decoder_->Decode(in, decoded_.data(), room);
        decoded_.resize(room);
        readPos_ = body_.size() - in.size();
        if (readPos_ == body_.size()) {
            body_.clear();
            readPos_ = 0;
        }
        decodeEnded_ = result == ContentDecoder::Result::Finished;
        decodeBroken_ = result == ContentDecoder::Result::Broken;
        if (decodeEnded_) {
            body_.clear();
            readPos_ = 0;
        }
    }
}

bool InetRequest::EndOfBody()
{
    if (decodeBroken_)
        return SetLastError(InetError::BadEncoding);
    if (result_ == CURLE_OK || cleanEnd_ || decodeEnded_)
        return true;
    return SetLastErrorFromTransfer();
}

InetError InetRequest::ErrorOfResult() const
{
    switch (result_) {
    case CURLE_OK: return InetError::None;
    case CURLE_OPERATION_TIMEDOUT: return connected_ ? InetError::Timeout : InetError::ConnectTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return InetError::NameNotResolved;
    case CURLE_COULDNT_CONNECT: return InetError::CannotConnect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE: return InetError::SecureFailure;
    case CURLE_TOO_MANY_REDIRECTS: return InetError::TooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL: return status_ ? InetError::BadRedirect : InetError::InvalidArgument;
    case CURLE_URL_MALFORMAT: return InetError::InvalidArgument;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return InetError::ConnectionBroken;
    case CURLE_FILESIZE_EXCEEDED: return InetError::TooLarge;
    // libcurl's own refusal of a header line longer than it keeps.
    case CURLE_OUT_OF_MEMORY: return headerBlockComplete_ ? InetError::Protocol : InetError::TooLarge;
    case CURLE_BAD_CONTENT_ENCODING: return InetError::BadEncoding;
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
        if (unknownCoding_)
            return InetError::BadEncoding;
        if (tooLarge_ || headerTooLarge_)
            return InetError::TooLarge;
        if (timedOut_)
            return connected_ ? InetError::Timeout : InetError::ConnectTimeout;
        return Cancelled() ? InetError::Cancelled : InetError::Protocol;
    default: return InetError::Protocol;
    }
}

bool InetRequest::SetLastErrorFromTransfer()
{
    return SetLastError(ErrorOfResult());
}

} // namespace kv::inet
