// The picture list's file operations on the selected picture: copy, move,
// delete, and the properties dialog's refresh.
#include "browser/qt/XListCtrl.h"

#include <cerrno>

#include "browser/PictureFiles.h"
#include "browser/PictureOps.h"
#include "core/CoreUi.h"
#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectReadOnly.h"
#include "platform/file/CoreFile.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace kv {
namespace {

QString Show(const std::string& s) { return QString::fromStdString(DisplayUtf8(s)); }

// "%s already exists. Do you want to replace it?"
constexpr int kAskReplace = 62410;

// Pictures are deleted or moved away only below the project's picture folder.
const std::string& PictureFolder() { return theProject.GetPictureFolder(); }

// Tells the user why a picture stayed where it was, naming the target when
// it was the target that refused. Returns `result` for the caller's test.
PictureFileResult Report(PictureFileResult result, const PictureFileFailure& failure, int textId,
                         const std::string& path, const std::string& target)
{
    if (result == PictureFileResult::Failed)
        theCoreUi().ShowMessage(LoadString(textId) + PictureFailureText(path, target, failure));
    else if (result == PictureFileResult::Refused)
        theCoreUi().ShowMessage(LoadString(62006) + Show(path).toStdString());
    return result;
}

// The picture took another name than the one chosen, the chosen one being
// taken: say which.
void ReportRenamed(const std::string& chosen, const std::string& placed)
{
    if (placed != chosen)
        theCoreUi().ShowMessage(LoadString(62321) + Show(PictureFileName(placed)).toStdString());
}

} // namespace


std::string CXListCtrl::StartFolder(const PictureRecord& r) const
{
    const std::string folder = PictureOps::StartFolder();
    return folder.empty() ? r.localFolder : folder;
}

std::string CXListCtrl::AskTargetPath(const PictureRecord& r, bool& replace)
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
    replace = false;
    std::string proposed = StartFolder(r) + PictureFileName(source);
    for (;;) {
        const std::string target = theCoreUi().ChooseSaveFile("Save As", proposed, filter);
        if (target.empty() || !FileExists(target))
            return target;
        // The dialog's overwrite question: only Yes replaces the file.
        if (theCoreUi().Ask(FillIn(LoadString(kAskReplace), {Show(PictureFileName(target)).toStdString()}),
                            AskButtons::YesNo) == IDYES) {
            replace = true;
            return target;
        }
        proposed = target;
    }
}

int CXListCtrl::CopySelectedTo()
{
    const PictureRecord* r = GetRecord(selected_);
    if (!r)
        return 0;
    bool replace = false;
    const std::string target = AskTargetPath(*r, replace);
    if (target.empty())
        return 0;
    std::string placed;
    PictureFileFailure failure;
    const PictureFileResult copied = CopyPictureFile(r->Path(), target, &placed, replace, &failure);
    Report(copied, failure, 62005, r->Path(), target);
    if (copied != PictureFileResult::Done)
        return 0;
    ReportRenamed(target, placed);
    theSettings().WriteString("COPYMOVE", "DEFAULTPATH", FolderOf(target));
    return 1;
}

bool CXListCtrl::RemovePictureRow(int row)
{
    PictureRecord& r = page_[row];
    RemoveEmptyFolderOf(r.Path(), PictureFolder());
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
    bool replace = false;
    const std::string target = AskTargetPath(*r, replace);
    if (target.empty())
        return 0;
    SetSelected(-1);
    // The picture leaves the collection only when its file did move.
    std::string placed;
    PictureFileFailure failure;
    const PictureFileResult moved = MovePictureFile(r->Path(), target, PictureFolder(), &placed, replace, &failure);
    if (Report(moved, failure, 62004, r->Path(), target) != PictureFileResult::Done)
        return 0;
    RemovePictureRow(row);
    ReportRenamed(target, placed);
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
    const PictureFileResult deleted = DeletePictureFile(r->Path(), PictureFolder());
    if (!PictureFileLeft(Report(deleted, PictureFileFailure{errno, false}, 62003, r->Path(), {})))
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
