// The calls into the system behind file_io.cpp, one file per system chosen by
// CMake: file_io_posix.cpp, file_io_windows.cpp. Paths are UTF-8; on Windows
// they are widened, so that Chinese folder names work. Reasons are the
// system's words for a failure, in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/base/failure.h"
#include "core/base/file_io.h"

namespace karvelo::sys {

// The system's form of a UTF-8 path. On Windows a whole path of MAX_PATH
// (260) characters or more is given in its extended form ("\\?\C:\...",
// "\\?\UNC\server\..."), which knows no such limit, whatever the system's
// long-path setting.
std::filesystem::path pathFromUtf8(const std::string& path);

inline std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path as names are compared on the system, in UTF-8: as it is on POSIX;
// on Windows, whose names ignore case, in upper case.
std::string nameKey(const std::filesystem::path& path);

// fopen for a UTF-8 path.
std::FILE* openFile(const std::string& path, const char* mode);

// Creates the file at path, which must not exist yet, and opens it for
// writing bytes. Null with errno set (EEXIST when the name is taken) on
// failure; an existing file is never opened, let alone truncated.
std::FILE* createNewFile(const std::string& path);

// Creates the temporary file at `path` that is to replace another file, as
// createNewFile() does. On Windows the system is told to delete it when its
// last handle closes, however the program ends, until keepTemporaryFile():
// `goesWhenClosed` says whether it took that.
std::FILE* createTemporaryFile(const std::string& path, bool& goesWhenClosed);
// Makes a file that goes when closed one that stays. False with the system's
// last error set.
bool keepTemporaryFile(std::FILE* file);

// Linux: a new file without a name in the folder `folder`, for writing, which
// the system removes when it is closed unless nameUnnamedFile() names it.
// Null with errno set where the system or the folder's file system makes no
// such file (EOPNOTSUPP, EISDIR, EINVAL, ...), and on every other system
// (ENOTSUP); the caller then makes a named one.
std::FILE* createUnnamedFile(const std::string& folder);
// Gives the file from createUnnamedFile() the name `path`, which must be
// free: false with errno set (EEXIST when it is taken).
bool nameUnnamedFile(std::FILE* file, const std::string& path);

// What the open `file` is on its disk; nullopt when the system does not tell.
std::optional<FileIdentity> identityOf(std::FILE* file);

// The longest name, in bytes of UTF-8, that a file in `folder` may have.
std::size_t longestName(const std::string& folder);

// True when `error`, the errno of a failed creation of a file, says that the
// folder takes no new file from this program (no permission to add one),
// where a file in it may still be written in place.
bool folderTakesNoNewFile(int error);

// The words for an errno value. The C library's words come in the language
// and code set of the program's locale: the window and the batch tool take
// the user's, where they may be Chinese in GB 18030 or in UTF-8; in the C
// locale they are English.
std::string systemReason(int error);
// The words for an error std::filesystem reports. On Windows the C++
// library takes the system's own errors' words in the ANSI code page; the
// program asks the system for them itself, as for every other Windows error.
std::string systemReason(const std::error_code& error);

// Why a folder cannot be read or written as a file, in the system's own
// words: the C library's "Is a directory" on POSIX; on Windows what the
// system answers a program that opens a folder so ("拒绝访问" in Chinese).
std::string folderReason();

// Clears what the system keeps of the last failure (errno; on Windows also
// the system's own last error), before a call whose failure is then asked
// of openFailureReason() or writeFailureReason().
void beforeSystemCall();

// Why the open that followed beforeSystemCall() failed, `error` being its
// errno. On Windows the C runtime sets errno in the C library's English
// words, while the system's own error is in the user's language and tells a
// file that another program holds open (a sharing or lock violation) apart:
// `kind` then becomes FileInUse.
std::string openFailureReason(int error, FailureKind& kind);

// Why a write, flush or close of `file` (null once closed) that followed
// beforeSystemCall() failed. On Windows the C runtime's errno can mislead,
// so the error the system itself gave, when the call left one, is
// preferred. A write that the disk took only part of leaves none, and the C
// runtime then says "Invalid argument" (Wine's) or guesses; writing on into
// the file, which is given up anyway, asks the system why it stopped.
std::string writeFailureReason(std::FILE* file);

// Fills up to `size` bytes from byte `offset` of `file`, without using or
// moving its read position. The count, 0 at the end of the file, or -1 with
// `reason` set.
long long readAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size, std::string& reason);

// Hands bytes [from, to) of `file` to the disk without waiting for them
// (Linux); elsewhere the flush at commit does all of it. False when the
// stream could not be flushed.
bool startWriteback(std::FILE* file, unsigned long long from, unsigned long long to);

// Flushes the stream and the system's buffers to the disk.
bool flushToDisk(std::FILE* file);

// Cuts the file at `size` bytes.
bool truncateFile(std::FILE* file, unsigned long long size);

// Gives a new file the permissions and, where the system permits, the owner
// of the file it is about to replace (POSIX; on Windows the attributes pass
// on through keepAttributes() and replaceFile()).
void takeOverModeAndOwner(std::FILE* file, const std::string& old);

// What an export meets at its target.
enum class Existing {
    FileOrNothing,  // a regular file, a folder or nothing: the temporary file's way
    Stream,         // a character device or a pipe: written into as it is
    OtherSpecial,   // anything else: refused
};

// Opens a character device or a pipe at `path` for writing as it is, with
// nothing created, truncated or replaced: `stream` is then the open stream,
// or null with `reason` the system's words. Tells the other kinds apart
// without opening them. A pipe without a reader fails at once instead of
// waiting for one.
Existing openIfStream(const std::string& path, std::FILE*& stream, std::string& reason);

// A pipe whose reader has gone raises SIGPIPE on the next write, which would
// end the program. While bytes go to a pipe or device the signal is held back
// for this thread, so that the write fails with EPIPE ("Broken pipe") as any
// other failure, and a signal the write raised is taken back before it is
// let through again. Windows has no such signal: nothing is held there.
class BrokenPipeHeld {
public:
    explicit BrokenPipeHeld(bool hold);
    ~BrokenPipeHeld();
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;

private:
    bool held_ = false;           // held back here, and to be let through again
    bool heldBefore_ = false;     // it was held back already, and stays so
    bool pendingBefore_ = false;  // one was pending already, and is not taken back
};

// Windows: the attributes (hidden, archive, ...) of the file at `path`, which
// pass on to the file that replaces it, into `kept`; false when it has the
// read-only attribute, so that it is not to be replaced (Windows would refuse
// to, but not every system that runs Windows programs does). Elsewhere true,
// keeping nothing.
bool keepAttributes(const std::string& path, unsigned long& kept);

// Puts the file at `from` in the place of the one at `to`, which gets the
// attributes `kept` (Windows). False with `reason` set on failure, and `kind`
// FileInUse where another program holds the file at `to`.
bool replaceFile(const std::string& from, const std::string& to, unsigned long kept, std::string& reason,
                 FailureKind& kind);

// Maps `size` (> 0) bytes of an open file read-only into memory; null where
// the system cannot. unmapFile() gives the mapping back.
const char* mapFile(std::FILE* file, std::size_t size);
void unmapFile(const char* data, std::size_t size);

}  // namespace karvelo::sys
