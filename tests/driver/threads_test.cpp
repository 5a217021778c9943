// The threads of the write pass: they leave the interrupts to the saving thread, so that an
// interrupt never leaves a temporary file behind, and a thread that cannot be started leaves
// fewer to run on.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/bmp_writer.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// `count` noisy pictures p0.bmp, p1.bmp, ... of side x side pixels, 16 colours, in dir; their
// names.
std::vector<std::string> make_pictures(const ScratchDir& dir, int count, uint32_t side) {
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);
    std::vector<std::string> names;
    std::mt19937 rng(5);
    for (int p = 0; p < count; ++p) {
        std::vector<uint8_t> pixels(size_t{side} * side);
        for (uint8_t& pixel : pixels) pixel = static_cast<uint8_t>(rng() % 16);
        names.push_back(std::string("p").append(std::to_string(p)).append(".bmp"));
        EXPECT_TRUE(write_bmp8(dir.file(names.back()), side, side, pixels, palette));
    }
    return names;
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// The blocked-signal mask of a thread of a process, from /proc; false when it is gone.
bool blocked_signals(pid_t pid, const std::string& thread, unsigned long long& mask) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + thread + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigBlk:")) return std::sscanf(line.c_str() + 7, "%llx", &mask) == 1;
    return false;
}

// Every thread the run starts holds SIGINT, SIGTERM and SIGHUP back, so that the saving thread
// alone takes them; looked at in /proc while a run with four threads packs its pictures.
TEST(Interrupts, WorkerThreadsLeaveTheSignalsToTheSavingThread) {
    ScratchDir dir;
    std::vector<std::string> args = {"tessoir", "-q", "-Z", "--codec=aplib", "--jobs=4"};
    for (const std::string& name : make_pictures(dir, 16, 256)) args.push_back(name);
    const pid_t child = start_program(TESSOIR_EXE, args, dir.path);
    ASSERT_NE(child, -1);
    const unsigned long long wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    int workers_seen = 0;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        std::error_code gone;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(child) + "/task", gone)) {
            const std::string thread = task.path().filename().string();
            unsigned long long mask = 0;
            if (thread == std::to_string(child) || !blocked_signals(child, thread, mask)) continue;
            // A thread caught as it starts or ends can show another mask for a moment (seen once
            // in some hundred runs under load); a worker that takes interrupts does so all along.
            if ((mask & wanted) != wanted) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (!blocked_signals(child, thread, mask)) continue;
            }
            ++workers_seen;
            EXPECT_EQ(mask & wanted, wanted)
                << "thread " << thread << " takes interrupts (mask " << std::hex << mask << ")";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    if (workers_seen == 0) GTEST_SKIP() << "the run ended before its threads could be looked at";
}

// Runs with four threads interrupted by SIGINT or SIGTERM at random moments: each ends by its
// signal (or, interrupted too late, completes), and none leaves a temporary file.
TEST(Interrupts, RunsInterruptedAtRandomMomentsLeaveNoTemporaryFile) {
    ScratchDir dir;
    std::vector<std::string> args = {"tessoir", "-q", "-m", "-o", "out", "--jobs=4"};
    for (const std::string& name : make_pictures(dir, 200, 32)) args.push_back(name);
    const std::string out = dir.file("out");
    // The shorter of two whole runs, each into an empty folder as the interrupted ones.
    double whole_run = 1e9;
    for (int round = 0; round < 2; ++round) {
        fs::remove_all(out);
        fs::create_directory(out);
        const auto start = Clock::now();
        ASSERT_EQ(run_program(TESSOIR_EXE, args, dir.path).status, 0);
        whole_run = std::min(whole_run, std::chrono::duration<double>(Clock::now() - start).count());
    }

    constexpr int RUNS = 100;
    std::mt19937 rng(26);
    std::uniform_real_distribution<double> moment(0.0, whole_run);
    int ended_by_signal = 0;
    for (int run = 0; run < RUNS; ++run) {
        fs::remove_all(out);
        fs::create_directory(out);
        const int signal_number = run % 2 == 0 ? SIGINT : SIGTERM;
        const pid_t child = start_program(TESSOIR_EXE, args, dir.path);
        ASSERT_NE(child, -1);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(rng)));
        ::kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool by_signal = WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
        EXPECT_TRUE(by_signal || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
        ended_by_signal += by_signal;
        for (const std::string& name : files_in(out))
            EXPECT_FALSE(name.starts_with(".tessoir-")) << "run " << run << " left " << name;
    }
    EXPECT_GE(ended_by_signal, RUNS / 4);
}

// With room for only some of its 64 threads (an address-space limit: each wants its stack), the
// run goes on with as many as could be started and writes what one thread writes.
TEST(Threads, ThreadsThatCannotBeStartedLeaveFewerToRunOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot start under an address-space limit";
#endif
    ScratchDir dir;
    std::vector<std::string> pictures = make_pictures(dir, 64, 128);
    auto args = [&](const char* jobs, const char* folder) {
        std::vector<std::string> list = {"-q", "-m", "-o", folder, jobs};
        list.insert(list.end(), pictures.begin(), pictures.end());
        return list;
    };
    fs::create_directory(dir.file("one"));
    fs::create_directory(dir.file("many"));
    const ProgramResult one = run_tessoir(args("--jobs=1", "one"), dir.path);
    ASSERT_EQ(one.status, 0) << one.err;
    const ProgramResult many = run_tessoir_forked(args("--jobs=64", "many"), dir.path, [] {
        rlimit limit{200'000u << 10, 200'000u << 10};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.out, one.out);
    const std::vector<std::string> names = files_in(dir.file("one"));
    EXPECT_EQ(files_in(dir.file("many")).size(), names.size());
    for (const std::string& name : names)
        EXPECT_EQ(read_bytes(dir.file("many/" + name)), read_bytes(dir.file("one/" + name))) << name;
}

}  // namespace
