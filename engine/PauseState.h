#pragma once
// The state a paused run leaves in the project data folder, one set of three
// files that describe one moment of the run:
//   "Pause.m01"  the links already visited  }  engine/PauseFile.h
//   "Pause.m02"  the links still to fetch    }
//   "Pause.m03"  the partial pictures a stop kept (engine/PartialFiles.h)
// Every caller reaches them through this object: it saves, loads, drops and
// sets aside the three together.
//
// A save is in force all at once. The three are written completely into a
// fresh folder beside them ("Pause.set.XXXXXX"), which is then renamed to
// "Pause.set": that rename is the moment the new set replaces the old one.
// Its files are then moved over the old ones and the folder goes. A set
// found in "Pause.set" (the program was killed between the two) is moved in
// the same way before the files are next read, written or deleted, so the
// three found are always those of one save. A save that fails before the
// rename leaves the old set as it was; a work folder left by a kill is
// removed when the state is next loaded. In the set an empty "Pause.m03"
// stands for "no partial picture": moving it in deletes the old list.
// Each file keeps its own format, so files of older versions (or written by
// hand) load as they are.
//
// Threads: the thread that plays the user interface, or the run's checker
// for the automatic save while a run is on (never both at once).
#include <string>

namespace kv {
class IProgress;
}

class CPauseState {
public:
    // The pause state whose files are "<base>.m01", "<base>.m02" and
    // "<base>.m03" (base: the data folder followed by "Pause").
    CPauseState(std::string base);  // NOLINT: callers that hold the base pass it
    // The pause state of the project data folder `dataFolder` (with its "/").
    static CPauseState InFolder(const std::string& dataFolder);
    // The pause state of the open project.
    static CPauseState OfProject();

    const std::string& Base() const { return m_base; }
    std::string VisitedFile() const;
    std::string QueueFile() const;
    std::string PartialsFile() const;

    // True when both files of the queue are there: a paused run to resume.
    bool HasQueue() const;

    // Saves theLinkBase's visited set and queue with thePartialFiles' list,
    // as one set. With nothing queued nothing is written and the old set
    // stays. False when the set could not be written: the old set stays
    // whole.
    bool Save() const;
    // thePartialFiles becomes the set's list (none when it has none).
    // Nothing is deleted.
    void LoadPartials() const;
    // theLinkBase takes the set's queue (CLinkBase::LoadQueue, whose results
    // it returns); a damaged queue sets the whole set aside.
    int LoadQueue(kv::IProgress* dialog) const;
    // Nothing will continue the paused run: its partial pictures still
    // partial are deleted (none that a record of the open project names),
    // then its three files.
    void Drop() const;
    // Only the partial pictures and their list: a run that starts over
    // instead of resuming the queue.
    void DropPartials() const;
    // The three files kept for a look, out of the way of the next run: each
    // is renamed to end in ".damaged", replacing an older one of that name.
    void SetAside() const;

private:
    std::string File(const char* extension) const { return m_base + extension; }
    // "<base>.set": a saved set not yet moved in.
    std::string SetFolder() const;
    // Moves a saved set in, when one waits; false when it could not be.
    bool FinishSave() const;
    // Removes a saved set that waits, without moving it in.
    void DiscardSave() const;
    // Removes work folders of saves that never completed.
    void RemoveUnfinishedWork() const;

    std::string m_base;
};
