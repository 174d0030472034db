#include "browser/PictureOps.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <vector>

#include "browser/PictureFiles.h"
#include "core/CoreUi.h"
#include "core/PictureDatabase.h"
#include "core/PictureList.h"
#include "core/ProjectReadOnly.h"
#include "platform/messages/MessageTypes.h"
#include "platform/settings/SettingsStore.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace kv {
namespace {

// String table ids of the operations' messages.
enum : int {
    kNoPictures = 60072,
    kUncheckedItems = 60073,
    kCheckedItems = 60074,
    kAskDelete = 60075,
    kDeletedItems = 60076,
    kInvertedItems = 60077,
    kAskMove = 60078,
    kMovedPictures = 60079,
    kCopiedPictures = 60080,
    kRenamedInTarget = 62320,
    kMoveFailed = 62004,
    kCopyFailed = 62005,
    kMovesFailed = 62412,
    kCopiesFailed = 62411,
    kNotInPictureFolder = 62413,
    kRatedPictures = 60126,
};

// The progress dialog is served this often, not before every record: with a
// hundred thousand records, serving it each time would cost seconds.
constexpr auto kPumpInterval = std::chrono::milliseconds(30);
constexpr int kPumpCount = 5;

// One record of the walk as it was when the walk started.
struct WalkItem {
    int32_t taskId;
    int32_t pictureId;
    uint8_t state;
};

// The view's pictures in walk order, deleted ones included: all records for
// task 0, else the task's group (from its first record while the task id
// stays the same). `found` is false when the list holds no record of the
// task.
std::vector<WalkItem> TakeWalk(const CPictureList& list, int32_t task, bool& found)
{
    std::vector<WalkItem> items;
    items.reserve(task == 0 ? list.Size() : 0);
    bool inGroup = false;
    bool groupEnded = false;
    list.ForEach([&](const PictureRecord& r) {
        if (task != 0) {
            if (groupEnded)
                return;
            if (r.taskId != task) {
                groupEnded = inGroup;
                return;
            }
            inGroup = true;
        }
        items.push_back({r.taskId, r.pictureId, r.state});
    });
    found = !items.empty();
    return items;
}

// The progress dialog of a walk (when there is one) and the walk's state and
// rating changes, which are written together: before the dialog is served
// (so that what happened before a Cancel is on disk), when many have
// gathered, and at the end.
class Walker {
public:
    Walker(std::unique_ptr<IProgress> dialog, CPictureDatabase& db) : dialog_(std::move(dialog)), db_(db) {}
    ~Walker()
    {
        try {
            Flush();  // what was done before a cancel or an exception stays written
        } catch (...) {
        }
    }

    void Begin(int32_t total)
    {
        if (dialog_)
            dialog_->Begin(total);
    }
    // Before each record: the dialog's messages, about every 30 ms.
    void Serve()
    {
        if (!dialog_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (served_ && now - lastServed_ < kPumpInterval)
            return;
        Flush();
        dialog_->PumpPending(kPumpCount);
        lastServed_ = std::chrono::steady_clock::now();
        served_ = true;
    }
    void Step()
    {
        if (dialog_)
            dialog_->Step(0);
    }
    bool Cancelled() const { return dialog_ && dialog_->Cancelled(); }

    // A state or rating change of the record; `counter` goes up once it is
    // written.
    void Change(const WalkItem& item, CPictureDatabase::FieldChange::Field field, char value, int32_t& counter)
    {
        changes_.push_back({item.taskId, item.pictureId, field, value});
        counters_.push_back(&counter);
        if (changes_.size() >= kMaxBatch)
            Flush();
    }
    void Flush()
    {
        if (changes_.empty())
            return;
        db_.ApplyFieldChanges(changes_, &applied_);
        for (size_t i = 0; i < changes_.size(); ++i)
            if (applied_[i])
                ++*counters_[i];
        changes_.clear();
        counters_.clear();
    }

private:
    static constexpr size_t kMaxBatch = 4096;
    std::unique_ptr<IProgress> dialog_;
    CPictureDatabase& db_;
    std::chrono::steady_clock::time_point lastServed_{};
    bool served_ = false;
    std::vector<CPictureDatabase::FieldChange> changes_;
    std::vector<int32_t*> counters_;
    std::vector<uint8_t> applied_;
};

constexpr auto kState = CPictureDatabase::FieldChange::State;
constexpr auto kRating = CPictureDatabase::FieldChange::Rating;

std::string Number(int32_t n) { return std::to_string(static_cast<long>(n)); }

void Show(int id, std::initializer_list<std::string> values = {})
{
    theCoreUi().ShowMessage(FillIn(LoadString(id), values));
}

// Counts a picture whose file stayed where it was; the first one is named,
// with why, and with the target when the target refused.
void CountFailure(PictureOpResult& result, const std::string& path, const std::string& target, PictureFileResult why,
                  const PictureFileFailure& failure)
{
    if (result.failed++ > 0)
        return;
    result.firstFailure = why == PictureFileResult::Refused
                              ? DisplayUtf8(path) + " (" + LoadString(kNotInPictureFolder) + ")"
                              : PictureFailureText(path, target, failure);
}

// "Move %ld pictures to %s." or "Copy ...", how many of them took a
// numbered name because theirs was taken in the target, and how many could
// not be moved or copied, the first of them named with why.
void ShowMovedOrCopied(int id, const PictureOpResult& result, bool move)
{
    std::string text = FillIn(LoadString(id), {Number(result.count), result.folder});
    if (result.renamed > 0)
        text += "\n" + FillIn(LoadString(kRenamedInTarget), {Number(result.renamed)});
    if (result.failed == 1)
        text += "\n" + LoadString(move ? kMoveFailed : kCopyFailed) + result.firstFailure;
    else if (result.failed > 1)
        text += "\n" + FillIn(LoadString(move ? kMovesFailed : kCopiesFailed), {Number(result.failed)}) +
                result.firstFailure;
    theCoreUi().ShowMessage(text);
}

} // namespace

std::string PictureOps::StartFolder()
{
    std::string folder = theSettings().GetString("COPYMOVE", "DEFAULTPATH", "");
    if (folder.size() > 1 && folder.back() != '/')
        folder.push_back('/');
    return folder;
}

// The shared frame of the bulk operations: the walk over the view's pictures
// with `act` on every record that is not deleted. `act` answers whether the
// record was counted. The caller has checked the picture count and asked its
// questions.
struct PictureOps::Bulk {
    PictureOps& ops;
    const char* title;

    // Runs the walk; PICOP_NOTHING when the task has no records.
    template <typename Act>
    int Run(Act&& act)
    {
        bool found = false;
        const std::vector<WalkItem> items = TakeWalk(ops.list_, ops.task, found);
        if (!found) {
            Show(kNoPictures);
            return PICOP_NOTHING;
        }
        Walker walker(ops.MakeProgress(title), ops.db_);
        walker.Begin(ops.pictureCount);
        for (const WalkItem& item : items) {
            walker.Serve();
            if (item.state != PICSTATE_DELETED) {
                act(item, walker);
                walker.Step();
            }
            if (walker.Cancelled())
                return PICOP_CANCELLED;
        }
        return PICOP_DONE;
    }
};

std::unique_ptr<IProgress> PictureOps::MakeProgress(const std::string& title) const
{
    return createProgress ? createProgress(title) : theCoreUi().CreateRunningProgress(title);
}

void PictureOps::Changed(int32_t count) const
{
    if (count <= 0)
        return;
    thePictureListsChanged = true;
    if (syncCurrentPicture)
        syncCurrentPicture();
}

bool PictureOps::Refused() const { return theProjectReadOnly.load(); }

bool PictureOps::MayStart(PictureOpResult& result, bool changes) const
{
    if (pictureCount <= 0) {
        Show(kNoPictures);
        return false;
    }
    if (changes && Refused()) {
        result.status = PICOP_READ_ONLY;
        return false;
    }
    return true;
}

bool PictureOps::DropWithFile(int32_t taskId, int32_t pictureId)
{
    const std::optional<PictureRecord> r = list_.FindRecord(taskId, pictureId);
    if (!r)
        return false;
    if (!PictureFileLeft(DeletePictureFile(r->Path(), pictureFolder)))
        return false;  // the picture stays in the collection
    RemoveEmptyFolderOf(r->Path(), pictureFolder);
    return db_.SetState(taskId, pictureId, PICSTATE_DELETED) == 1;
}

PictureOpResult PictureOps::SetAllStates(const char* title, uint8_t from, uint8_t to, int doneMessage)
{
    PictureOpResult result;
    if (!MayStart(result, true))
        return result;
    result.status = Bulk{*this, title}.Run([&](const WalkItem& item, Walker& walker) {
        if (item.state == from)
            walker.Change(item, kState, static_cast<char>(to), result.count);
    });
    if (result.status == PICOP_NOTHING)
        return result;
    Changed(result.count);
    Show(doneMessage, {Number(result.count)});
    return result;
}

PictureOpResult PictureOps::CheckAll()
{
    return SetAllStates("Searching picture for check...", PICSTATE_NORMAL, PICSTATE_CHECKED, kCheckedItems);
}

PictureOpResult PictureOps::UncheckAll()
{
    return SetAllStates("Searching pictures for uncheck...", PICSTATE_CHECKED, PICSTATE_NORMAL, kUncheckedItems);
}

PictureOpResult PictureOps::InvertChecks()
{
    PictureOpResult result;
    if (!MayStart(result, true))
        return result;
    result.status = Bulk{*this, "Searching picture for invert check..."}.Run([&](const WalkItem& item, Walker& walker) {
        if (item.state == PICSTATE_NORMAL)
            walker.Change(item, kState, PICSTATE_CHECKED, result.count);
        else if (item.state == PICSTATE_CHECKED)
            walker.Change(item, kState, PICSTATE_NORMAL, result.unchecked);
    });
    if (result.status == PICOP_NOTHING)
        return result;
    Changed(result.count + result.unchecked);
    Show(kInvertedItems, {Number(result.count), Number(result.unchecked)});
    return result;
}

PictureOpResult PictureOps::RateChecked()
{
    PictureOpResult result;
    if (!MayStart(result, true))
        return result;
    const char rating = chooseRating ? chooseRating() : '\0';
    if (rating < '0' || rating > '5')
        return result;  // cancelled
    result.status = Bulk{*this, "Searching picture for set rating..."}.Run([&](const WalkItem& item, Walker& walker) {
        if (item.state == PICSTATE_CHECKED)
            walker.Change(item, kRating, rating, result.count);
    });
    if (result.status == PICOP_NOTHING)
        return result;
    Changed(result.count);
    Show(kRatedPictures, {Number(result.count)});
    return result;
}

PictureOpResult PictureOps::DeleteChecked()
{
    PictureOpResult result;
    if (!MayStart(result, true))
        return result;
    if (theCoreUi().Ask(LoadString(kAskDelete), AskButtons::YesNo) != IDYES)
        return result;
    result.status = Bulk{*this, "Searching picture for delete..."}.Run([&](const WalkItem& item, Walker&) {
        if (item.state == PICSTATE_CHECKED && DropWithFile(item.taskId, item.pictureId))
            ++result.count;
    });
    if (result.status == PICOP_NOTHING)
        return result;
    Changed(result.count);
    Show(kDeletedItems, {Number(result.count)});
    return result;
}

std::string PictureOps::AskTargetFolder()
{
    const std::string start = StartFolder();
    std::string folder = chooseFolder ? chooseFolder(start) : theCoreUi().ChooseFolder("", start);
    if (folder.empty())
        return folder;
    if (folder.back() != '/')
        folder.push_back('/');
    theSettings().WriteString("COPYMOVE", "DEFAULTPATH", folder);
    return folder;
}

PictureOpResult PictureOps::MoveChecked()
{
    PictureOpResult result;
    if (!MayStart(result, true))
        return result;
    result.folder = AskTargetFolder();
    if (result.folder.empty())
        return result;
    if (theCoreUi().Ask(LoadString(kAskMove), AskButtons::YesNo) != IDYES)
        return result;
    result.status = Bulk{*this, "Searching picture for move..."}.Run([&](const WalkItem& item, Walker&) {
        if (item.state != PICSTATE_CHECKED)
            return;
        const std::optional<PictureRecord> r = list_.FindRecord(item.taskId, item.pictureId);
        if (!r)
            return;
        // A name taken in the target gives the picture a numbered one.
        const std::string target = result.folder + PictureFileName(r->localName);
        std::string placed;
        PictureFileFailure failure;
        const PictureFileResult moved = MovePictureFile(r->Path(), target, pictureFolder, &placed, false, &failure);
        if (moved != PictureFileResult::Done) {
            CountFailure(result, r->Path(), target, moved, failure);
            return;  // the picture stays as it was
        }
        RemoveEmptyFolderOf(r->Path(), pictureFolder);
        ++result.count;
        result.renamed += placed != target;
        db_.SetState(item.taskId, item.pictureId, PICSTATE_DELETED);
    });
    if (result.status == PICOP_NOTHING)
        return result;
    Changed(result.count);
    ShowMovedOrCopied(kMovedPictures, result, true);
    return result;
}

PictureOpResult PictureOps::CopyChecked()
{
    PictureOpResult result;
    if (!MayStart(result, false))
        return result;
    result.folder = AskTargetFolder();
    if (result.folder.empty())
        return result;
    result.status = Bulk{*this, "Searching picture for copy..."}.Run([&](const WalkItem& item, Walker&) {
        if (item.state != PICSTATE_CHECKED)
            return;
        const std::optional<PictureRecord> r = list_.FindRecord(item.taskId, item.pictureId);
        if (!r)
            return;
        const std::string target = result.folder + PictureFileName(r->localName);
        std::string placed;
        PictureFileFailure failure;
        const PictureFileResult copied = CopyPictureFile(r->Path(), target, &placed, false, &failure);
        if (copied != PictureFileResult::Done) {
            CountFailure(result, r->Path(), target, copied, failure);
            return;
        }
        ++result.count;
        result.renamed += placed != target;
    });
    if (result.status == PICOP_NOTHING)
        return result;
    // The records do not change: no reload.
    ShowMovedOrCopied(kCopiedPictures, result, false);
    return result;
}

template <typename Act>
PictureOpResult PictureOps::WalkRange(const char* title, int32_t a, int32_t b, Act&& act)
{
    PictureOpResult result;
    if (pictureCount <= 0 || a < 0 || b < 0)
        return result;
    if (Refused()) {
        result.status = PICOP_READ_ONLY;
        return result;
    }
    Walker walker(MakeProgress(title), db_);
    bool found = false;
    const std::vector<WalkItem> items = TakeWalk(list_, task, found);
    // The range runs from whichever id comes first to the other one.
    const auto start = std::find_if(items.begin(), items.end(),
                                    [&](const WalkItem& i) { return i.pictureId == a || i.pictureId == b; });
    if (start == items.end())
        return result;
    const int32_t endId = start->pictureId == a ? b : a;
    const auto end = std::find_if(start, items.end(), [&](const WalkItem& i) { return i.pictureId == endId; });
    if (end == items.end())
        return result;
    const auto last = end + 1;
    walker.Begin(static_cast<int32_t>(
        std::count_if(start, last, [](const WalkItem& i) { return i.state != PICSTATE_DELETED; })));
    result.status = PICOP_DONE;
    for (auto it = start; it != last; ++it) {
        walker.Serve();
        if (it->state != PICSTATE_DELETED) {
            act(*it, walker, result.count);
            walker.Step();
        }
        if (walker.Cancelled()) {
            result.status = PICOP_CANCELLED;
            break;
        }
    }
    walker.Flush();
    Changed(result.count);
    return result;
}

PictureOpResult PictureOps::CheckRange(int32_t anchorId, int32_t clickedId, int state)
{
    const uint8_t wanted = state ? PICSTATE_CHECKED : PICSTATE_NORMAL;
    return WalkRange("Searching picture for check...", anchorId, clickedId,
                     [&](const WalkItem& item, Walker& walker, int32_t& count) {
                         if (item.state != wanted)
                             walker.Change(item, kState, static_cast<char>(wanted), count);
                     });
}

PictureOpResult PictureOps::RateRange(char rating, int32_t clickedId, int32_t anchorId)
{
    // The Shift range stores "no rating" as the byte 0.
    const char stored = rating == '0' ? '\0' : rating;
    return WalkRange("Searching picture for rate it...", anchorId, clickedId,
                     [&](const WalkItem& item, Walker& walker, int32_t& count) {
                         walker.Change(item, kRating, stored, count);
                     });
}

int PictureOps::DropTaskPictures(int keepFiles)
{
    if (pictureCount <= 0)
        return 1;
    if (Refused())
        return 0;
    bool found = false;
    const std::vector<WalkItem> items = TakeWalk(list_, task, found);
    if (!found)
        return 1;
    Walker walker(MakeProgress("Deleting picture of this task..."), db_);
    walker.Begin(pictureCount);
    int32_t dropped = 0;
    for (const WalkItem& item : items) {
        walker.Serve();
        if (item.state != PICSTATE_DELETED) {
            if (keepFiles)
                walker.Change(item, kState, PICSTATE_DELETED, dropped);
            else
                DropWithFile(item.taskId, item.pictureId);
            walker.Step();
        }
        if (walker.Cancelled())
            return 0;
    }
    return 1;
}

RemovedRowPlan PlanRemovedRow(PageCounters& c, const CPictureList& list, int32_t task, int row, bool wasChecked)
{
    RemovedRowPlan plan;
    --c.rowsOnPage;
    --c.pictureCount;
    if (wasChecked)
        --c.checkedCount;
    if (c.currentPage >= c.pageCount) {
        if (c.rowsOnPage <= 0) {
            --c.pageCount;
            plan.fill = RemovedRowFill::ShowLastPage;
            return plan;
        }
    } else {
        plan.pulled = list.GetLastOfPage(task, c.pageSize, c.currentPage);
        if (plan.pulled) {
            plan.fill = RemovedRowFill::PullNext;
            ++c.rowsOnPage;
        }
        c.pageCount = (c.pictureCount - 1) / std::max(c.pageSize, 1) + 1;
    }
    plan.selectRow = std::min(row, c.rowsOnPage - 1);
    return plan;
}

} // namespace kv
