/*
 * Turns the project's OpenReport into texts for the user. For a failure, a table of faults with
 * one shared text shape is searched first, and faults that need other values are handled by a
 * switch. For a notice, a sentence on dropped task bytes comes first. A paragraph on picture-list
 * damage follows, and each part adds the name of its kept copy when there is one.
 */
#include "engine/ProjectOpenReport.h"

#include <cstring>

#include "core/PictureDatabase.h"
#include "core/Project.h"
#include "core/ProjectErrors.h"
#include "platform/text/Text.h"
#include "res/Strings.h"

namespace {

// The texts by fault, each with the file's name for its first "%s".
struct FaultText {
    int fault;
    int text;
};
// A fault listed here returns from the loop before the switch below is reached.
constexpr FaultText kFaultTexts[] = {
    {CProject::OPEN_NOT_FOUND, 62322},  {CProject::OPEN_EMPTY, 62324},      {CProject::OPEN_NOT_PROJECT, 62325},
    {CProject::OPEN_LAYOUT, 62326},     {CProject::OPEN_CUT_HEADER, 62327}, {CProject::OPEN_NO_TASK, 62328},
    {CProject::OPEN_NO_MEMORY, 62329},  {CProject::OPEN_CANNOT_KEEP, 62330},
};

constexpr int kCannotOpen = 62323;
constexpr int kListCannotOpen = 62331;
constexpr int kListCannotKeep = 62332;
constexpr int kListDamaged = 62340;
constexpr int kOtherError = 62333;
constexpr int kTasksDropped = 62334;
constexpr int kRecordsDropped = 62335;
constexpr int kRecordsAtLeastDropped = 62361;  // the damage may hide more records than it shows
constexpr int kListWasEmpty = 62336;
constexpr int kListUnreadable = 62337;
constexpr int kPicturesStay = 62338;
constexpr int kCopyKept = 62339;
constexpr int kNothingLost = 62360;
constexpr int kMaybeLost = 62362;  // records may be lost, none for certain

std::string Shown(const std::string& path)
{
    return kv::DisplayUtf8(path);
}

std::string Text(int id, std::initializer_list<std::string> values)
{
    // Loads the string by id and fills its placeholders with the values in order.
    return kv::FillIn(kv::LoadString(id), values);
}

void AddSentence(std::string& text, const std::string& sentence)
{
    // Joins sentences with a single space, with none before the first.
    if (!text.empty())
        text += ' ';
    text += sentence;
}

} // namespace

std::string ProjectOpenFailureText(const CProject& project)
{
    const CProject::OpenReport& report = project.GetOpenReport();
    const std::string file = Shown(report.file);
    for (const FaultText& f : kFaultTexts) {
        if (f.fault == report.fault)
            return Text(f.text, {file});
    }
    switch (report.fault) {
    case CProject::OPEN_OK:
        // OPEN_OK with a nonzero last error still yields a text carrying that error number.
        if (project.GetLastError() == 0)
            return {};
        return Text(kOtherError, {file, std::to_string(project.GetLastError())});
    case CProject::OPEN_CANCELLED:
        return {};
    case CProject::OPEN_CANNOT_OPEN:
        // report.error is read as an errno value and shown with its system message.
        return Text(kCannotOpen, {file, std::strerror(report.error)});
    case CProject::OPEN_PICTURE_LIST: {
        // A write error picks the cannot-keep text, a magic or format error the damaged text, and
        // anything else the cannot-open text; each names the list file, not the project file.
        const int id = report.error == PRJERR_WRITE                                    ? kListCannotKeep
                       : report.error == PRJERR_MAGIC || report.error == PRJERR_FORMAT ? kListDamaged
                                                                                       : kListCannotOpen;
        return Text(id, {Shown(report.listFile)});
    }
    default:
        return Text(kOtherError, {file, std::to_string(project.GetLastError())});
    }
}

std::string ProjectOpenNoticeText(const CProject& project)
{
    const CProject::OpenReport& report = project.GetOpenReport();
    std::string text;
    // The tasks sentence, and its kept copy, appear only when some bytes were dropped.
    if (report.droppedBytes > 0) {
        AddSentence(text, Text(kTasksDropped, {Shown(report.file), std::to_string(report.droppedBytes)}));
        if (!report.keptAs.empty())
            AddSentence(text, Text(kCopyKept, {Shown(report.keptAs)}));
    }
    const CPictureDatabase::OpenDamage& list = report.listDamage;
    if (list.kind == CPictureDatabase::DAMAGE_NONE)
        return text;
    // A blank line separates the task part from the list part only when both exist.
    if (!text.empty())
        text += "\n\n";
    // Damage that dropped nothing for certain gets the nothing-lost text, without the
    // pictures-stay sentence.
    if (list.dropped == 0 && !list.atLeast) {
        text += Text(kNothingLost, {Shown(report.listFile)});
        if (!list.keptAs.empty())
            AddSentence(text, Text(kCopyKept, {Shown(list.keptAs)}));
        return text;
    }
    std::string about;
    switch (list.kind) {
    case CPictureDatabase::DAMAGE_EMPTY:
        about = Text(kListWasEmpty, {Shown(report.listFile)});
        break;
    case CPictureDatabase::DAMAGE_UNREADABLE:
        about = Text(kListUnreadable, {Shown(report.listFile)});
        break;
    // Example: dropped = 3 with atLeast set picks the at-least text, filled with "3" and then the
    // list file name. When dropped = 0, atLeast must be set to reach here, and the maybe-lost text
    // is used.
    default:
        if (list.dropped == 0)
            about = Text(kMaybeLost, {Shown(report.listFile)});
        else
            about = Text(list.atLeast ? kRecordsAtLeastDropped : kRecordsDropped,
                         {std::to_string(list.dropped), Shown(report.listFile)});
        break;
    }
    text += about;
    // This text has no placeholders, so it is loaded without filling.
    AddSentence(text, kv::LoadString(kPicturesStay));
    if (!list.keptAs.empty())
        AddSentence(text, Text(kCopyKept, {Shown(list.keptAs)}));
    return text;
}
