#pragma once
// The picture views' operations that change pictures: check, uncheck and
// invert all, rate, delete, move and copy the checked pictures, the Shift
// ranges of the list control, and dropping the pictures of a task that is
// being removed. Both picture views run them: the Pictures view over the
// project's list, the search view over theSearchPictureList. Nothing here
// touches a widget; questions, messages and progress go through theCoreUi()
// or the hooks a view sets.
//
// A view fills a PictureOps with what it holds (its list, the project's
// database, its task and picture count, its SyncCurrentPicture) and calls one
// operation; each returns what happened and the counts shown to the user.
//
// The walk over the view's pictures: all records for task 0, else the task's
// group (the list keeps a task's records together while its filter is set),
// in list order; deleted records are skipped without a progress step. The
// walk goes over the ids the list held when it started, so pictures that
// arrive while the progress dialog serves messages (a download adds records
// and may move them) never disturb it; each change is written through the
// database by picture id, which brings both lists up to date. The progress
// dialog is served about every 30 ms rather than before every record, and
// Cancel is looked at after every record.
//
// Every change is refused while theProjectReadOnly is set (copying, which
// changes nothing of the project, still runs).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/PictureRecord.h"
#include "platform/progress/IProgress.h"

class CPictureDatabase;
class CPictureList;

namespace kv {

enum PictureOpStatus : int {
    PICOP_READ_ONLY = -1,  // the project is read-only: nothing changed
    PICOP_NOTHING = 0,     // nothing done: no pictures, a question answered no, a range not found
    PICOP_DONE = 1,        // the walk ran to its end
    PICOP_CANCELLED = 2,   // Cancel ended the walk; the changes so far are written and counted
};

struct PictureOpResult {
    int status = PICOP_NOTHING;
    int32_t count = 0;      // pictures changed (invert: the ones checked)
    int32_t unchecked = 0;  // invert: the ones unchecked
    std::string folder;     // move and copy: the target folder, ending in "/"
    int32_t renamed = 0;    // move and copy: pictures given a numbered name, theirs being taken
    int32_t failed = 0;     // move and copy: pictures whose file could not be moved or copied
    std::string firstFailure;  // the first of them: its path and why
};

class PictureOps {
public:
    PictureOps(CPictureList& list, CPictureDatabase& db) : list_(list), db_(db) {}

    // --- what the view holds ------------------------------------------------
    int32_t task = 0;          // the view's task; 0 for all tasks
    int32_t pictureCount = 0;  // the view's picture count; 0 or less: nothing to do
    // Files are deleted or moved away only below this folder (the project's
    // picture folder); see PictureFiles.h.
    std::string pictureFolder;
    // The view's SyncCurrentPicture, called after a walk that changed
    // something (thePictureListsChanged is set first) and before the result
    // message.
    std::function<void()> syncCurrentPicture;
    // The rating chooser of "rate checked pictures": '0' for "No Rating",
    // '1'..'5', or 0 when cancelled. Without one the operation is cancelled.
    std::function<char()> chooseRating;
    // The destination folder chooser of move and copy, given the start
    // folder: an existing folder, or "" when cancelled. Without one,
    // theCoreUi().ChooseFolder.
    std::function<std::string(const std::string& start)> chooseFolder;
    // Makes the progress dialog with the operation's title. Without one,
    // theCoreUi().CreateRunningProgress; a null dialog runs the walk without
    // one.
    std::function<std::unique_ptr<IProgress>(const std::string& title)> createProgress;

    // --- bulk operations over the view's pictures ----------------------------
    // Each one: no pictures shows "There are no pictures in this task.";
    // then its question, the walk with its progress dialog, and the result
    // message with its counts ("Checked %ld items." ...).
    PictureOpResult CheckAll();
    PictureOpResult UncheckAll();
    PictureOpResult InvertChecks();
    // Every checked picture is counted, even one that had the rating already.
    PictureOpResult RateChecked();
    // Asks "Are you sure to delete these pictures?"; a picture leaves the
    // collection only when its file was deleted or was already gone.
    PictureOpResult DeleteChecked();
    // Asks for the folder (COPYMOVE/DEFAULTPATH), then "Are you sure to move
    // these pictures?". No file is ever replaced: a picture whose name is
    // taken in the target gets the first free "name (2).ext"... (see
    // PictureFiles.h), and the message says how many did. A picture whose
    // file could not be moved stays; the message says how many, and the
    // first one's path and why.
    PictureOpResult MoveChecked();
    // Asks for the folder only; the records do not change. Names and
    // failures are told as by a move.
    PictureOpResult CopyChecked();

    // --- Shift ranges of the list control (no message box) -------------------
    // From whichever of the two ids comes first in the walk to the other,
    // both included: check (state 1) or uncheck (state 0). A picture already
    // in that state only gets a progress step.
    PictureOpResult CheckRange(int32_t anchorId, int32_t clickedId, int state);
    // Writes `rating` to every picture of the range; the key '0' is stored as
    // the byte 0, as the Shift range always has.
    PictureOpResult RateRange(char rating, int32_t clickedId, int32_t anchorId);

    // --- a task being removed ------------------------------------------------
    // keepFiles 1: every picture leaves the collection and its file stays;
    // 0: each file is deleted as DeleteChecked does (the picture leaves only
    // when its file is gone). 1 when the walk ended (or there was nothing to
    // drop), 0 when the user cancelled or the project is read-only. No
    // message box, no reload.
    int DropTaskPictures(int keepFiles);

    // The folder the move and copy choosers start in: COPYMOVE/DEFAULTPATH,
    // with a "/" added when it is longer than one character.
    static std::string StartFolder();

private:
    struct Bulk;
    std::unique_ptr<IProgress> MakeProgress(const std::string& title) const;
    bool Refused() const;
    // No pictures: the message, false. A change in a read-only project:
    // the status says so, false.
    bool MayStart(PictureOpResult& result, bool changes) const;
    // After a walk: with changes, thePictureListsChanged and the view's sync.
    void Changed(int32_t count) const;
    // Deletes the picture's file and, when it is gone, drops the picture.
    bool DropWithFile(int32_t taskId, int32_t pictureId);
    PictureOpResult SetAllStates(const char* title, uint8_t from, uint8_t to, int doneMessage);
    // The move and copy target: asked, given a final "/", remembered.
    std::string AskTargetFolder();
    template <typename Act>
    PictureOpResult WalkRange(const char* title, int32_t a, int32_t b, Act&& act);

    CPictureList& list_;
    CPictureDatabase& db_;
};

// --- the selected picture left the collection --------------------------------
// (DeleteSelectedPicture and MoveSelectedPicture of the views, after the list
// control removed the file, the row and the record.)

// The page counters of a view.
struct PageCounters {
    int32_t pageSize = 24;
    int32_t pictureCount = 0;
    int32_t checkedCount = 0;
    int32_t pageCount = 1;
    int32_t currentPage = 0;
    int32_t rowsOnPage = 0;
};

enum class RemovedRowFill {
    CloseUp,       // the rows below move up; drop the row's thumbnail and shift the rest down
    ShowLastPage,  // the last page became empty: send WM_PICTURE_SELECTED (view, 0), show the last page
    PullNext,      // add `pulled` at the end of the page (AddPictureItem(pulled, none, row))
};

struct RemovedRowPlan {
    RemovedRowFill fill = RemovedRowFill::CloseUp;
    std::optional<PictureRecord> pulled;  // PullNext: the first picture of the next page
    // The row to select afterwards: the removed row, or the last row when it
    // is past it. ShowLastPage: -1, the view selects the same way on the
    // page it then shows.
    int selectRow = -1;
};

// Adjusts the counters for the picture that was at `row` (checked or not)
// and says how the page closes the gap. `list` is the view's list, which no
// longer shows the picture; `task` the view's task.
RemovedRowPlan PlanRemovedRow(PageCounters& counters, const CPictureList& list, int32_t task, int row,
                              bool wasChecked);

} // namespace kv
