#pragma once
// Whether a record of a picture list names a file: by its path, or as the
// same file (device and inode) reached by another path (a folder through a
// link, "x/../"). A file a record names is a stored picture: never taken
// for a part of another picture, never deleted as one.
//
// Built once for the few paths to be asked about: only the records whose
// file name is one of theirs are kept, so a question costs a look-up and a
// stat of each record of the same file name, not a walk of the list.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct stat;
class CPictureList;

class RecordedFiles {
public:
    // The records of `list` (deleted ones too: their files stay until the
    // user optimises) that may name one of `paths`.
    RecordedFiles(const CPictureList& list, const std::vector<std::string>& paths);

    // True when a record names the file at `path`, whose status is `st`.
    bool Names(const std::string& path, const struct stat& st) const;

private:
    std::unordered_set<std::string> m_paths;
    std::unordered_map<std::string, std::vector<std::string>> m_byName;  // file name: record paths
};
