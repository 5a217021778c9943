// Runs a program as a child process and collects its standard streams and exit status.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// argv[0] is args[0]; cwd empty keeps the current directory.
// in_child runs in the child just before the program starts (to set limits, say).
inline ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd = "", const std::function<void()>& in_child = {}) {
    char out_name[] = "/tmp/tessoir_out_XXXXXX";
    char err_name[] = "/tmp/tessoir_err_XXXXXX";
    const int out_fd = mkstemp(out_name);
    const int err_fd = mkstemp(err_name);
    ProgramResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        if (in_child) in_child();
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    close(out_fd);
    close(err_fd);
    result.out = read_whole_file(out_name);
    result.err = read_whole_file(err_name);
    unlink(out_name);
    unlink(err_name);
    return result;
}

// Runs the converter; its argv[0] is "tessoir".
inline ProgramResult run_tessoir(const std::vector<std::string>& options, const std::string& cwd = "",
                                 const std::function<void()>& in_child = {}) {
    std::vector<std::string> args{"tessoir"};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(TESSOIR_EXE, args, cwd, in_child);
}
