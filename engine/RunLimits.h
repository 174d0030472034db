#pragma once
// The user's limits on a download run: the free disk space (the FREESPACE
// option), the picture limit (MAXPICTURE) and a one-folder project's 20,000
// pictures. They are a promise, so they are checked before the workers
// start, every second by the run's checker (RunMeter.h), and as each saved
// picture is counted; a picture that could not be written for want of space
// stops the run as the free-space limit does. A limit reached asks the run
// to stop at once (IRun::StopForLimit): pausing for the free space and the
// picture limit, aborting for the one-folder limit.
//
// It owns which limits were found in the run (each flag set once found,
// cleared at each start), the folder and the picture database it measures,
// and its seams (the free-space source, the one-folder count). It does not
// own the run: the run controller (RunController.h) is its IRun, and a test
// may give it one of its own, so the limits are tested without a run.
//
// Threads: Start is called on the thread that plays the user interface
// between runs, and so are the seams; CheckLimits, PictureCounted and
// PictureNotWritten on any thread (the checker's, the workers', the user
// interface's); the flags are read on any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CPictureDatabase;

class CRunLimits {
public:
    // A one-folder project holds at most this many pictures.
    static constexpr int32_t kOneFolderLimit = 20000;
    // Below this many free megabytes a picture that could not be written
    // failed for want of space, whatever the FREESPACE option says.
    static constexpr int64_t kNoRoomMB = 1;

    // Who checks the limits, and so how: the free space measured against
    // the FREESPACE option or known short, and whether the control thread
    // is stopped at once.
    enum class Check {
        BeforeWorkers,  // the start: measured; the workers, not yet started, find the link base stopped
        Running,        // the checker's tick, a counted picture: measured; the control thread stopped
        NoRoom,         // a picture not written for want of space: short; the control thread stopped
    };

    // The run the limits stop.
    class IRun {
    public:
        virtual ~IRun() = default;
        // The limits are checked only while the run is running.
        virtual bool Running() const = 0;
        // A limit was reached: takes a running run to `state`
        // (CRunController::RUN_PAUSING or RUN_ABORTING) at once, as `check`
        // has it. A run no longer running is left as it is.
        virtual void StopForLimit(int state, Check check) = 0;
    };

    explicit CRunLimits(IRun& run);
    CRunLimits(const CRunLimits&) = delete;
    CRunLimits& operator=(const CRunLimits&) = delete;

    // A run starts: no limit found yet; the free space is measured on the
    // picture folder's volume, the one-folder count in `database` (none: not
    // counted).
    void Start(const std::string& pictureFolder, CPictureDatabase* database);

    // Checks the free space and the two counts; every limit reached sets its
    // flag, then the run is asked to stop (pausing, or aborting when the
    // one-folder limit alone is reached). Only while the run is running.
    void CheckLimits(Check check);
    // A worker counted a saved picture (on its thread): every limit checked.
    void PictureCounted();
    // A worker could not write a picture (its file or its record; on its
    // thread). True when the disk is short of space, by the FREESPACE option
    // or with less than kNoRoomMB left: the run then pauses for want of it
    // and the worker keeps the link for the next run. False: the picture is
    // a failed link like any other.
    bool PictureNotWritten();

    // --- what was found (RunStatus) -------------------------------------------
    bool DiskShort() const { return m_bDiskShort.load(); }
    bool PictureLimit() const { return m_bLimitReached.load(); }
    bool OneFolderFull() const { return m_bOneFolderFull.load(); }

    // --- seams (set between runs) ----------------------------------------------
    // The free megabytes of a folder; none: the volume's own.
    void SetDiskFreeSource(std::function<uint32_t(const std::string& folder)> diskFreeMB);
    // The pictures a one-folder project may hold.
    void SetOneFolderLimit(int32_t limit) { m_oneFolderLimit = limit; }

private:
    IRun& m_run;
    std::string m_pictureFolder;
    CPictureDatabase* m_database = nullptr;
    std::atomic<bool> m_bDiskShort{false};
    std::atomic<bool> m_bLimitReached{false};
    std::atomic<bool> m_bOneFolderFull{false};
    std::function<uint32_t(const std::string& folder)> m_diskFreeMB;
    int32_t m_oneFolderLimit = kOneFolderLimit;
};

// The free-space check a running download makes: true when the picture
// folder's volume, less the room the pause files would take now (in whole
// megabytes, rounded up; none once the link base is stopped), holds less
// than the FREESPACE option asks for.
bool RunDiskShort(int64_t freeMB);
