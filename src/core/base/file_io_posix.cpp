// The POSIX calls behind file_io.cpp (Linux's own writeback hint included).
#include "core/base/file_io_system.h"

#include <cerrno>
#include <climits>
#include <cwchar>
#include <optional>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"

namespace karvelo {
namespace sys {
namespace {

// The C library's words in the locale's code set, handed on in UTF-8, which
// every caller decodes; ASCII stays as it is.
std::string utf8FromLocaleText(const std::string& text) {
    if (isAscii(text)) return text;
    std::string out;
    std::mbstate_t state{};
    const char* next = text.data();
    const char* const end = next + text.size();
    while (next < end) {
        wchar_t c = 0;
        std::size_t used = std::mbrtowc(&c, next, static_cast<std::size_t>(end - next), &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            c = L'\uFFFD';  // not of the locale's code set: one byte becomes U+FFFD
            used = 1;
            state = std::mbstate_t{};
        } else if (used == 0) {
            used = 1;  // a zero byte inside the text
        }
        appendUtf8(out, static_cast<char32_t>(c));
        next += used;
    }
    return out;
}

}  // namespace

std::filesystem::path pathFromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string nameKey(const std::filesystem::path& path) { return utf8FromPath(path); }

std::FILE* openFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::FILE* createNewFile(const std::string& path) { return std::fopen(path.c_str(), "wbx"); }

std::FILE* createTemporaryFile(const std::string& path, bool& goesWhenClosed) {
    goesWhenClosed = false;
    return createNewFile(path);
}

bool keepTemporaryFile(std::FILE*) { return true; }

std::FILE* createUnnamedFile([[maybe_unused]] const std::string& folder) {
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // Named later through /proc/self/fd (linkat with AT_EMPTY_PATH would need a
    // privilege): without /proc, it could not be named, and a named file is
    // made instead.
    struct stat opened {};
    struct stat named {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::fstat(fd, &opened) != 0 || ::stat(link.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        errno = ENOTSUP;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
#else
    errno = ENOTSUP;
    return nullptr;
#endif
}

bool nameUnnamedFile(std::FILE* file, const std::string& path) {
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
    return ::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

std::optional<FileIdentity> identityOf(std::FILE* file) {
    struct stat status {};
    if (::fstat(fileno(file), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The folder's file system may take fewer than NAME_MAX bytes (eCryptfs);
// one that says it takes more (vfat counts in bytes of its own) is held to
// NAME_MAX, which every name of it fits.
std::size_t longestName(const std::string& folder) {
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 && longest < NAME_MAX ? static_cast<std::size_t>(longest) : std::size_t{NAME_MAX};
}

bool folderTakesNoNewFile(int error) { return error == EACCES || error == EPERM; }

std::string systemReason(int error) { return utf8FromLocaleText(std::generic_category().message(error)); }

std::string systemReason(const std::error_code& error) { return utf8FromLocaleText(error.message()); }

std::string folderReason() { return systemReason(EISDIR); }

void beforeSystemCall() { errno = 0; }

std::string openFailureReason(int error, FailureKind&) { return systemReason(error); }

std::string writeFailureReason(std::FILE*) { return systemReason(errno ? errno : EIO); }

long long readAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size, std::string& reason) {
    for (;;) {
        const ssize_t got = ::pread(fileno(file), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long long>(got);
        if (errno == EINTR) continue;
        reason = systemReason(errno);
        return -1;
    }
}

bool startWriteback([[maybe_unused]] std::FILE* file, [[maybe_unused]] unsigned long long from,
                    [[maybe_unused]] unsigned long long to) {
#ifdef __linux__
    if (std::fflush(file) != 0) return false;
    sync_file_range(fileno(file), static_cast<off64_t>(from), static_cast<off64_t>(to - from),
                    SYNC_FILE_RANGE_WRITE);  // a hint: its failure changes nothing
#endif
    return true;
}

bool flushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}

bool truncateFile(std::FILE* file, unsigned long long size) {
    return ::ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
}

// Only root may give a file to another user; anyone else may at most give it
// one of their own groups.
void takeOverModeAndOwner(std::FILE* file, const std::string& old) {
    struct stat status {};
    if (::stat(old.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    const int fd = fileno(file);
    // When the owner may not be given, the group alone may be; when neither,
    // the new file stays the writer's.
    [[maybe_unused]] const bool owned =
        ::fchown(fd, status.st_uid, status.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) == 0;
    // After the owner, since a change of owner clears the set-id bits.
    ::fchmod(fd, status.st_mode & 07777);
}

Existing openIfStream(const std::string& path, std::FILE*& stream, std::string& reason) {
    stream = nullptr;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return Existing::FileOrNothing;
    if (!S_ISCHR(status.st_mode) && !S_ISFIFO(status.st_mode)) return Existing::OtherSpecial;
    // A pipe without a reader would hold open() until one comes; asked not to
    // wait, it fails at once (ENXIO). The writes then wait as usual.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = systemReason(errno);
        return Existing::Stream;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !(S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode))) {
        ::close(fd);  // something else took its place meanwhile: left alone
        return Existing::OtherSpecial;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 || !(stream = ::fdopen(fd, "wb"))) {
        reason = systemReason(errno ? errno : EIO);
        ::close(fd);
    }
    return Existing::Stream;
}

namespace {

sigset_t pipeSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    return signals;
}

bool pipeSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

BrokenPipeHeld::BrokenPipeHeld(bool hold) {
    if (!hold) return;
    const sigset_t signals = pipeSignal();
    pendingBefore_ = pipeSignalPending();
    sigset_t before;
    held_ = pthread_sigmask(SIG_BLOCK, &signals, &before) == 0;
    heldBefore_ = held_ && sigismember(&before, SIGPIPE) == 1;
}

BrokenPipeHeld::~BrokenPipeHeld() {
    if (!held_) return;
    const sigset_t signals = pipeSignal();
    if (!pendingBefore_ && pipeSignalPending()) {
        const timespec now{};
        while (sigtimedwait(&signals, nullptr, &now) == -1 && errno == EINTR) {}
    }
    if (!heldBefore_) pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

bool keepAttributes(const std::string&, unsigned long&) { return true; }

bool replaceFile(const std::string& from, const std::string& to, unsigned long, std::string& reason, FailureKind&) {
    std::error_code ec;
    std::filesystem::rename(pathFromUtf8(from), pathFromUtf8(to), ec);
    if (!ec) return true;
    reason = systemReason(ec);
    return false;
}

const char* mapFile(std::FILE* file, std::size_t size) {
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
    return data == MAP_FAILED ? nullptr : static_cast<const char*>(data);
}

void unmapFile(const char* data, std::size_t size) { munmap(const_cast<char*>(data), size); }

}  // namespace sys

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileIdentity> standardOutputIdentity() {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::string runningProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : sys::utf8FromPath(program.parent_path());
}

}  // namespace karvelo
