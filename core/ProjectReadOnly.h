#pragma once
// Set while the open project, or its picture database, could be opened only
// for reading (open elsewhere, or a file without write permission). Reset,
// create and the start of each open clear it. While it is set nothing that
// changes the project is done: the picture database refuses adds and updates.
#include <atomic>

extern std::atomic<bool> theProjectReadOnly;
