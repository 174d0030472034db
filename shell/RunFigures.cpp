/*
 * Defines g_bResumeQueue, a global int outside namespace kv, starting at zero.
 */
#include "shell/RunFigures.h"

int g_bResumeQueue = 0;
