#pragma once
// Small facts about the system: free disk space, the program's folder and the
// generation of the browser engine, used as a local object.
#include <cstdint>
#include <string>

namespace kv {

class CSysInfo {
public:
    // Megabytes free to the calling user on the volume of `path` (bytes >> 20,
    // cut to 32 bits); 0 when it cannot be told.
    uint32_t GetDiskFreeMB(const std::string& path) const;
    // The program's folder with a trailing "/", kept in the object; empty
    // when it cannot be told.
    const std::string& GetProgramFolder();
    // The generation of the embedded browser engine: 7 ("later than any the
    // program names") when the program has its web engine, which it is built
    // with; 0 would refuse the start.
    static int GetBrowserVersion();
    // The generation for a browser engine's product version: 4.70/4.71/4.72
    // give 1/2/3, 5.0 gives 4, 5.50 gives 5, 6.x gives 6, 7 and later 7,
    // anything else 0.
    static int BrowserGeneration(int major, int minor);

private:
    std::string programFolder_;
};

} // namespace kv
