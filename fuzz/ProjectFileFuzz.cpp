// Fuzzes the project file reader and the record-based picture list readers
// with arbitrary file contents; the first byte of an input picks the reader.
// The files are write-protected, so the opens are read-only and change
// nothing; a failed open must leave no project.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "platform/file/CoreFile.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::string Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/kv-fuzz-project-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            abort();
        return std::string(made) + "/";
    }();
    return folder;
}

void WriteProtected(const std::string& path, const uint8_t* data, size_t size)
{
    ::unlink(path.c_str());
    Check(kv::WriteFileAtomic(path, std::string_view(reinterpret_cast<const char*>(data), size)));
    ::chmod(path.c_str(), 0444);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the reader; the file is the rest, so that either
    // reader sees every file (a project file begins with its own signature).
    if (size < 1)
        return 0;
    const bool pictureList = (data[0] & 1) != 0;
    ++data;
    --size;
    const std::string folder = Folder();
    if (pictureList) {
        // A picture list file of the record-based forms, read-only.
        const std::string list = folder + "KestInfo.dat";
        WriteProtected(list, data, size);
        theProjectReadOnly = true;
        CPictureDatabase db;
        if (db.Open(list))
            Check(db.GetPictureList().Size() <= size);
        theProjectReadOnly = false;
        return 0;
    }
    const std::string path = folder + "P.kvp";
    WriteProtected(path, data, size);
    CProject project;
    if (project.Open(path)) {
        Check(theProjectReadOnly);
        Check(!project.GetTaskList().Tasks().empty());
        Check(project.GetNamingMode() >= 0 && project.GetNamingMode() <= 3);
        Check(project.GetFolderMode() <= 3);
        Check(project.GetPictureFolder().size() < 255);
    } else {
        Check(!project.IsOpen() && project.GetTaskList().Tasks().empty());
    }
    return 0;
}
