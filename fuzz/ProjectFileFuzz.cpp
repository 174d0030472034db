// Fuzzes the project file reader and the record-based picture list readers
// with arbitrary file contents. The files are write-protected, so the opens
// are read-only and change nothing; a failed open must leave no project.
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
    const std::string folder = Folder();
    if (size > 0 && (data[0] & 1)) {
        // A picture list file of the record-based forms, read-only.
        const std::string list = folder + "KestInfo.dat";
        WriteProtected(list, data + 1, size - 1);
        theProjectReadOnly = true;
        CPictureDatabase db;
        if (db.Open(list))
            Check(db.GetPictureList().Size() < size);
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
