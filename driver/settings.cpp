#include "driver/settings.h"

Settings settings;

void set_defaults() { settings = Settings{}; }
int parse_options(int, const char* const*) { return 0; }
void print_usage(const char*) {}
