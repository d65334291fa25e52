// Reading files piece by piece and writing them all or nothing, the same on
// every system: each call into the system goes through file_io_system.h.
#include "core/base/file_io.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <new>
#include <random>
#include <system_error>
#include <utility>

#include "core/base/file_io_system.h"

namespace karvelo {
namespace {

// Large files are handed to the disk while they are still being written, a
// few MiB at a time, so that the flush at commit waits for the last piece
// only.
constexpr unsigned long long kWritebackStep = 4ull << 20;

// Follows a chain of symbolic links to the name it ends at, which need not
// exist yet: writing through a link then changes the file it leads to, and
// the link itself stays as the user made it.
bool followLinks(const std::string& path, std::string& end, std::string& reason) {
    namespace fs = std::filesystem;
    fs::path current = sys::pathFromUtf8(path);
    for (int hops = 0; hops <= 40; ++hops) {  // the kernel's own limit
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec))) {
            end = sys::utf8FromPath(current);
            return true;
        }
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) {
            reason = sys::systemReason(ec);
            return false;
        }
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    reason = sys::systemReason(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    return false;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(sys::pathFromUtf8(path), ec);
}

// The end of the UTF-8 character that starts at `at`: its lead byte and the
// continuation bytes it announces, as many as follow; any other byte alone.
std::size_t characterEnd(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF7 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t end = at + 1;
    while (end < text.size() && end < at + length && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    return end;
}

// Where the file's name starts in a path: after its last separator.
std::size_t nameStart(const std::string& path) {
    constexpr bool backslashSeparates = std::filesystem::path::preferred_separator == '\\';
    const std::size_t separator = path.find_last_of(backslashSeparates ? "/\\" : "/");
    return separator == std::string::npos ? 0 : separator + 1;
}

// The folder a file is in, as the system is to be given it.
std::string folderOf(const std::string& path) {
    const std::size_t start = nameStart(path);
    return start == 0 ? std::string(".") : path.substr(0, start);
}

// A fresh name for a temporary file beside `target`: "NAME.part-" and eight
// random letters or digits, NAME cut so that the whole fits where NAME does.
std::string temporaryPathBeside(const std::string& target) {
    static std::mt19937_64 random{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = ".part-";
    for (int i = 0; i < 8; ++i) suffix += digits[random() % 36];
    const std::size_t start = nameStart(target);
    return target.substr(0, start) +
           temporaryFileName(std::string_view(target).substr(start), suffix, sys::longestName(folderOf(target)));
}

}  // namespace

std::string pathKey(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path given = sys::pathFromUtf8(path);
    fs::path key = fs::weakly_canonical(given, ec);
    if (ec) key = fs::absolute(given, ec).lexically_normal();
    return sys::nameKey(key);
}

bool sameFile(const std::string& a, const std::string& b) {
    const auto first = fileIdentity(a);
    const auto second = fileIdentity(b);
    if (first && second) return *first == *second;
    return pathKey(a) == pathKey(b);
}

std::string temporaryFileName(std::string_view name, std::string_view suffix, std::size_t limit) {
    const std::size_t room = limit > suffix.size() ? limit - suffix.size() : 0;
    std::size_t kept = 0;
    while (kept < name.size()) {
        const std::size_t end = characterEnd(name, kept);
        if (end > room) break;
        kept = end;
    }
    std::string out(name.substr(0, kept));
    out += suffix;
    return out;
}

FileReader::~FileReader() {
    if (file_) std::fclose(file_);
}

bool FileReader::open(const std::string& path) {
    failure_.path = path;
    std::error_code ec;
    const auto fsPath = sys::pathFromUtf8(path);
    if (std::filesystem::is_directory(fsPath, ec)) {
        failure_.reason = sys::folderReason();
        return false;
    }
    sys::beforeSystemCall();
    file_ = sys::openFile(path, "rb");
    if (!file_) {
        failure_.reason = sys::openFailureReason(errno ? errno : ENOENT, failure_.kind);
        return false;
    }
    const auto size = std::filesystem::file_size(fsPath, ec);
    sizeHint_ = ec ? 0 : static_cast<std::size_t>(size);
    return true;
}

MappedFile::~MappedFile() {
    if (mapped_) sys::unmapFile(data_, size_);
}

bool MappedFile::open(const std::string& path) {
    FileReader reader;
    if (!reader.open(path)) {
        failure_ = reader.failure();
        return false;
    }
    failure_.path = path;
    size_ = reader.sizeHint();
    if (size_ > 0) {
        data_ = sys::mapFile(reader.file_, size_);
        mapped_ = data_ != nullptr;
    }
    if (mapped_) return true;
    // Read instead: a file of unknown size, or one the system does not map.
    copy_.clear();
    char buffer[1 << 16];
    for (;;) {
        const long long n = reader.read(buffer, sizeof buffer);
        if (n < 0) {
            failure_ = reader.failure();
            return false;
        }
        if (n == 0) break;
        copy_.append(buffer, static_cast<std::size_t>(n));
    }
    data_ = copy_.data();
    size_ = copy_.size();
    return true;
}

long long FileReader::read(char* buffer, std::size_t size) {
    if (!file_) return -1;
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, size, file_);
    if (got < size && std::ferror(file_)) {
        failure_.reason = sys::systemReason(errno ? errno : EIO);
        return -1;
    }
    return static_cast<long long>(got);
}

long long FileReader::readAt(std::uint64_t offset, char* buffer, std::size_t size, std::string& reason) const {
    if (!file_) return -1;
    return sys::readAt(file_, offset, buffer, size, reason);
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
    if (std::filesystem::is_directory(sys::pathFromUtf8(target_), ec)) return fail(sys::folderReason());
    // The target's own name, not the end of its links: /dev/stdout leads
    // through /proc to a pipe that has no name of its own.
    std::string streamReason;
    switch (sys::openIfStream(target_, file_, streamReason)) {
        case sys::Existing::Stream:
            if (!file_) return fail(streamReason);
            stream_ = true;
            return true;
        case sys::Existing::OtherSpecial:
            failure_.kind = FailureKind::NotARegularFile;
            return fail({});
        case sys::Existing::FileOrNothing:
            break;
    }
    std::string linkReason;
    if (!followLinks(target_, destination_, linkReason)) return fail(linkReason);
    if (!sys::keepAttributes(destination_, keptAttributes_)) {
        failure_.kind = FailureKind::ReadOnlyFile;
        return fail({});
    }
    std::string reason;
    bool lockedFolder = false;
    if (!openTemporaryFile(reason, lockedFolder)) {
        // A folder that takes no new file may still hold a file the user may
        // write, as the system's own editors and office programs do. No other
        // failure gives leave to write in place: the file would be half
        // written if the program ended meanwhile.
        if (lockedFolder && isRegularFile(destination_) && openInPlace()) return true;
        return fail(reason);
    }
    sys::takeOverModeAndOwner(file_, destination_);
    return true;
}

bool AtomicFileWriter::openTemporaryFile(std::string& reason, bool& lockedFolder) {
    // Where no file comes without a name, or where this one would fail too,
    // the named file's way decides, and says why it fails.
    if ((file_ = sys::createUnnamedFile(folderOf(destination_)))) {
        unnamed_ = true;
        return true;
    }
    int err = 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath_ = temporaryPathBeside(destination_);
        sys::beforeSystemCall();
        file_ = sys::createTemporaryFile(tempPath_, goesWhenClosed_);  // never reuse an existing file
        if (file_) {
            if (const auto identity = sys::identityOf(file_)) cleanup_.note(tempPath_, *identity);
            return true;
        }
        err = errno ? errno : EIO;
        reason = sys::openFailureReason(err, failure_.kind);
        if (err != EEXIST) break;
    }
    tempPath_.clear();
    lockedFolder = sys::folderTakesNoNewFile(err);
    return false;
}

// Links the unnamed file in beside the target, under a fresh name that is
// noted first: an interrupt between the link and the rename removes it.
bool AtomicFileWriter::nameTemporaryFile() {
    const auto identity = sys::identityOf(file_);
    int err = EEXIST;
    for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
        const std::string name = temporaryPathBeside(destination_);
        if (identity) cleanup_.note(name, *identity);
        sys::beforeSystemCall();
        if (sys::nameUnnamedFile(file_, name)) {
            tempPath_ = name;
            return true;
        }
        err = errno ? errno : EIO;
        cleanup_.forget();
    }
    return fail(sys::systemReason(err));
}

bool AtomicFileWriter::openInPlace() {
    std::FILE* file = sys::openFile(destination_, "r+b");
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
    const sys::BrokenPipeHeld held(stream_);
    sys::beforeSystemCall();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail(sys::writeFailureReason(file_));
    written_ += bytes.size();
    if (!inPlace_ && !stream_ && written_ - writebackStarted_ >= kWritebackStep) {
        if (!sys::startWriteback(file_, writebackStarted_, written_)) return fail(sys::writeFailureReason(file_));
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
        const sys::BrokenPipeHeld held(true);
        sys::beforeSystemCall();
        if (std::fflush(file_) != 0) return fail(sys::writeFailureReason(file_));
        std::FILE* file = std::exchange(file_, nullptr);
        sys::beforeSystemCall();
        if (std::fclose(file) != 0) return fail(sys::writeFailureReason(nullptr));
        return true;
    }
    // On the disk before it takes the target's place: a rename that a crash
    // made durable must never leave an empty file.
    sys::beforeSystemCall();
    if (!sys::flushToDisk(file_)) return fail(sys::writeFailureReason(file_));
    if (unnamed_ && !nameTemporaryFile()) return false;
    sys::beforeSystemCall();
    if (goesWhenClosed_ && !sys::keepTemporaryFile(file_)) return fail(sys::writeFailureReason(file_));
    goesWhenClosed_ = false;
    std::FILE* file = std::exchange(file_, nullptr);
    sys::beforeSystemCall();
    if (std::fclose(file) != 0) return fail(sys::writeFailureReason(nullptr));
    std::string reason;
    if (!sys::replaceFile(tempPath_, destination_, keptAttributes_, reason, failure_.kind)) return fail(reason);
    tempPath_.clear();
    cleanup_.forget();
    return true;
}

bool AtomicFileWriter::commitInPlace() {
    sys::beforeSystemCall();
    if (std::fflush(file_) != 0) return fail(sys::writeFailureReason(file_));
    if (!sys::truncateFile(file_, written_) || !sys::flushToDisk(file_)) return fail(sys::writeFailureReason(file_));
    std::FILE* file = std::exchange(file_, nullptr);
    sys::beforeSystemCall();
    if (std::fclose(file) != 0) return fail(sys::writeFailureReason(nullptr));
    inPlace_ = false;
    oldBytes_.clear();
    oldBytes_.shrink_to_fit();
    return true;
}

// Writes the old bytes back over what was written in place. The blocks they
// filled are still the file's, so this succeeds even on a full disk.
bool AtomicFileWriter::restoreInPlace() {
    std::FILE* file = sys::openFile(destination_, "r+b");
    if (!file) return false;
    const bool ok = std::fwrite(oldBytes_.data(), 1, oldBytes_.size(), file) == oldBytes_.size() &&
                    std::fflush(file) == 0 && sys::truncateFile(file, oldBytes_.size()) && sys::flushToDisk(file);
    return std::fclose(file) == 0 && ok;
}

void AtomicFileWriter::discard() {
    if (inPlace_) {
        // The stream may still hold new bytes; they reach the file on closing
        // and are then overwritten with the old ones.
        if (file_) std::fclose(std::exchange(file_, nullptr));
        if (written_ > 0 || failed_) {
            if (!restoreInPlace()) {
                if (failure_.reason.empty()) failure_.reason = sys::systemReason(errno ? errno : EIO);
                failure_.kind = FailureKind::WriteLeftIncomplete;
            }
        }
        inPlace_ = false;
        oldBytes_.clear();
        return;
    }
    if (file_) {
        // Closing hands a device or pipe what the stream still holds.
        const sys::BrokenPipeHeld held(stream_);
        std::fclose(std::exchange(file_, nullptr));
    }
    // An unnamed file is gone with its closing, as is one that goes when
    // closed; a named one is removed by its name.
    if (!tempPath_.empty()) {
        std::error_code ec;
        std::filesystem::remove(sys::pathFromUtf8(tempPath_), ec);
        tempPath_.clear();
    }
    cleanup_.forget();
}

Outcome writeFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFileWriter writer(path);
    if (writer.open() && writer.write(bytes) && writer.commit()) return {};
    return writer.failure();
}

}  // namespace karvelo
