#include <csignal>

#include "driver/run.h"

int main(int argc, char** argv) {
    // A write beyond the file-size limit fails like any other write instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    return run_conversion(argc, argv);
}
