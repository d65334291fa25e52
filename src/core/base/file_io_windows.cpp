// The Windows calls behind file_io.cpp. Failures read as Windows writes them:
// the system's own reasons, in the user's language.
#include "core/base/file_io_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"

namespace karvelo {
namespace sys {
namespace {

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
    if (wide.empty()) return "Windows 错误 " + std::to_string(error);
    return utf8FromPath(std::filesystem::path(wide));
}

// The C runtime's words are in the ANSI code page; they are handed on in
// UTF-8, which every caller decodes. ASCII stays as it is.
std::string utf8FromLocaleText(const std::string& text) {
    if (isAscii(text)) return text;
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return text;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return utf8FromPath(std::filesystem::path(wide));
}

// The errors by which Windows says that another program holds the file.
bool heldByAnotherProgram(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

}  // namespace

std::filesystem::path pathFromUtf8(const std::string& path) {
    std::filesystem::path native(std::u8string(path.begin(), path.end()));
    const std::wstring& wide = native.native();
    if (wide.size() >= MAX_PATH - 12 && native.is_absolute() && wide.rfind(L"\\\\?\\", 0) != 0) {
        const std::wstring normal = native.lexically_normal().make_preferred().native();
        if (normal.rfind(L"\\\\", 0) == 0) return std::filesystem::path(L"\\\\?\\UNC\\" + normal.substr(2));
        return std::filesystem::path(L"\\\\?\\" + normal);
    }
    return native;
}

std::string nameKey(const std::filesystem::path& path) {
    // The file system's own rule is an upper-case table; the invariant
    // locale's is the nearest a program can ask for.
    std::wstring wide = path.lexically_normal().make_preferred().native();
    if (!wide.empty())
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()), wide.data(),
                      static_cast<int>(wide.size()), nullptr, nullptr, 0);
    return utf8FromPath(std::filesystem::path(wide));
}

std::FILE* openFile(const std::string& path, const char* mode) {
    const std::wstring wide = pathFromUtf8(path).wstring();
    const std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(wide.c_str(), wideMode.c_str());
}

std::FILE* createNewFile(const std::string& path) {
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
}

namespace {

// The errno value the C runtime would have given for a Windows error of
// creating a file, for the callers that decide by it.
int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// Sets or clears the file's delete disposition: deleted when its last handle
// closes, as FILE_FLAG_DELETE_ON_CLOSE would, but undone at will.
bool deleteWhenClosed(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

std::FILE* createTemporaryFile(const std::string& path, bool& goesWhenClosed) {
    goesWhenClosed = false;
    // Shared for deletion, so that the interrupt handler may remove the file
    // while it is still open, and with DELETE access to set its disposition.
    const std::wstring wide = pathFromUtf8(path).wstring();
    const HANDLE handle =
        CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = errnoOf(error);
        SetLastError(error);
        return nullptr;
    }
    // Where the system cannot delete it on closing, the writer and the
    // interrupt handler still remove it by its name.
    goesWhenClosed = deleteWhenClosed(handle, true);
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!file) {
        const int error = errno ? errno : EIO;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(handle);
        _wremove(wide.c_str());
        errno = error;
    }
    return file;
}

bool keepTemporaryFile(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && deleteWhenClosed(handle, false);
}

std::FILE* createUnnamedFile(const std::string&) {
    errno = ENOTSUP;
    return nullptr;
}

bool nameUnnamedFile(std::FILE*, const std::string&) {
    errno = ENOTSUP;
    return false;
}

std::optional<FileIdentity> identityOf(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
}

// Windows takes names of 255 UTF-16 units, of which a name has no more than
// it has bytes of UTF-8; a folder that a Linux server shares (and Wine's)
// takes 255 bytes.
std::size_t longestName(const std::string&) { return 255; }

bool folderTakesNoNewFile(int error) { return error == EACCES || error == EPERM; }

std::string systemReason(int error) { return utf8FromLocaleText(std::generic_category().message(error)); }

std::string systemReason(const std::error_code& error) {
    if (error.category() == std::system_category()) return windowsReason(static_cast<DWORD>(error.value()));
    return utf8FromLocaleText(error.message());
}

std::string folderReason() { return windowsReason(ERROR_ACCESS_DENIED); }

void beforeSystemCall() {
    errno = 0;
    SetLastError(0);
}

std::string openFailureReason(int error, FailureKind& kind) {
    const DWORD windowsError = GetLastError();
    if (heldByAnotherProgram(windowsError)) kind = FailureKind::FileInUse;
    if (windowsError != 0) return windowsReason(windowsError);
    return systemReason(error);
}

std::string writeFailureReason(std::FILE* file) {
    DWORD error = GetLastError();
    if (error == 0 && file) {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
        const char probe = 0;
        DWORD written = 0;
        if (handle != INVALID_HANDLE_VALUE && !WriteFile(handle, &probe, 1, &written, nullptr)) error = GetLastError();
    }
    if (error != 0) return windowsReason(error);
    return systemReason(errno ? errno : EIO);
}

long long readAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size, std::string& reason) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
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
}

bool startWriteback(std::FILE*, unsigned long long, unsigned long long) { return true; }

bool flushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) return false;
    return _commit(_fileno(file)) == 0;
}

bool truncateFile(std::FILE* file, unsigned long long size) {
    return _chsize_s(_fileno(file), static_cast<long long>(size)) == 0;
}

void takeOverModeAndOwner(std::FILE*, const std::string&) {}

Existing openIfStream(const std::string& path, std::FILE*& stream, std::string& reason) {
    stream = nullptr;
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
}

BrokenPipeHeld::BrokenPipeHeld(bool) {}

BrokenPipeHeld::~BrokenPipeHeld() = default;

bool keepAttributes(const std::string& path, unsigned long& kept) {
    const DWORD attributes = GetFileAttributesW(pathFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    if (attributes & FILE_ATTRIBUTE_READONLY) return false;
    kept = attributes;
    return true;
}

bool replaceFile(const std::string& from, const std::string& to, unsigned long kept, std::string& reason,
                 FailureKind& kind) {
    const std::wstring source = pathFromUtf8(from).wstring();
    const std::wstring target = pathFromUtf8(to).wstring();
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            // Replacing a file that another program holds open is refused as
            // a matter of access, whatever sharing that program allows (a PDF
            // viewer lets the file be deleted, and it still cannot be
            // replaced). Opening it for ourselves alone tells that case apart
            // from a file we may not touch at all.
            const HANDLE probe =
                CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (probe != INVALID_HANDLE_VALUE) {
                CloseHandle(probe);
            } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
                error = ERROR_SHARING_VIOLATION;
            }
        }
        if (heldByAnotherProgram(error)) kind = FailureKind::FileInUse;
        reason = windowsReason(error);
        return false;
    }
    if (kept != 0 && kept != FILE_ATTRIBUTE_NORMAL) SetFileAttributesW(target.c_str(), kept);
    return true;
}

const char* mapFile(std::FILE* file, std::size_t size) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
    CloseHandle(mapping);  // the view keeps the mapping
    return static_cast<const char*>(view);
}

void unmapFile(const char* data, std::size_t) { UnmapViewOfFile(data); }

}  // namespace sys

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    // Folders open only with backup semantics; asking for no access at all
    // opens what is in use by others too.
    const std::wstring wide = sys::pathFromUtf8(path).wstring();
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
}

std::optional<FileIdentity> standardOutputIdentity() {
    // Only a file tells its identity; a console or a pipe has none to share
    // with a name.
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
}

std::string runningProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);
    }
    return sys::utf8FromPath(std::filesystem::path(name).parent_path());
}

}  // namespace karvelo
