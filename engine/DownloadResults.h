#pragma once
// What a download step returns besides a byte count (0 or more): the client's
// fetches, their resume and the worker's outcome of a link read these names.
#include <cstdint>

inline constexpr int32_t DOWNLOAD_FAILED = -1;     // see the client's last error
inline constexpr int32_t DOWNLOAD_DUPLICATE = -2;  // the project holds the picture
inline constexpr int32_t DOWNLOAD_FILTERED = -3;   // refused by the profile, or cut off by an Abort
inline constexpr int32_t DOWNLOAD_PAUSED = -4;     // cut off by a Pause; a kept file is resumed later
inline constexpr int32_t DOWNLOAD_ON_DISK = -5;    // a file of the same picture already stands there

// What a continuation of a kept part did with it.
enum class Continuation {
    Appended,   // the rest came (or some of it): the result counts the file
    Kept,       // no answer came: the part stays for the next try
    Dropped,    // an answer that is not the rest of this picture: the part is gone
    Restarted,  // the whole picture came instead, taken as a new answer
};
