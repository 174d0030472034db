#pragma once
// The partial picture files that a Pause leaves. A picture cut short by a
// Pause stays on disk, for the fetch that resumes its link to continue (it
// finds the file by its name and first bytes). When nothing will continue
// it (the run completes or is aborted, its paused queue is declined or
// dropped, a run starts over) it is deleted here, so that no file stays that
// no record names and no later fetch of the picture takes a numbered name
// because of it.
//
// Only files this list names are ever deleted, and each only while it is
// still what it was kept as: a regular file inside the picture folder (no
// link, no ".." on the way), a picture by its own bytes, holding the
// picture's unique string, shorter than the picture's length where that is
// known, and named by no record. A list from elsewhere (a project received
// from someone else, a damaged file) can so delete nothing but such a file.
//
// The list goes with the pause files, as "<pauseBase>.m03" (names relative
// to the picture folder): i32 count, then per file i32 length the unique
// string was made over, the 22-character unique string, i32 name length
// and the name, little-endian. A file that breaks these bounds is read as
// no list.
//
// Threads: Kept and Recorded come from the workers; the rest from the thread
// that plays the user interface, between runs or at a run's end.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CPartialFiles {
public:
    static constexpr size_t kMaxFiles = 10000;
    static constexpr size_t kMaxName = 4096;

    struct Entry {
        std::string path;          // full path
        std::string uniqueString;  // the picture's 22 characters
        int32_t size = 0;          // the length it was made over (0: none known)
    };

    // A Pause kept the partial picture at `path`.
    void Kept(const std::string& path, const std::string& uniqueString, int32_t size);
    // The picture at `path` is whole and recorded: nothing more to do for it.
    void Recorded(const std::string& path);
    std::vector<Entry> Entries() const;
    void Clear();

    // Writes the entries inside `pictureFolder` to `listPath`; with none the
    // file is deleted. False when it could not be written.
    bool Save(const std::string& listPath, const std::string& pictureFolder) const;
    // The entries become those of `listPath`, below `pictureFolder`; a
    // missing or damaged list gives none.
    void Load(const std::string& listPath, const std::string& pictureFolder);
    // Deletes every listed file that is still the partial picture it was
    // kept as (see above) and that `recorded` does not name; the list is
    // emptied. Returns the number of files deleted.
    int DeleteLeft(const std::string& pictureFolder, const std::function<bool(const std::string& path)>& recorded);

private:
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};

// The partial files of the open project's runs.
extern CPartialFiles thePartialFiles;

// The list of the pause state "<pauseBase>" of the open project.
std::string PartialFilesList(const std::string& pauseBase);
// Saves the list beside the pause files; false when it could not be written.
bool SavePartialFiles(const std::string& pauseBase);
// Nothing will continue the listed files: those still partial are deleted
// (none that a record of the open project names), and the list with them.
void DropPartialFiles(const std::string& pauseBase);
// The project's paused queue was resumed (its partial files stay for it) or
// declined (they go).
void TakePausedPartialFiles(const std::string& pauseBase, bool resumed);
