#include "driver/save_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/scratch_dir.h"

using namespace tessoir;

namespace {

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

TEST(SaveFile, NewFilesGetTheUsualModeReplacedFilesKeepTheirsAndNoTempFileStays) {
    ScratchDir dir;
    // The mask is set so that the expected mode does not depend on who runs the test: 0666 without
    // 022 is 0644. It belongs to the whole process, so the old one is put back.
    mode_t mask = ::umask(022);
    std::string fresh = dir.file("fresh.raw");
    std::string old = dir.file("ship.raw.c");
    // The old content is much longer than the new, so a tail left over from it would show.
    write_text(old, std::string(5000, 'x'));
    ::chmod(old.c_str(), 0600);
    EXPECT_EQ(save_file(fresh, "first"), 0);
    EXPECT_EQ(save_file(old, "new"), 0);
    ::umask(mask);
    EXPECT_EQ(read_text(old), "new");
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(old.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fresh.raw", "ship.raw.c"}));
}

TEST(SaveFile, TheLongestNameADirectoryHoldsCanBeSaved) {
    ScratchDir dir;
    // Names of 255 bytes are the usual limit, so a temporary name made by adding to this one would
    // be refused.
    const std::string name(255, 'n');
    EXPECT_EQ(save_file(dir.file(name), "data"), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{name});
}

// A link at the path is replaced itself, dangling or not: the file it names is never written.
TEST(SaveFile, ALinkIsReplacedItselfNeverTheFileItNames) {
    ScratchDir dir;
    const std::string target = dir.file("real");
    write_text(target, "old");
    for (const char* named : {"real", "missing"}) {
        SCOPED_TRACE(named);
        const std::string link = dir.file("link");
        std::filesystem::remove(link);
        ASSERT_EQ(::symlink(dir.file(named).c_str(), link.c_str()), 0);
        EXPECT_EQ(save_file(link, "data"), 0);
        struct stat info {};
        ASSERT_EQ(::lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0664u & ~current_umask());
        EXPECT_EQ(read_text(link), "data");
        EXPECT_EQ(read_text(target), "old");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link", "real"}));
    }
}

// A named pipe, a device or a folder at the path is left alone and never opened (a pipe
// without a reader would hold the save for ever): the save fails at once.
TEST(SaveFile, NoPipeDeviceOrFolderIsOpenedOrReplaced) {
    ScratchDir dir;
    EXPECT_EQ(save_file(dir.file("no/such/dir/ship.raw"), "data"), ENOENT);
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0644), 0);
    std::filesystem::create_directory(dir.file("folder"));
    std::vector<std::pair<std::string, int>> cases = {{dir.file("pipe"), NOT_A_REGULAR_FILE},
                                                      {dir.file("folder"), EISDIR}};
    struct stat info {};
    const bool has_device = ::stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode);
    if (has_device) cases.push_back({"/dev/full", NOT_A_REGULAR_FILE});
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        // In a child with an alarm, so that a save that waits on the pipe fails the test.
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::alarm(10);
            ::_exit(save_file(path, std::string(200000, '1')) == error ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    ASSERT_EQ(::lstat(dir.file("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(save_error_text(dir.file("pipe"), NOT_A_REGULAR_FILE),
              "it is a named pipe, not a regular file, and is left alone");
    if (has_device) {
        EXPECT_EQ(save_error_text("/dev/full", NOT_A_REGULAR_FILE),
                  "it is a device, not a regular file, and is left alone");
    }
    EXPECT_EQ(save_error_text("x", ENOSPC), std::strerror(ENOSPC));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"folder", "pipe"}));
}

// A write that fails part-way (file size limit) leaves the old file as it was and no
// temporary file behind.
TEST(SaveFile, FailedWriteLeavesTargetUntouched) {
    ScratchDir dir;
    std::string path = dir.file("ship.map");
    write_text(path, "old");
    // The size limit and the signal setting hold for a whole process, so a child takes them on and
    // the other tests are not affected.
    pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default this signal ends the process. Once it is ignored, the write fails with EFBIG,
        // which save_file can return.
        std::signal(SIGXFSZ, SIG_IGN);
        // With 300000 bytes to write, the first 100000 fit, so the failure comes in the middle and
        // not at the start.
        rlimit limit{100000, 100000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(save_file(path, std::string(300000, 'n')) == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text(path), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ship.map"});
}

}  // namespace

namespace {

// Equal content leaves the file as it is (same inode, same time); content of the same length
// that differs, or a longer or shorter one, replaces it.
TEST(SaveFile, EqualContentLeavesTheFileUntouched) {
    ScratchDir dir;
    const std::string path = dir.file("ship.raw");
    const std::string big(200000, 'a');  // longer than one read
    struct Case {
        std::string before;
        std::string after;
        bool untouched;
    };
    const Case cases[] = {
        {"data", "data", true},      {big, big, true},           {"", "", true},
        {"data", "date", false},     {big, big + "b", false},    {big + "b", big, false},
        {big, big.substr(1) + "b", false},
    };
    for (const Case& c : cases) {
        write_text(path, c.before);
        // A fixed time in the past makes a rewrite visible even when it happens within the clock's
        // resolution of the file's creation.
        const struct timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old_time, 0), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        EXPECT_EQ(save_file(path, c.after), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(read_text(path), c.after);
        // A new inode or a new time is enough to count as replaced, so both ways of saving a file
        // would be noticed.
        EXPECT_EQ(after.st_mtime == before.st_mtime && after.st_ino == before.st_ino, c.untouched) << c.after.size();
    }
}

}  // namespace
