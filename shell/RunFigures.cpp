#include "shell/RunFigures.h"

double g_dTotalKBytes = 0;
uint32_t g_nRunStartTick = 0;
