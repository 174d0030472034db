/*
 * Holds the one process-wide read-only flag; it starts cleared.
 */
#include "core/ProjectReadOnly.h"

std::atomic<bool> theProjectReadOnly{false};
