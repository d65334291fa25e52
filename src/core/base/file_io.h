// The files the program works on: read piece by piece, written all or
// nothing, and known by what they are on their disk. Paths are UTF-8. Failures are values naming the file and the
// system's reason in UTF-8; the caller decides how to show them. The calls into the system are in file_io_posix.cpp and
// file_io_windows.cpp, one per system.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/failure.h"
#include "core/base/interrupt_cleanup.h"

namespace karvelo {

// What a file is on its disk, whatever name leads to it: two names (through
// links, hard links or other spellings) have the same identity exactly when
// they name the same file.
struct FileIdentity {
    std::uint64_t volume = 0;  // the device (POSIX), the volume's serial number (Windows)
    std::uint64_t index = 0;   // the inode (POSIX), the file index (Windows)
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file that `path` leads to, links followed; nullopt
// when there is no such file or the system does not tell.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// The spelling of `path` by which the system tells names apart: absolute,
// the links of the part that exists followed, and on Windows in one case,
// so that two spellings of one name give one key, whether the file exists
// or not.
std::string pathKey(const std::string& path);

// Whether two paths lead to one file: the same file on disk, or, where
// either does not exist yet, the same name (pathKey).
bool sameFile(const std::string& a, const std::string& b);

// The identity of what standard output goes to, where it is a file the
// system can tell (a file, a pipe, a device); nullopt otherwise.
std::optional<FileIdentity> standardOutputIdentity();

// The folder of the running program's file (UTF-8, links followed); empty
// when the system does not tell.
std::string runningProgramFolder();

// Reads a file piece by piece, so that a large file never needs a buffer of
// its own size.
class FileReader {
public:
    FileReader() = default;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // False with failure() set for a folder or a file that cannot be opened.
    bool open(const std::string& path);
    // Fills up to `size` bytes; returns the count, 0 at the end of the file,
    // or -1 with failure() set.
    long long read(char* buffer, std::size_t size);
    // Fills up to `size` bytes from byte `offset` of the file, without using
    // or moving the read position of read(), so that several threads may read
    // different parts of the file at once. Returns the count, 0 at the end of
    // the file, or -1 with `reason` set to the system's words.
    long long readAt(std::uint64_t offset, char* buffer, std::size_t size, std::string& reason) const;
    // The file's size when it was opened (0 when the system cannot tell).
    std::size_t sizeHint() const { return sizeHint_; }
    // A CannotRead failure (on Windows FileInUse when another program holds
    // the file); its reason is empty while nothing failed.
    const Failure& failure() const { return failure_; }

private:
    friend class MappedFile;

    std::FILE* file_ = nullptr;
    std::size_t sizeHint_ = 0;
    Failure failure_{FailureKind::CannotRead, {}, {}};
};

// A whole file's bytes in memory, mapped rather than copied: the system
// reads a page where it is first touched, and keeps none of it as the
// program's own memory. Where the system cannot map the file, it is read.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // False with failure() set (a CannotRead failure, as FileReader's).
    bool open(const std::string& path);
    std::string_view bytes() const { return {data_, size_}; }
    const Failure& failure() const { return failure_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::string copy_;  // where the file could not be mapped
    Failure failure_{FailureKind::CannotRead, {}, {}};
};

// The name (not a path) of a temporary file beside the file `name` (UTF-8):
// as much of `name` as leaves room for `suffix`, cut between two characters,
// then `suffix`; at most `limit` bytes long, so that the temporary file can be
// made wherever the target's own name can be. A byte that is no part of a
// UTF-8 character counts as a character of its own.
std::string temporaryFileName(std::string_view name, std::string_view suffix, std::size_t limit);

// Writes a file all or nothing: the bytes go to a temporary file beside the
// target, which replaces the target only when everything was written and
// flushed to the disk. On any failure, or when the writer is destroyed without
// commit(), the temporary file is removed and an existing target stays
// untouched.
//
// Nor does an interrupted program leave its temporary file behind. On Linux
// it has no name until commit (O_TMPFILE), so that even a kill leaves nothing;
// it is then named beside the target, and that name renamed over the target.
// Where the file system makes no file without a name, and on Windows, it has a
// name NAME.part-XXXXXXXX (cut so that it fits where NAME does); on Windows
// the system deletes it when its last handle closes, until commit keeps it.
// removeTemporaryFilesOnInterrupt() (interrupt_cleanup.h) removes a named one
// when the program is interrupted; only a kill in the instant of the rename
// (or, where no file comes without a name, at any moment) leaves a whole,
// flushed file of that name.
//
// Replacing keeps what the user had: a symbolic link stays a link and the
// file it leads to (at the end of a chain of links) is the one replaced, with
// its temporary file beside it; the new file takes the old one's permissions
// and, where the system permits, its owner. A file that may be written in a
// folder that takes no new file (the system refuses it permission to add
// one) is overwritten in place instead; its old bytes are kept until commit
// and put back if the new ones cannot all be written. Any other failure to
// make the temporary file is the writer's failure: the target is then never
// written in place.
//
// A target that exists and is not a regular file is never replaced. A
// character device or a pipe (POSIX; on Windows anything the system calls a
// character or pipe handle, such as NUL or CON) is written into as it is:
// never created, truncated or renamed over, and what has gone into it cannot
// be taken back. A pipe without a reader fails at once instead of waiting for
// one. A folder fails with the system's words for it (sys::folderReason); any other kind (a
// block device, a socket) with FailureKind::NotARegularFile.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string targetPath);
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Creates the temporary file (or opens the file, device or pipe itself,
    // see above).
    // False with failure() set on failure.
    bool open();
    // Appends bytes; after the first failure every call returns false.
    bool write(std::string_view bytes);
    // Flushes, closes and renames over the target (a device or pipe: flushes
    // and closes).
    bool commit();
    // Gives up: removes the temporary file, or puts the old bytes back.
    void discard();

    // A CannotWrite failure, WriteLeftIncomplete when the old bytes of a file
    // written in place could not be put back, NotARegularFile, or on Windows
    // FileInUse or ReadOnlyFile; its reason is empty while nothing failed.
    const Failure& failure() const { return failure_; }
    // The target is a device or pipe, written into as it is.
    bool writesIntoStream() const { return stream_; }

private:
    bool fail(const std::string& reason);
    bool openTemporaryFile(std::string& reason, bool& lockedFolder);
    bool nameTemporaryFile();
    bool openInPlace();
    bool commitInPlace();
    bool restoreInPlace();

    std::string target_;
    std::string destination_;  // the target with its links followed
    std::string tempPath_;     // empty while the temporary file has no name
    std::FILE* file_ = nullptr;
    bool unnamed_ = false;         // the temporary file was made without a name
    bool goesWhenClosed_ = false;  // the system deletes it when it is closed, until commit
    InterruptCleanup cleanup_;
    bool failed_ = false;
    bool inPlace_ = false;
    bool stream_ = false;
    unsigned long keptAttributes_ = 0;  // Windows: the replaced file's attributes, passed on
    std::string oldBytes_;              // in place: the file as it was
    unsigned long long written_ = 0;
    unsigned long long writebackStarted_ = 0;  // bytes handed to the disk ahead of commit
    Failure failure_{FailureKind::CannotWrite, {}, {}};
};

// Convenience: the whole content in one call.
Outcome writeFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace karvelo
