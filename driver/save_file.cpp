#include "driver/save_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>

namespace tessoir {

namespace {

// The temporary file being written, for the interrupt handler; the process's one piece of
// shared state, and only ever touched by the save in progress.
char g_pending_temp[4096];
std::atomic<bool> g_pending{false};

void on_interrupt(int signal_number) {
    if (g_pending.load()) ::unlink(g_pending_temp);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A file descriptor closed on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the close's own failure.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Holds back the interrupts that remove temporary files while one is being created and made
// known to the handler, so that none can be left behind unknown.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal_number);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};

// The temporary file beside the target: removed unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {
        if (path_.size() < sizeof g_pending_temp) {
            std::memcpy(g_pending_temp, path_.c_str(), path_.size() + 1);
            g_pending.store(true);
        }
    }
    ~TempFile() {
        if (!committed_) ::unlink(path_.c_str());
        g_pending.store(false);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    void commit() { committed_ = true; }

private:
    std::string path_;
    bool committed_ = false;
};

int write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        data.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

mode_t creation_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0664 & ~mask;
}

// Whether the regular file already holds exactly this content. Opened without waiting and
// without following a link, and read only if it is still that file.
bool holds_content(const std::string& path, const struct stat& info, std::string_view content) {
    if (static_cast<uint64_t>(info.st_size) != content.size()) return false;
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (fd.get() == -1) return false;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != info.st_ino ||
        opened.st_dev != info.st_dev)
        return false;
    std::string buffer(64 * 1024, '\0');
    size_t offset = 0;
    while (offset < content.size()) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const size_t n = static_cast<size_t>(got);
        if (offset + n > content.size() || content.compare(offset, n, std::string_view(buffer.data(), n)) != 0)
            return false;
        offset += n;
    }
    char extra = 0;
    return ::read(fd.get(), &extra, 1) == 0;
}

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

}  // namespace

int save_file(const std::string& path, std::string_view content) {
    // Whatever is at the path is replaced, a link itself included (never the file it names), so
    // that a link in an output folder cannot send the data elsewhere. A folder, a named pipe, a
    // device or a socket is left alone: opening one could wait for ever or write elsewhere.
    struct stat info {};
    const bool exists = ::lstat(path.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) return EISDIR;
    if (exists && !S_ISLNK(info.st_mode) && !S_ISREG(info.st_mode)) return NOT_A_REGULAR_FILE;
    const bool regular = exists && S_ISREG(info.st_mode);
    // A file the user has made read-only stays as it is, as it would if opened for writing.
    if (regular && ::access(path.c_str(), W_OK) != 0) return errno;
    // Content that is already there stays untouched, modification time and all: a rebuild then
    // recompiles nothing that depends on it, and pays for no replace-by-rename.
    if (regular && holds_content(path, info, content)) return 0;

    // A short name beside the path, so that any name the directory can hold can be saved.
    const size_t slash = path.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".tessoir-XXXXXX";
    std::optional<InterruptsHeld> held(std::in_place);
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() == -1) return errno;
    TempFile guard(temp);
    held.reset();
    // A file that is replaced keeps its permission bits, as it would if truncated in place.
    if (::fchmod(fd.get(), regular ? (info.st_mode & 07777) : creation_mode()) != 0) return errno;
    if (const int error = write_all(fd.get(), content); error != 0) return error;
    if (const int error = fd.close(); error != 0) return error;
    if (::rename(temp.c_str(), path.c_str()) != 0) return errno;
    guard.commit();
    return 0;
}

std::string save_error_text(const std::string& path, int error) {
    if (error != NOT_A_REGULAR_FILE) return std::strerror(error);
    struct stat info {};
    const char* kind = ::lstat(path.c_str(), &info) == 0 ? kind_of(info.st_mode) : "something else";
    return std::string("it is ") + kind + ", not a regular file, and is left alone";
}

void install_interrupt_cleanup() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, on_interrupt);
}

}  // namespace tessoir
