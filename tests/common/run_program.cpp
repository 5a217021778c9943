/*
 * Runs child programs with their output sent to files in a ScratchDir, which are read back once
 * the child has ended. Files, unlike pipes, need no reader while the child runs, so a child with
 * much output cannot block. spawn and wait_for are the two halves of run_program; the forked
 * variant does its own setup between fork and exec and shares only wait_for. ChildArgs prepares
 * argv and environment for both ways.
 */
#include "common/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "common/scratch_dir.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// The strings behind a child's argv and environment, alive until it has started.
struct ChildArgs {
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;

    // argv points into the caller's strings, so args must outlive this object.
    explicit ChildArgs(const std::vector<std::string>& args) {
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // An inherited LC_ALL is left out, since with two entries of one name it would be unclear
        // which one the child sees.
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::strncmp(*entry, "LC_ALL=", 7) != 0) env.emplace_back(*entry);
        env.emplace_back("LC_ALL=C");
        // The pointers are taken only after env is complete: a later push_back could reallocate it
        // and move the strings.
        for (std::string& entry : env) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
};

// Spawns the program with standard output and error on the two files; -1 and the reason when
// it cannot start.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
            const std::string& out_path, const std::string& err_path, std::string* why) {
    ChildArgs child_args(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added. The output files are opened before the
    // directory changes, so relative output paths refer to the parent's directory, not to cwd.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t child = -1;
    // posix_spawnp returns the error number itself, which is why the message uses that and not
    // errno.
    const int spawned =
        posix_spawnp(&child, program.c_str(), &actions, nullptr, child_args.argv.data(), child_args.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) return child;
    *why = "cannot run " + program + ": " + std::strerror(spawned);
    return -1;
}

// Waits for the child and reads what it wrote; out_path empty: its standard output went
// elsewhere.
ProgramResult wait_for(pid_t child, const std::string& out_path, const std::string& err_path) {
    ProgramResult result;
    int status = 0;
    // A signal that arrives in the test process can interrupt the wait, which is then simply
    // repeated.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    // A child killed by a signal has no exit status and is reported as -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!out_path.empty()) result.out = read_text(out_path);
    result.err = read_text(err_path);
    return result;
}

std::vector<std::string> tessoir_args(const std::vector<std::string>& options) {
    std::vector<std::string> args{"tessoir"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

}  // namespace

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& stdout_path) {
    // Must live until wait_for has read the files, because its destructor deletes them.
    ScratchDir streams;
    const std::string out_path = stdout_path.empty() ? streams.file("out") : stdout_path;
    ProgramResult result;
    const pid_t child = spawn(program, args, cwd, out_path, streams.file("err"), &result.err);
    if (child < 0) return result;
    return wait_for(child, stdout_path.empty() ? out_path : "", streams.file("err"));
}

ProgramResult run_program_forked(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& cwd, const std::function<void()>& in_child) {
    ScratchDir streams;
    const std::string out_path = streams.file("out"), err_path = streams.file("err");
    // Built before the fork, so the child need not allocate memory for its arguments.
    ChildArgs child_args(args);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit leaves without running destructors or exit handlers, so the child does not remove
        // the parent's scratch directory. Any failure before or at exec therefore reaches the
        // caller as status 127, not as the -1 of run_program.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        if (in_child) in_child();
        execvpe(program.c_str(), child_args.argv.data(), child_args.envp.data());
        _exit(127);
    }
    if (child < 0) return {-1, "", "cannot fork: " + std::string(std::strerror(errno))};
    return wait_for(child, out_path, err_path);
}

pid_t start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    std::string why;
    // The reason for a failed start is dropped; the caller sees only -1.
    return spawn(program, args, cwd, "/dev/null", "/dev/null", &why);
}

ProgramResult run_tessoir(const std::vector<std::string>& options, const std::string& cwd,
                          const std::string& stdout_path) {
    return run_program(TESSOIR_EXE, tessoir_args(options), cwd, stdout_path);
}

ProgramResult run_tessoir_forked(const std::vector<std::string>& options, const std::string& cwd,
                                 const std::function<void()>& in_child) {
    return run_program_forked(TESSOIR_EXE, tessoir_args(options), cwd, in_child);
}
