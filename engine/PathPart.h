#pragma once
// Path splitting the way the C library's _splitpath does it, for URL objects:
// drive ("X:"), folder (up to and with the last "/" or "\"), file name, and
// extension (from the last "." of the file name, with the dot).
#include <string>
#include <string_view>

enum PathPartFlags : unsigned {
    PATHPART_DRIVE = 1,
    PATHPART_DIR = 2,
    PATHPART_NAME = 4,
    PATHPART_EXT = 8,
};

struct PathParts {
    std::string drive;
    std::string dir;
    std::string name;
    std::string ext;
};

PathParts SplitPath(std::string_view path);

// The selected parts of path joined in the order drive, folder, name,
// extension. The last "." is looked for over at most 60 characters from the
// end; when more than 55 characters lie behind it (or, in a longer path, none
// is found that close to the end), the whole result is empty.
std::string GetPathPart(std::string_view path, unsigned parts);
