#include "driver/messages.h"

#include <cstdio>

namespace {
constexpr const char* TITLE = "Tessoir Converter v0.13";
constexpr const char* CREDIT = "paletted images to GBA data";
}  // namespace

void print_banner(bool quiet) {
    if (quiet) {
        std::printf("%s %s\n", TITLE, CREDIT);
        return;
    }
    std::printf("\n=======================\n%s\n-----------------------\n%s\n=======================\n\n", TITLE,
                CREDIT);
}

void print_status(int result, bool quiet) {
    if (!quiet) std::printf(" ... %s\n", result != 0 ? "FAILED!" : "ok");
}
