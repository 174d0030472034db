#pragma once
// Undoes a response's Content-Encoding as the reader asks for the body: each
// step turns the raw bytes held into at most as many decoded bytes as the
// reader has room for, so a small body that inflates to gigabytes costs no
// more than the part of it that is read.
#include <cstddef>
#include <memory>
#include <string_view>

namespace kv::inet {

class ContentDecoder {
public:
    enum class Result {
        More,      // all input taken or all room filled: call again with more of either
        Finished,  // the encoded stream ended; any input after it is ignored
        Broken,    // not data of the coding
    };

    virtual ~ContentDecoder() = default;

    // Decodes from `in` (advanced past what was taken) into `out`, whose
    // `room` bytes become the decoded bytes' count.
    virtual Result Decode(std::string_view& in, char* out, size_t& room) = 0;

    // The decoder of a Content-Encoding value: none for an empty value or
    // "identity"; `known` is false for a coding this layer cannot undo (or
    // a list of several).
    static std::unique_ptr<ContentDecoder> For(std::string_view coding, bool& known);
};

} // namespace kv::inet
