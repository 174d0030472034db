#pragma once
// The error database of the last run ("Project.log" in the project data
// folder) as the Report view uses it between runs: its rows, and moving rows
// back to the head of the download queue. Each call opens the file on its
// own connection; a folder without the file has no rows (opening would
// create one). The run writes the same file through CLinkBase.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ProjectFileNames.h"

class CLinkBase;

namespace kv {

// One row of table err as the Report view lists it.
struct ErrorLogRow {
    int64_t id = 0;
    std::string url;
    std::string type;
    std::string error;
};

class CErrorLog {
public:
    // `dataFolder` with its trailing "/", or empty without a project.
    CErrorLog(const std::string& dataFolder, CLinkBase& base);

    // The file's path, or empty when there is none to open.
    const std::string& Path() const { return m_path; }

    // Every row with no NULL field, in id order. A missing table (a project
    // never run) or a damaged file gives the rows read so far.
    std::vector<ErrorLogRow> Rows() const;
    // The run's notes (how its pages were analysed), in the order said: no
    // link's failure, so never moved to the queue. None in a file without
    // them.
    std::vector<std::string> Notes() const;

    // Deletes every row, then queues its link at the head of the queue. 1
    // when done (also with no file); 0 when the database failed: nothing was
    // queued, the rows stay, and `error` says why.
    int MoveAllToQueue(std::string& error);
    // The same for the rows of `ids` (in any order; ids the table no longer
    // holds are passed over). The rows leave in one transaction.
    int MoveToQueue(std::vector<int64_t> ids, std::string& error);

private:
    std::string m_path;
    CLinkBase& m_base;
};

} // namespace kv
