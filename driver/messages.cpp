#include "driver/messages.h"

void print_banner(bool) {}
void print_status(int, bool) {}
