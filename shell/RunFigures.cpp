#include "shell/RunFigures.h"

double g_dTotalKBytes = 0;
uint32_t g_nRunStartTick = 0;
int g_bResumeQueue = 0;
