#include "driver/run.h"

int run_conversion(int, const char* const*) { return 1; }
