// File access with the system's own error texts. Paths are UTF-8; on Windows
// they are widened so that Chinese folder names work.
#include "core/base/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <new>
#include <random>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/base/large_block.h"
#include "core/base/text_codec.h"

namespace karvelo {
namespace {

std::filesystem::path pathFromUtf8(const std::string& path) {
    std::filesystem::path native(std::u8string(path.begin(), path.end()));
#ifdef _WIN32
    // A whole path of MAX_PATH (260) characters or more is given to the
    // system in its extended form ("\\?\C:\...", "\\?\UNC\server\..."),
    // which knows no such limit, whatever the system's long-path setting.
    const std::wstring& wide = native.native();
    if (wide.size() >= MAX_PATH - 12 && native.is_absolute() && wide.rfind(L"\\\\?\\", 0) != 0) {
        const std::wstring normal = native.lexically_normal().make_preferred().native();
        if (normal.rfind(L"\\\\", 0) == 0) return std::filesystem::path(L"\\\\?\\UNC\\" + normal.substr(2));
        return std::filesystem::path(L"\\\\?\\" + normal);
    }
#endif
    return native;
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::FILE* openFile(const std::string& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wide = pathFromUtf8(path).wstring();
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(wide.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

#ifdef _WIN32
// The system's words for a Windows error, in the user's language and in
// UTF-8, without the closing full stop and line end.
std::string windowsReason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\u3002'))
        wide.pop_back();
    if (wide.empty()) return "Windows error " + std::to_string(error);
    return utf8FromPath(std::filesystem::path(wide));
}
#endif

// The C library's words come in the language and code set of the program's
// locale: the window and the batch tool take the user's, where they may be
// Chinese in GB 18030 or in UTF-8; in the C locale they are English. They are
// handed on in UTF-8, which every caller decodes; ASCII stays as it is.
std::string utf8FromLocaleText(const std::string& text) {
    if (isAscii(text)) return text;
#ifdef _WIN32
    // The C runtime's words are in the ANSI code page.
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return text;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return utf8FromPath(std::filesystem::path(wide));
#else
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
#endif
}

std::string systemReason(int error) { return utf8FromLocaleText(std::generic_category().message(error)); }

// Opening a file: the C runtime sets errno, in the C library's English words
// on Windows, while the system's own error is in the user's language and tells
// a file that another program holds open (a sharing or lock violation) apart.
void beforeOpenCall() {
    errno = 0;
#ifdef _WIN32
    SetLastError(0);
#endif
}

#ifdef _WIN32
// The errors by which Windows says that another program holds the file.
bool heldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }
#endif

// Why the open that followed beforeOpenCall() failed; `kind` becomes
// FileInUse where another program holds the file.
std::string openFailureReason(int error, [[maybe_unused]] FailureKind& kind) {
#ifdef _WIN32
    const DWORD windowsError = GetLastError();
    if (heldByAnotherProgram(windowsError)) kind = FailureKind::FileInUse;
    if (windowsError != 0) return windowsReason(windowsError);
#endif
    return systemReason(error);
}

// The reason for an error std::filesystem reports. On Windows the C++
// library takes the system's own errors' words in the ANSI code page; the
// program asks the system for them itself, as for every other Windows error.
std::string systemReason(const std::error_code& error) {
#ifdef _WIN32
    if (error.category() == std::system_category()) return windowsReason(static_cast<DWORD>(error.value()));
#endif
    return utf8FromLocaleText(error.message());
}

// Writing, flushing and closing report their failures through these: the
// reason is the system's. On Windows the C runtime's errno can mislead, so
// the error the system itself gave, when the call left one, is preferred. A
// write that the disk took only part of leaves none, and the C runtime then
// says "Invalid argument" (Wine's) or guesses; writing on into the file,
// which is given up anyway, asks the system why it stopped.
void beforeWriteCall() {
    errno = 0;
#ifdef _WIN32
    SetLastError(0);
#endif
}

std::string writeFailureReason([[maybe_unused]] std::FILE* file) {
#ifdef _WIN32
    DWORD error = GetLastError();
    if (error == 0 && file) {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
        const char probe = 0;
        DWORD written = 0;
        if (handle != INVALID_HANDLE_VALUE && !WriteFile(handle, &probe, 1, &written, nullptr)) error = GetLastError();
    }
    if (error != 0) return windowsReason(error);
#endif
    return systemReason(errno ? errno : EIO);
}

// Large files are handed to the disk while they are still being written, a
// few MiB at a time, so that the flush at commit waits for the last piece
// only. Linux starts the writeback without waiting for it; elsewhere the
// flush at commit does all of it.
constexpr unsigned long long kWritebackStep = 4ull << 20;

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
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// Follows a chain of symbolic links to the name it ends at, which need not
// exist yet: writing through a link then changes the file it leads to, and
// the link itself stays as the user made it.
bool followLinks(const std::string& path, std::string& end, std::string& reason) {
    namespace fs = std::filesystem;
    fs::path current = pathFromUtf8(path);
    for (int hops = 0; hops <= 40; ++hops) {  // the kernel's own limit
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) {
            end = utf8FromPath(current);
            return true;
        }
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) {
            reason = systemReason(ec);
            return false;
        }
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    reason = systemReason(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    return false;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ec);
}

// Gives a new file the permissions and, where the system permits, the owner
// of the file it is about to replace. Only root may give a file to another
// user; anyone else may at most give it one of their own groups.
void takeOverModeAndOwner([[maybe_unused]] std::FILE* file, [[maybe_unused]] const std::string& old) {
#ifndef _WIN32
    struct stat status {};
    if (::stat(old.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    const int fd = fileno(file);
    // When the owner may not be given, the group alone may be; when neither,
    // the new file stays the writer's.
    [[maybe_unused]] const bool owned =
        ::fchown(fd, status.st_uid, status.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), status.st_gid) == 0;
    // After the owner, since a change of owner clears the set-id bits.
    ::fchmod(fd, status.st_mode & 07777);
#endif
}

bool truncateFile(std::FILE* file, unsigned long long size) {
#ifdef _WIN32
    return _chsize_s(_fileno(file), static_cast<long long>(size)) == 0;
#else
    return ::ftruncate(fileno(file), static_cast<off_t>(size)) == 0;
#endif
}

// What an export meets at its target.
enum class Existing {
    FileOrNothing,  // a regular file, a folder or nothing: the temporary file's way
    Stream,         // a character device or a pipe: written into as it is
    OtherSpecial,   // anything else: refused
};

// Opens a character device or a pipe at `path` for writing as it is, with
// nothing created, truncated or replaced: `stream` is then the open stream,
// or null with `reason` the system's words. Tells the other kinds apart
// without opening them.
Existing openIfStream(const std::string& path, std::FILE*& stream, std::string& reason) {
    stream = nullptr;
#ifdef _WIN32
    // Only a handle tells its kind (GetFileType). A file that cannot be
    // opened for writing here is not a device the program could use; the
    // temporary file's way then says why it cannot be written.
    const std::wstring wide = pathFromUtf8(path).wstring();
    const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Existing::FileOrNothing;
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_DISK) {
        CloseHandle(handle);
        return Existing::FileOrNothing;
    }
    if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
        CloseHandle(handle);
        return Existing::OtherSpecial;
    }
    // The handle is kept: a pipe opened a second time would be a second client.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        reason = systemReason(errno ? errno : EIO);
        CloseHandle(handle);
        return Existing::Stream;
    }
    stream = _fdopen(fd, "wb");
    if (!stream) {
        reason = systemReason(errno ? errno : EIO);
        _close(fd);
    }
    return Existing::Stream;
#else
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
#endif
}

// A pipe whose reader has gone raises SIGPIPE on the next write, which would
// end the program. While bytes go to a pipe or device the signal is held back
// for this thread, so that the write fails with EPIPE ("Broken pipe") as any
// other failure, and a signal the write raised is taken back before it is
// let through again.
class BrokenPipeHeld {
public:
    explicit BrokenPipeHeld([[maybe_unused]] bool hold) {
#ifndef _WIN32
        if (!hold) return;
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        wasPending_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        held_ = pthread_sigmask(SIG_BLOCK, &pipeSignal_, &before_) == 0;
#endif
    }
    ~BrokenPipeHeld() {
#ifndef _WIN32
        if (!held_) return;
        sigset_t pending;
        sigemptyset(&pending);
        if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            while (sigtimedwait(&pipeSignal_, nullptr, &now) == -1 && errno == EINTR) {}
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
#endif
    }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

private:
#ifndef _WIN32
    sigset_t pipeSignal_{};
    sigset_t before_{};
    bool wasPending_ = false;
    bool held_ = false;
#endif
};

std::string temporaryNameBeside(const std::string& target) {
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = target + ".part-";
    for (int i = 0; i < 8; ++i) name += digits[random() % 36];
    return name;
}

}  // namespace

std::FILE* createNewFile(const std::string& path) {
#ifdef _WIN32
    // The Windows C runtime's fopen knows no "x": it would truncate a file
    // that exists. The exclusive creation is asked of the system itself.
    const std::wstring wide = pathFromUtf8(path).wstring();
    const int fd = _wopen(wide.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        _close(fd);
        _wremove(wide.c_str());
        errno = error;
    }
    return file;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
#ifdef _WIN32
    // Folders open only with backup semantics; asking for no access at all
    // opens what is in use by others too.
    const std::wstring wide = pathFromUtf8(path).wstring();
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
#endif
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        freeBlock(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() { freeBlock(data_, size_); }

struct ByteBufferAccess {
    static bool grow(ByteBuffer& buffer, std::size_t size) {
        const std::size_t old = buffer.size_;
        char* block = static_cast<char*>(resizeBlock(buffer.data_, old, size));
        if (!block) return false;
        buffer.data_ = block;
        buffer.size_ = size;
        // Huge pages come as they are first written, two MiB at a time,
        // without taking memory for growth room that is never used.
        if (!blockOnHugePages(size)) prefaultMemory(block + old, size - old);
        return true;
    }
};

void prefaultMemory([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
    // A song list of a million songs is written into some hundred MiB of
    // fresh memory; on a virtual machine a page fault costs microseconds.
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096;
    if (bytes < 64 * kPage) return;
    // So large a block lies on huge pages if the system offers them, which
    // come as fast when first written; asking ahead would only fill memory
    // that growth room may never use.
    if (blockOnHugePages(bytes)) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

void ByteBuffer::resize(std::size_t newSize) {
    if (newSize <= size_) {
        shrink(newSize);
        return;
    }
    if (!ByteBufferAccess::grow(*this, newSize)) throw std::bad_alloc();
}

void ByteBuffer::shrink(std::size_t newSize) {
    if (newSize >= size_) return;
    if (newSize == 0) {
        freeBlock(data_, size_);
        data_ = nullptr;
        size_ = 0;
        return;
    }
    // Should the system have no smaller block to give, the block stays as it is.
    if (char* block = static_cast<char*>(resizeBlock(data_, size_, newSize))) {
        data_ = block;
        size_ = newSize;
    }
}

FileReader::~FileReader() {
    if (file_) std::fclose(file_);
}

bool FileReader::open(const std::string& path) {
    failure_.path = path;
    std::error_code ec;
    const auto fsPath = pathFromUtf8(path);
    if (std::filesystem::is_directory(fsPath, ec)) {
        failure_.reason = systemReason(EISDIR);
        return false;
    }
    beforeOpenCall();
    file_ = openFile(path, "rb");
    if (!file_) {
        failure_.reason = openFailureReason(errno ? errno : ENOENT, failure_.kind);
        return false;
    }
    const auto size = std::filesystem::file_size(fsPath, ec);
    sizeHint_ = ec ? 0 : static_cast<std::size_t>(size);
    return true;
}

long long FileReader::read(char* buffer, std::size_t size) {
    if (!file_) return -1;
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, file_);
    if (got < size && std::ferror(file_)) {
        failure_.reason = systemReason(errno ? errno : EIO);
        return -1;
    }
    return static_cast<long long>(got);
}

long long FileReader::readAt(std::uint64_t offset, char* buffer, std::size_t size, std::string& reason) const {
    if (!file_) return -1;
#ifdef _WIN32
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, DWORD{1} << 30));
    if (!ReadFile(handle, buffer, asked, &got, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        reason = windowsReason(error);
        return -1;
    }
    return static_cast<long long>(got);
#else
    for (;;) {
        const ssize_t got = ::pread(fileno(file_), buffer, size, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long long>(got);
        if (errno == EINTR) continue;
        reason = systemReason(errno);
        return -1;
    }
#endif
}

AtomicFileWriter::AtomicFileWriter(std::string targetPath) : target_(std::move(targetPath)) { failure_.path = target_; }

AtomicFileWriter::~AtomicFileWriter() { discard(); }

bool AtomicFileWriter::fail(const std::string& reason) {
    if (!failed_) {
        failed_ = true;
        failure_.reason = reason;
    }
    discard();
    return false;
}

bool AtomicFileWriter::open() {
    std::error_code ec;
    if (std::filesystem::is_directory(pathFromUtf8(target_), ec)) return fail(systemReason(EISDIR));
    // The target's own name, not the end of its links: /dev/stdout leads
    // through /proc to a pipe that has no name of its own.
    std::string streamReason;
    switch (openIfStream(target_, file_, streamReason)) {
        case Existing::Stream:
            if (!file_) return fail(streamReason);
            stream_ = true;
            return true;
        case Existing::OtherSpecial:
            failure_.kind = FailureKind::NotARegularFile;
            return fail({});
        case Existing::FileOrNothing:
            break;
    }
    std::string linkReason;
    if (!followLinks(target_, destination_, linkReason)) return fail(linkReason);
    if (!keepAttributes()) return fail({});
    int err = 0;
    std::string reason;
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
        tempPath_ = temporaryNameBeside(destination_);
        beforeOpenCall();
        file_ = createNewFile(tempPath_);  // never reuse an existing file
        err = errno ? errno : EIO;
        if (!file_) reason = openFailureReason(err, failure_.kind);
        if (!file_ && err != EEXIST) break;
    }
    if (!file_) {
        tempPath_.clear();
        // A folder that takes no new file may still hold a file the user may
        // write, as the system's own editors and office programs do.
        if (isRegularFile(destination_) && openInPlace()) return true;
        return fail(reason);
    }
    takeOverModeAndOwner(file_, destination_);
    return true;
}

bool AtomicFileWriter::openInPlace() {
    std::FILE* file = openFile(destination_, "r+b");
    if (!file) return false;
    try {
        char piece[65536];
        std::size_t got = 0;
        while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) oldBytes_.append(piece, got);
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        oldBytes_.clear();
        return false;
    }
    if (std::ferror(file) || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        oldBytes_.clear();
        return false;
    }
    file_ = file;
    inPlace_ = true;
    written_ = 0;
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes) {
    if (failed_ || !file_) return false;
    if (bytes.empty()) return true;
    const BrokenPipeHeld held(stream_);
    beforeWriteCall();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail(writeFailureReason(file_));
    written_ += bytes.size();
    if (!inPlace_ && !stream_ && written_ - writebackStarted_ >= kWritebackStep) {
        if (!startWriteback(file_, writebackStarted_, written_)) return fail(writeFailureReason(file_));
        writebackStarted_ = written_;
    }
    return true;
}

bool AtomicFileWriter::commit() {
    if (failed_ || !file_) return false;
    if (inPlace_) return commitInPlace();
    if (stream_) {
        // A device or pipe keeps nothing to flush to a disk (fsync would
        // fail on one); its bytes have arrived once the stream has handed
        // them over.
        const BrokenPipeHeld held(true);
        beforeWriteCall();
        if (std::fflush(file_) != 0) return fail(writeFailureReason(file_));
        std::FILE* file = std::exchange(file_, nullptr);
        beforeWriteCall();
        if (std::fclose(file) != 0) return fail(writeFailureReason(nullptr));
        return true;
    }
    beforeWriteCall();
    if (!flushToDisk(file_)) return fail(writeFailureReason(file_));
    std::FILE* file = std::exchange(file_, nullptr);
    beforeWriteCall();
    if (std::fclose(file) != 0) return fail(writeFailureReason(nullptr));
    if (!replaceWithTemporary()) return false;
    tempPath_.clear();
    return true;
}

#ifdef _WIN32
bool AtomicFileWriter::keepAttributes() {
    // A read-only file stays as it is; Windows would refuse to replace it,
    // but not every system that runs Windows programs does. The other
    // attributes (hidden, archive, ...) pass to the file that replaces it.
    const DWORD attributes = GetFileAttributesW(pathFromUtf8(destination_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        failure_.kind = FailureKind::ReadOnlyFile;
        return false;
    }
    keptAttributes_ = attributes;
    return true;
}

bool AtomicFileWriter::replaceWithTemporary() {
    const std::wstring from = pathFromUtf8(tempPath_).wstring();
    const std::wstring to = pathFromUtf8(destination_).wstring();
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            // Replacing a file that another program holds open (without
            // letting it be deleted) can be refused as a matter of access;
            // asking to delete it tells that case apart.
            const HANDLE probe = CreateFileW(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe != INVALID_HANDLE_VALUE) {
                CloseHandle(probe);
            } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
                error = ERROR_SHARING_VIOLATION;
            }
        }
        if (heldByAnotherProgram(error)) failure_.kind = FailureKind::FileInUse;
        return fail(windowsReason(error));
    }
    if (keptAttributes_ != 0 && keptAttributes_ != FILE_ATTRIBUTE_NORMAL)
        SetFileAttributesW(to.c_str(), keptAttributes_);
    return true;
}
#else
bool AtomicFileWriter::keepAttributes() { return true; }

bool AtomicFileWriter::replaceWithTemporary() {
    std::error_code ec;
    std::filesystem::rename(pathFromUtf8(tempPath_), pathFromUtf8(destination_), ec);
    return ec ? fail(systemReason(ec)) : true;
}
#endif

bool AtomicFileWriter::commitInPlace() {
    beforeWriteCall();
    if (std::fflush(file_) != 0) return fail(writeFailureReason(file_));
    if (!truncateFile(file_, written_) || !flushToDisk(file_)) return fail(writeFailureReason(file_));
    std::FILE* file = std::exchange(file_, nullptr);
    beforeWriteCall();
    if (std::fclose(file) != 0) return fail(writeFailureReason(nullptr));
    inPlace_ = false;
    oldBytes_.clear();
    oldBytes_.shrink_to_fit();
    return true;
}

// Writes the old bytes back over what was written in place. The blocks they
// filled are still the file's, so this succeeds even on a full disk.
bool AtomicFileWriter::restoreInPlace() {
    std::FILE* file = openFile(destination_, "r+b");
    if (!file) return false;
    const bool ok = std::fwrite(oldBytes_.data(), 1, oldBytes_.size(), file) == oldBytes_.size() &&
                    std::fflush(file) == 0 && truncateFile(file, oldBytes_.size()) && flushToDisk(file);
    return std::fclose(file) == 0 && ok;
}

void AtomicFileWriter::discard() {
    if (inPlace_) {
        // The stream may still hold new bytes; they reach the file on closing
        // and are then overwritten with the old ones.
        if (file_) std::fclose(std::exchange(file_, nullptr));
        if (written_ > 0 || failed_) {
            if (!restoreInPlace()) {
                if (failure_.reason.empty()) failure_.reason = systemReason(errno ? errno : EIO);
                failure_.kind = FailureKind::WriteLeftIncomplete;
            }
        }
        inPlace_ = false;
        oldBytes_.clear();
        return;
    }
    if (file_) {
        // Closing hands a device or pipe what the stream still holds.
        const BrokenPipeHeld held(stream_);
        std::fclose(std::exchange(file_, nullptr));
    }
    if (!tempPath_.empty()) {
        std::error_code ec;
        std::filesystem::remove(pathFromUtf8(tempPath_), ec);
        tempPath_.clear();
    }
}

Outcome writeFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    if (writer.open() && writer.write(bytes) && writer.commit()) return {};
    return writer.failure();
}

}  // namespace karvelo
