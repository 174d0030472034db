/*
 * Checks the command update rules against a separate listing of them. DesignRules groups command
 * ids, each group with an oracle lambda giving the expected Expect for a CommandState and id, and
 * StateOf turns a 14-bit number into a CommandState. The main test first checks that no id sits in
 * two groups and that every command in Commands() has a group. It then runs ApplyUpdateRule on a
 * fresh CmdUI for every id in every one of the 16384 states and compares the applied, enabled,
 * check and radio results. The other tests spot-check concrete states and the task sort order
 * toggle.
 */
#include "shell/CommandRules.h"

#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "res/CommandIds.h"
#include "res/CommandTable.h"

using namespace kv;

namespace {

// One command's expected outcome. If applied is false, ApplyUpdateRule must return false and
// nothing else is compared. A check of -1 means CheckChanged must stay false, while 0 or 1 must be
// set with the given radio flag.
struct Expect {
    bool applied = true;
    bool enabled = true;
    int check = -1;      // -1: the rule sets no check
    bool radio = false;
};

using Oracle = std::function<Expect(const CommandState&, uint32_t id)>;

// Shorthand for a rule that is applied and sets only the enabled flag, never a check.
Expect On(bool enabled) { return {true, enabled, -1, false}; }

// The update rules as the design lists them, group by group, written apart
// from the table so that a command put in the wrong group shows.
std::vector<std::pair<std::vector<uint32_t>, Oracle>> DesignRules()
{
    // Commands enabled in every state, with no check set.
    std::vector<uint32_t> always = {111,   2000,  32787, 32850, 32851, 32852, 32853, 32855, 32886, 32892,
                                    32893, 32894, 32897, 32899, 32904, 32905, 32906, 57664, 57665, 57667};
    // The inclusive bound adds eight ids, 40000 through 40007.
    for (uint32_t id = 40000; id <= 40007; ++id)
        always.push_back(id);
    // Commands enabled exactly when there is a current picture, plus the six ids 32921 through
    // 32926 added below.
    std::vector<uint32_t> current = {32842, 32847, 32848, 32849, 32884, 32885};
    for (uint32_t id = 32921; id <= 32926; ++id)
        current.push_back(id);
    return {
        {always, [](const CommandState&, uint32_t) { return On(true); }},
        {{32832}, [](const CommandState& s, uint32_t) { return Expect{true, true, s.projectPaneVisible, false}; }},
        {{32840}, [](const CommandState& s, uint32_t) { return Expect{true, true, s.previewPaneVisible, false}; }},
        {{32896}, [](const CommandState& s, uint32_t) { return Expect{true, true, s.dropBoxVisible, false}; }},
        {{32902}, [](const CommandState& s, uint32_t) { return Expect{true, true, s.autoSelect, false}; }},
        {{32792, 32813}, [](const CommandState& s, uint32_t) { return On(s.runActive && !s.runStopping); }},
        {{32799, 32907}, [](const CommandState& s, uint32_t) { return On(!s.runActive); }},
        {{32800, 32887, 32888, 32889, 32891, 32900, 32858, 32859, 32860, 32862, 32864, 32869, 32927},
         [](const CommandState& s, uint32_t) { return On(!s.runActive && !s.readOnly && s.projectOpen); }},
        {{32797, 32798, 32803, 32821},
         [](const CommandState& s, uint32_t) { return On(s.tasksTab && !s.readOnly && s.projectOpen); }},
        {{32822},
         [](const CommandState& s, uint32_t) {
             // All five conditions must hold. For example, a selected task on the tasks tab is
             // still disabled once the project is read-only.
             return On(s.tasksTab && s.taskSelected && !s.runActive && !s.readOnly && s.projectOpen);
         }},
        {{32827}, [](const CommandState& s, uint32_t) { return On(!s.runActive && s.tasksTab && s.projectOpen); }},
        {{57600, 57601}, [](const CommandState& s, uint32_t) { return On(!s.runActive && s.tasksTab); }},
        {{32828, 32841}, [](const CommandState& s, uint32_t) { return On(s.profilesTab); }},
        {{32829},
         [](const CommandState& s, uint32_t) { return On(s.profilesTab && s.profileSelected && !s.runActive); }},
        {current, [](const CommandState& s, uint32_t) { return On(s.currentPicture); }},
        {{32843},
         [](const CommandState& s, uint32_t) {
             // Enabled needs a writable project with a current picture. The check is still set
             // without a picture, to 0 rather than left alone, so CheckChanged must be true in
             // every state.
             return Expect{true, !s.readOnly && s.currentPicture, s.currentPicture && s.currentPictureChecked, false};
         }},
        {{32844, 32846},
         [](const CommandState& s, uint32_t) {
             // Only the pairing of an active run with auto-select disables it. A run without
             // auto-select, or auto-select without a run, leaves it enabled if the other
             // conditions hold.
             return On(!s.readOnly && !(s.runActive && s.autoSelect) && s.currentPicture);
         }},
        {{32845}, [](const CommandState& s, uint32_t) { return On(s.currentPicture && !(s.runActive && s.autoSelect)); }},
        {{32908, 32909, 32910, 32911},
         [](const CommandState& s, uint32_t) { return On(s.currentPicture && s.pictureLoaded); }},
        {{32895, 32912}, [](const CommandState& s, uint32_t) { return On(!s.runActive && s.projectOpen); }},
        {{32915, 32917, 32918},
         [](const CommandState& s, uint32_t id) {
             // Maps 32915 to 1, 32917 to 0 and anything else in the group (32918) to 2. Only the
             // command matching taskSortKind is checked, as a radio. When taskSortKind is -1, none
             // is checked, but the check is still set.
             const int kind = id == 32915 ? 1 : id == 32917 ? 0 : 2;
             return Expect{true, s.projectOpen, s.taskSortKind == kind, true};
         }},
        {{57603}, [](const CommandState& s, uint32_t) { return On(!s.readOnly && s.projectOpen); }},
        {{32835, 32836, 32871, 32872, 32874, 32875, 32876, 32877, 32878, 32879, 32880, 32881, 32882, 32913, 32919,
          57670, 32903},
         [](const CommandState&, uint32_t) { return Expect{false}; }},
        {{57616, 57669, 57680, 57681}, [](const CommandState&, uint32_t) { return On(true); }},
        {{59392}, [](const CommandState& s, uint32_t) { return Expect{true, true, s.toolbarVisible, false}; }},
        {{59393}, [](const CommandState& s, uint32_t) { return Expect{true, true, s.statusBarVisible, false}; }},
    };
}

// Each bit sets one flag: 1 run, 2 read-only, 4 project, 8 profiles tab instead of tasks tab, 16
// and 32 selections, 64 current picture, 128 loaded, 256 checked, 512 auto-select. Bit 1024 drives
// all five pane and bar flags with alternating polarity, so every visibility check sees both
// values. Bits 11 and 12 give the sort kind, and 8192 gives the stop under way.
CommandState StateOf(unsigned bits)
{
    CommandState s;
    s.runActive = bits & 1;
    s.readOnly = bits & 2;
    s.projectOpen = bits & 4;
    // The two tabs are made exclusive, so no state has both or neither.
    s.tasksTab = !(bits & 8);
    s.profilesTab = bits & 8;
    s.taskSelected = bits & 16;
    s.profileSelected = bits & 32;
    s.currentPicture = bits & 64;
    s.pictureLoaded = bits & 128;
    s.currentPictureChecked = bits & 256;
    s.autoSelect = bits & 512;
    const bool shown = bits & 1024;
    s.projectPaneVisible = shown;
    s.previewPaneVisible = !shown;
    s.dropBoxVisible = shown;
    s.toolbarVisible = !shown;
    s.statusBarVisible = shown;
    // Maps the two bits 0..3 to kinds -1..2. For example, bits 4096 give (4096 >> 11) & 3 = 2, so
    // the kind is 1.
    s.taskSortKind = int((bits >> 11) & 3) - 1;
    s.runStopping = bits & 8192;
    return s;
}

} // namespace

// Every command's rule against every combination of run, stop under way,
// read-only, project, tab, selections, current picture, auto-select, bars and
// sort kind.
TEST(CommandRules, EveryCommandFollowsItsDesignRuleInEveryState)
{
    // Grouping is checked once before the sweep, so an id placed in two groups is reported here
    // rather than as conflicting expectations.
    const auto rules = DesignRules();
    std::set<uint32_t> covered;
    for (const auto& [ids, oracle] : rules)
        for (uint32_t id : ids)
            EXPECT_TRUE(covered.insert(id).second) << id << " is in two groups";
    // Coverage runs one way only: every table command needs a group, but a group id absent from
    // the table is still swept without complaint.
    for (const CommandInfo& c : Commands())
        EXPECT_TRUE(covered.count(c.id)) << c.name << " has no rule in the test";

    int failures = 0;
    // 1u << 14 covers all 14 state bits. The failure cap stops the sweep early, so one broken rule
    // does not print thousands of lines.
    for (unsigned bits = 0; bits < (1u << 14) && failures < 20; ++bits) {
        const CommandState s = StateOf(bits);
        for (const auto& [ids, oracle] : rules) {
            for (uint32_t id : ids) {
                const Expect want = oracle(s, id);
                // A new CmdUI for each command and state, so no flag or check set by an earlier
                // call can leak into this comparison.
                CmdUI ui(id);
                const bool applied = ApplyUpdateRule(id, s, ui);
                bool ok = applied == want.applied;
                // When the rule is not applied, enabled and check are ignored, since the caller
                // would fall back to other handling.
                if (ok && applied) {
                    ok = ui.IsEnabled() == want.enabled;
                    // Bool fields of the state convert to 0 or 1 inside the oracle, so the
                    // comparison with Check() is on ints.
                    if (want.check >= 0)
                        ok = ok && ui.CheckChanged() && ui.Check() == want.check && ui.IsRadio() == want.radio;
                    else
                        ok = ok && !ui.CheckChanged();
                }
                if (!ok) {
                    ADD_FAILURE() << "command " << id << " state bits " << bits << ": enabled " << ui.IsEnabled()
                                  << " check " << ui.Check() << " applied " << applied;
                    ++failures;
                }
            }
        }
    }
}

// The design's own examples.
TEST(CommandRules, ProfilesTabReadOnlyAndAutoSelectExamples)
{
    // The return value of ApplyUpdateRule is ignored here, so an unapplied rule reports whatever a
    // fresh CmdUI holds.
    const auto enabled = [](uint32_t id, const CommandState& s) {
        CmdUI ui(id);
        ApplyUpdateRule(id, s, ui);
        return ui.IsEnabled();
    };
    // A state on the profiles tab with both selections made and a project open, but no run or
    // picture.
    CommandState profiles;
    profiles.projectOpen = true;
    profiles.tasksTab = false;
    profiles.profilesTab = true;
    profiles.taskSelected = true;
    profiles.profileSelected = true;
    // Each of these must be disabled in the profiles-tab state, and each command in the next list
    // enabled.
    for (uint32_t id : {ID_FILE_NEW, ID_FILE_OPEN, ID_TASK_NEW, ID_TASK_REMOVE, ID_PICTURE_SEARCH, ID_TASK_RENAME,
                        ID_TASK_ENABLE_ALL})
        EXPECT_FALSE(enabled(id, profiles)) << id;
    for (uint32_t id : {ID_PROFILE_NEW, ID_PROFILE_REMOVE, ID_PROFILE_RENAME, ID_TASK_START})
        EXPECT_TRUE(enabled(id, profiles)) << id;  // Start has no tab condition

    // A read-only project with a current picture. The first list must be disabled and the second
    // must stay enabled.
    CommandState readOnly;
    readOnly.projectOpen = true;
    readOnly.readOnly = true;
    readOnly.currentPicture = true;
    for (uint32_t id : {ID_FILE_SAVE, ID_TASK_START, ID_PICTURE_CHECK, ID_PICTURE_DELETE, ID_PICTURE_MOVE_TO,
                        ID_PICTURE_CHECK_ALL, ID_DATABASE_REBUILD_THUMBNAILS, ID_PROJECT_SET_PASSWORD})
        EXPECT_FALSE(enabled(id, readOnly)) << id;
    for (uint32_t id : {ID_PICTURE_VIEW, ID_PICTURE_COPY_TO, ID_PICTURE_SHELL_OPEN, ID_PICTURE_SHELL_EDIT,
                        ID_PICTURE_PROPERTIES, ID_PICTURE_SLIDE_SHOW, ID_WALLPAPER_CENTERED, ID_WALLPAPER_TILED,
                        ID_WALLPAPER_RESTORE})
        EXPECT_TRUE(enabled(id, readOnly)) << id;

    // With a run active and auto-select on, the three picture commands are disabled. Turning
    // auto-select off below, with the run still active, enables them again.
    CommandState running;
    running.projectOpen = true;
    running.runActive = true;
    running.currentPicture = true;
    running.autoSelect = true;
    for (uint32_t id : {ID_PICTURE_DELETE, ID_PICTURE_COPY_TO, ID_PICTURE_MOVE_TO})
        EXPECT_FALSE(enabled(id, running)) << id;
    running.autoSelect = false;
    for (uint32_t id : {ID_PICTURE_DELETE, ID_PICTURE_COPY_TO, ID_PICTURE_MOVE_TO})
        EXPECT_TRUE(enabled(id, running)) << id;

    // A default-constructed state has no project or picture.
    EXPECT_TRUE(enabled(ID_WALLPAPER_RESTORE, CommandState{}));  // no picture needed
}

TEST(CommandRules, TaskSortOrderFlipsOnTheSameKindAndStartsAscendingOnAnother)
{
    // Starts with no kind chosen (-1). Each choose call passes the previous kind and order to
    // NextTaskSortOrder, then records the new kind.
    int kind = -1;
    int order = 1;
    const auto choose = [&](uint32_t id) {
        const int k = TaskSortKindOf(id);
        order = NextTaskSortOrder(kind, order, k);
        kind = k;
        return std::pair(kind, order);
    };
    // From kind -1 the first pick gives order 1. Repeating the same kind alternates 1, 0, 1, 0.
    // Switching to another kind restarts at 1, whatever the previous order was.
    EXPECT_EQ(choose(ID_TASK_SORT_BY_NAME), std::pair(1, 1));
    EXPECT_EQ(choose(ID_TASK_SORT_BY_NAME), std::pair(1, 0));
    EXPECT_EQ(choose(ID_TASK_SORT_BY_NAME), std::pair(1, 1));
    EXPECT_EQ(choose(ID_TASK_SORT_BY_NAME), std::pair(1, 0));
    EXPECT_EQ(choose(ID_TASK_SORT_BY_URL), std::pair(2, 1));
    EXPECT_EQ(choose(ID_TASK_SORT_BY_TIME), std::pair(0, 1));
    // A command that is not a sort command yields kind -1.
    EXPECT_EQ(TaskSortKindOf(ID_TASK_START), -1);
}
