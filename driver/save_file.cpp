#include "driver/save_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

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

int save_in_place(const std::string& path, std::string_view content) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664));
    if (fd.get() == -1) return errno;
    if (const int error = write_all(fd.get(), content); error != 0) return error;
    return fd.close();
}

}  // namespace

int save_file(const std::string& path, std::string_view content) {
    // Devices, pipes and the like are written where they are: a rename would replace them.
    // A link to a regular file is followed, so that the file behind it gets the new data.
    std::string target = path;
    struct stat info {};
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (exists && S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr) return save_in_place(path, content);
        target = resolved;
        std::free(resolved);
        exists = ::stat(target.c_str(), &info) == 0;
    }
    if (exists && !S_ISREG(info.st_mode)) return save_in_place(path, content);
    // A file the user has made read-only stays as it is, as it would if opened for writing.
    if (exists && ::access(target.c_str(), W_OK) != 0) return errno;

    // A short name beside the target, so that any name the directory can hold can be saved.
    const size_t slash = target.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".tessoir-XXXXXX";
    // The interrupt handler knows of the temporary file from the moment it exists: an
    // interrupt between its creation and its registration waits until both are done.
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signal_number);
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
    const int create_error = fd.get() == -1 ? errno : 0;
    std::optional<TempFile> guard;
    if (create_error == 0) guard.emplace(temp);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (create_error != 0) return create_error;
    // A file that is replaced keeps its permission bits, as it would if truncated in place.
    if (::fchmod(fd.get(), exists ? (info.st_mode & 07777) : creation_mode()) != 0) return errno;
    if (const int error = write_all(fd.get(), content); error != 0) return error;
    if (const int error = fd.close(); error != 0) return error;
    if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
    guard->commit();
    return 0;
}

void install_interrupt_cleanup() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, on_interrupt);
}
