#pragma once
// The rows of a run's error database (the project's "Project.log"), read
// straight from the file as a test sees what the run left.
#include <string>
#include <vector>

namespace kvtest {

struct ErrorRow {
    std::string url;
    std::string title;
    std::string ref;
    int level = 0;
    std::string err;
};
// In the order they were written; none when the file cannot be read.
std::vector<ErrorRow> ReadErrorRows(const std::string& path);
// Each row as "url err".
std::vector<std::string> ReadErrorTexts(const std::string& path);

} // namespace kvtest
