#pragma once
// What the HTTP client's progress texts say about the transfer in hand.
#include <cstdint>
#include <string>

struct TransferStatus {
    static constexpr size_t kMaxUrlText = 255;
    std::string urlText;    // the URL (or "Memory"), at most 255 bytes
    int32_t total = 0;      // Content-Length; 0 when the server gave none
    int32_t received = 0;
};
