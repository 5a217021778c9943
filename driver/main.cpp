#include <csignal>

#include "driver/front.h"
#include "driver/save_file.h"

using namespace tessoir;

int main(int argc, char** argv) {
    // A write beyond the file-size limit fails like any other write instead of ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    install_interrupt_cleanup();
    return run_command_line(argc, argv);
}
