// Runs a program as a child process and collects its standard streams and exit status.
//
// Children are started with posix_spawn, not fork: the test process may be large (sanitizer
// shadow memory) or hold the emulator and its threads, and copying it for every run of the
// converter or the toolchain is slow and unsafe. Only what spawning cannot set up (resource
// limits, another user) goes through the forked variant, in small test processes.
// Every child runs with LC_ALL=C, so the diagnostics the tests look for are in English.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // exit status; -1 when the program could not start or did not exit normally
    std::string out;
    std::string err;  // when it could not start: why
};

// args[0] is the program's argv[0]; a program without "/" is looked up in PATH. cwd empty
// keeps the current directory. stdout_path, when given, receives standard output in place of
// ProgramResult::out (/dev/full, say).
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = "",
                          const std::string& stdout_path = "");

// The same through fork: in_child runs in the child just before the program starts.
ProgramResult run_program_forked(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd, const std::function<void()>& in_child);

// Starts the program with its streams on /dev/null and returns at once: its process id, or -1
// when it cannot start. The caller waits for it (waitpid).
pid_t start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd = "");

// The converter under test (TESSOIR_EXE); its argv[0] is "tessoir".
ProgramResult run_tessoir(const std::vector<std::string>& options, const std::string& cwd = "",
                          const std::string& stdout_path = "");
ProgramResult run_tessoir_forked(const std::vector<std::string>& options, const std::string& cwd,
                                 const std::function<void()>& in_child);
