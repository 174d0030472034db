#include "engine/PauseState.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectFileNames.h"
#include "core/RecordedFiles.h"
#include "engine/LinkBase.h"
#include "engine/PartialFiles.h"
#include "platform/file/CoreFile.h"

namespace {

constexpr char kSetSuffix[] = ".set";

const char* const kSetFiles[] = {kv::kPauseVisitedExtension, kv::kPauseQueueExtension, kv::kPausePartialsExtension};

// The name of `path` after its last "/".
std::string LeafOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of ours, and what it holds: never anything outside it.
void RemoveFolder(const std::string& path)
{
    std::error_code error;
    if (IsFolder(path))
        std::filesystem::remove_all(path, error);
}

// A set is being written in its work folder; unless it is committed, the
// folder goes with everything in it.
class SetWork {
public:
    explicit SetWork(const std::string& base)
    {
        std::string pattern = base + kSetSuffix + kv::kWorkFileSuffix;
        if (::mkdtemp(pattern.data()))
            m_folder = pattern;
    }
    ~SetWork()
    {
        if (!m_folder.empty())
            RemoveFolder(m_folder);
    }
    SetWork(const SetWork&) = delete;
    SetWork& operator=(const SetWork&) = delete;

    bool Made() const { return !m_folder.empty(); }
    // The base of the set's files inside the work folder.
    std::string Base(const std::string& leaf) const { return m_folder + "/" + leaf; }
    // Renames the work folder to `set`: the set is in force.
    bool Commit(const std::string& set)
    {
        if (::rename(m_folder.c_str(), set.c_str()) != 0)
            return false;
        m_folder.clear();
        return true;
    }

private:
    std::string m_folder;
};

// A file of the set can be replaced: none is there yet, or a file (not a
// folder, not write-protected, as an atomic write of it would find).
bool Replaceable(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    return !S_ISDIR(st.st_mode) && !kv::IsWriteProtected(path);
}

} // namespace

CPauseState::CPauseState(std::string base) : m_base(std::move(base)) {}

CPauseState CPauseState::InFolder(const std::string& dataFolder)
{
    return CPauseState(dataFolder + kv::kPauseBaseName);
}

CPauseState CPauseState::OfProject()
{
    return InFolder(theProject.DataFolder());
}

std::string CPauseState::VisitedFile() const
{
    return File(kv::kPauseVisitedExtension);
}

std::string CPauseState::QueueFile() const
{
    return File(kv::kPauseQueueExtension);
}

std::string CPauseState::PartialsFile() const
{
    return File(kv::kPausePartialsExtension);
}

std::string CPauseState::SetFolder() const
{
    return m_base + kSetSuffix;
}

bool CPauseState::HasQueue() const
{
    FinishSave();
    return kv::FileExists(VisitedFile()) && kv::FileExists(QueueFile());
}

bool CPauseState::Save() const
{
    if (!FinishSave())
        return false;
    for (const char* ext : kSetFiles)
        if (!Replaceable(File(ext)))
            return false;
    SetWork work(m_base);
    if (!work.Made())
        return false;
    const CPauseState set(work.Base(LeafOf(m_base)));
    if (theLinkBase.SaveQueue(set.Base()) != 1)
        return false;
    if (!kv::FileExists(set.VisitedFile()))
        return true;  // nothing queued: the set in force stays
    if (!thePartialFiles.Save(set.PartialsFile(), theProject.GetPictureFolder()))
        return false;
    if (!kv::FileExists(set.PartialsFile()) && !kv::WriteFileAtomic(set.PartialsFile(), {}))
        return false;
    return work.Commit(SetFolder()) && FinishSave();
}

bool CPauseState::FinishSave() const
{
    const std::string set = SetFolder();
    struct stat st {};
    if (::lstat(set.c_str(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return !kv::KeepDamagedFile(set, false).empty();  // not ours: out of the way
    const std::string from = set + "/" + LeafOf(m_base);
    // In this order, each step once: a file already moved is not in the set
    // any more, so a move cut short by a kill goes on where it stopped.
    for (const char* ext : kSetFiles) {
        const std::string member = from + ext;
        struct stat file {};
        if (::lstat(member.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
            continue;
        if (std::string_view(ext) == kv::kPausePartialsExtension && file.st_size == 0) {
            // No partial picture: the old list goes.
            if (kv::FileExists(File(ext)) && !kv::DeleteFile(File(ext)))
                return false;
            ::unlink(member.c_str());
        } else if (!kv::RenameOver(member, File(ext))) {
            return false;
        }
    }
    if (::rmdir(set.c_str()) == 0)
        return true;
    // Something else lies in it: kept aside for a look.
    return !kv::KeepDamagedFile(set, false).empty();
}

void CPauseState::DiscardSave() const
{
    RemoveFolder(SetFolder());
}

void CPauseState::RemoveUnfinishedWork() const
{
    const std::string folder = kv::FolderOf(m_base);
    const std::string prefix = LeafOf(m_base) + kSetSuffix + ".";
    constexpr size_t kLetters = sizeof(kv::kWorkFileSuffix) - 2;  // the X's
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + kLetters && name.compare(0, prefix.size(), prefix) == 0)
            RemoveFolder(it->path().string());
    }
}

void CPauseState::LoadPartials() const
{
    FinishSave();
    RemoveUnfinishedWork();
    thePartialFiles.Load(PartialsFile(), theProject.GetPictureFolder());
}

int CPauseState::LoadQueue(kv::IProgress* dialog) const
{
    FinishSave();
    return theLinkBase.LoadQueue(m_base, dialog);
}

void CPauseState::Drop() const
{
    // A saved set still waiting would bring the dropped state back.
    if (!FinishSave())
        DiscardSave();
    DropPartials();
    kv::DeleteFile(VisitedFile());
    kv::DeleteFile(QueueFile());
}

void CPauseState::DropPartials() const
{
    // Most runs and openings leave nothing listed: the picture list is then
    // not walked at all (a project may hold 100,000 pictures).
    std::vector<std::string> listed;
    for (const CPartialFiles::Entry& e : thePartialFiles.Entries())
        listed.push_back(e.path);
    if (!listed.empty()) {
        const RecordedFiles recorded(theProject.GetPictureDatabase().GetPictureList(), listed);
        thePartialFiles.DeleteLeft(theProject.OpenedPictureFolder(),
                                   [&](const std::string& path, const struct stat& st) {
                                       return recorded.Names(path, st);
                                   });
    }
    kv::DeleteFile(PartialsFile());
}

void CPauseState::SetAside() const
{
    FinishSave();
    for (const char* ext : kSetFiles) {
        const std::string path = File(ext);
        if (kv::FileExists(path))
            kv::RenameOver(path, path + kv::kDamagedSuffix);
    }
}
