// The picture list's file operations on the selected picture: copy, move,
// delete, and the properties dialog's refresh.
#include "browser/qt/XListCtrl.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

#include "core/CoreUi.h"
#include "core/PictureDatabase.h"
#include "core/ProjectReadOnly.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace kv {
namespace {

QString Show(const std::string& s) { return QString::fromStdString(DisplayUtf8(s)); }

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves a file, replacing the target, copying across file systems.
bool MoveFile(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link)
        return false;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) || ec)
        return false;
    if (::unlink(from.c_str()) != 0) {
        fs::remove(to, ec);  // keep one copy, at the source
        return false;
    }
    return true;
}

} // namespace


std::string CXListCtrl::StartFolder(const PictureRecord& r) const
{
    std::string folder = theSettings().GetString("COPYMOVE", "DEFAULTPATH", "");
    if (folder.size() > 1 && folder.back() != '/')
        folder.push_back('/');
    return folder.empty() ? r.localFolder : folder;
}

std::string CXListCtrl::AskTargetPath(const PictureRecord& r)
{
    const std::string source = r.Path();
    const size_t dot = source.rfind('.');
    const std::string ext = dot == std::string::npos || source.find('/', dot) != std::string::npos
                                ? std::string()
                                : source.substr(dot + 1);
    std::string filter = LoadString(60070);
    if (filter.empty())
        filter = "Picture File (*.%s)||";
    // The Windows filter "Picture File (*.%s)||" as a Qt name filter.
    const size_t bars = filter.find("||");
    if (bars != std::string::npos)
        filter.erase(bars);
    const size_t placeholder = filter.find("%s");
    if (placeholder != std::string::npos)
        filter.replace(placeholder, 2, ext.empty() ? "*" : ext);
    return theCoreUi().ChooseSaveFile("Save As", StartFolder(r) + NameOf(source), filter);
}

int CXListCtrl::CopySelectedTo()
{
    const PictureRecord* r = GetRecord(selected_);
    if (!r)
        return 0;
    const std::string target = AskTargetPath(*r);
    if (target.empty())
        return 0;
    std::error_code ec;
    std::filesystem::copy_file(r->Path(), target, std::filesystem::copy_options::overwrite_existing, ec);
    theSettings().WriteString("COPYMOVE", "DEFAULTPATH", FolderOf(target));
    return 1;
}

bool CXListCtrl::RemovePictureRow(int row)
{
    PictureRecord& r = page_[row];
    ::rmdir(r.localFolder.c_str());  // only when the folder is now empty
    if (!db_ || !db_->SetState(r.taskId, r.pictureId, PICSTATE_DELETED))
        return false;
    DeleteRow(row);
    return true;
}

int CXListCtrl::MoveSelectedTo()
{
    const int row = selected_;
    const PictureRecord* r = GetRecord(row);
    if (!r || theProjectReadOnly)
        return 0;
    const std::string target = AskTargetPath(*r);
    if (target.empty())
        return 0;
    SetSelected(-1);
    // The picture leaves the collection only when its file did move.
    if (!MoveFile(r->Path(), target))
        return 0;
    RemovePictureRow(row);
    theSettings().WriteString("COPYMOVE", "DEFAULTPATH", FolderOf(target));
    return 1;
}

int CXListCtrl::DeleteSelected()
{
    const int row = selected_;
    const PictureRecord* r = GetRecord(row);
    if (!r || theProjectReadOnly)
        return 0;
    SetSelected(-1);
    // A file already gone counts as deleted; any other failure keeps the picture.
    if (::unlink(r->Path().c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return 0;
    RemovePictureRow(row);
    return 1;
}

bool CXListCtrl::RefreshRecord(int row)
{
    if (!db_ || static_cast<size_t>(row) >= page_.size() || row < 0)
        return false;
    const auto stored = db_->GetPictureList().FindRecord(page_[row].taskId, page_[row].pictureId);
    if (!stored)
        return false;
    page_[row] = *stored;
    rows_[row].data.rating = stored->rating >= '1' && stored->rating <= '5' ? stored->rating : 0;
    if (GetColumnCount() > 6)
        rows_[row].texts[6] = Show(std::string(stored->notes.view()));
    RedrawCell(row, -1);
    return true;
}

int CXListCtrl::ShowProperties()
{
    const PictureRecord* r = GetRecord(selected_);
    if (!r || !properties_)
        return 0;
    if (!properties_(*r))
        return 0;
    if (!theProjectReadOnly)
        RefreshRecord(selected_);
    return 1;
}

} // namespace kv
