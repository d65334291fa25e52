#include "core/base/file_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <climits>
#endif
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "core/base/file_io_system.h"
#include "core/base/interrupt_cleanup.h"
#include "core/catalogue/imported_files.h"
#include "scratch_folder.h"

using namespace karvelo;
using karvelo::testing::ScratchFolder;
namespace fs = std::filesystem;

namespace {

class FileIo : public ::testing::Test {
protected:
    // Whatever a test leaves in its folder must go: a file the code under test
    // still holds open stays on Windows.
    void TearDown() override {
        const std::error_code left = scratch.remove();
        EXPECT_FALSE(left) << "the test's folder stays: " << left.message();
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    // Everything a FileReader gives, in small reads; nullopt with its error on failure.
    static std::optional<std::string> readAll(const std::string& p, Failure* failure = nullptr) {
        FileReader reader;
        std::string out;
        char piece[3];
        long long got = 0;
        if (reader.open(p))
            while ((got = reader.read(piece, sizeof piece)) > 0) out.append(piece, static_cast<std::size_t>(got));
        if (!reader.failure().reason.empty()) {
            if (failure) *failure = reader.failure();
            return std::nullopt;
        }
        return out;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
    ScratchFolder scratch{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    const fs::path dir = scratch.path();
};

}  // namespace

TEST_F(FileIo, ReadsEveryByteIncludingZeroBytes) {
    const std::string content("a\0b\r\n\x96\x7C", 7);
    ASSERT_TRUE(writeFileAtomically(path("f.txt"), content));
    auto r = readAll(path("f.txt"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, content);

    ASSERT_TRUE(writeFileAtomically(path("empty.txt"), ""));
    r = readAll(path("empty.txt"));
    EXPECT_TRUE(r);
    EXPECT_EQ(r->size(), 0u);
}

TEST_F(FileIo, ReadsAtAnOffsetWithoutMovingTheReadPosition) {
    const std::string content("0123456789\0abcdef", 17);
    ASSERT_TRUE(writeFileAtomically(path("f.txt"), content));
    FileReader reader;
    ASSERT_TRUE(reader.open(path("f.txt")));
    char first[4];
    ASSERT_EQ(reader.read(first, sizeof first), 4);
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::string bytes;
    };
    const Case cases[] = {
        {0, 3, "012"}, {9, 4, std::string("9\0ab", 4)}, {12, 100, "bcdef"}, {17, 5, ""}, {1000, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string got(c.size, '?');
        std::string reason;
        const long long n = reader.readAt(c.offset, got.data(), got.size(), reason);
        ASSERT_GE(n, 0) << reason;
        got.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(got, c.bytes);
    }
    char next[4];
    ASSERT_EQ(reader.read(next, sizeof next), 4);
    EXPECT_EQ(std::string(next, 4), "4567");
}

#ifdef _WIN32
namespace {

// The system's own words for a Windows error, as FormatMessageW gives them in
// the user's language, without the closing full stop.
std::string windowsWords(DWORD error) {
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = text ? text : L"";
    LocalFree(text);
    while (!wide.empty() && std::wstring(L"\r\n .\u3002").find(wide.back()) != std::wstring::npos) wide.pop_back();
    const std::u8string utf8 = fs::path(wide).u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace
#endif

namespace {

// A folder read or written as a file: Windows' own answer there, not the C
// runtime's English.
std::string folderWords() {
#ifdef _WIN32
    return windowsWords(ERROR_ACCESS_DENIED);
#else
    return "Is a directory";
#endif
}

}  // namespace

TEST_F(FileIo, ReadFailuresNameFileAndReason) {
    struct Case {
        std::string file;
        std::string reason;
    };
    // Windows gives its reasons in the user's language; the C runtime's
    // would be English whatever the system's language.
    const Case cases[] = {
#ifdef _WIN32
        {path("missing.txt"), windowsWords(ERROR_FILE_NOT_FOUND)},
#else
        {path("missing.txt"), "No such file or directory"},
#endif
        {dir.string(), folderWords()},
    };
    for (const auto& c : cases) {
        Failure failure;
        EXPECT_FALSE(readAll(c.file, &failure));
        EXPECT_EQ(failure.kind, FailureKind::CannotRead);
        EXPECT_EQ(failureLine(failure), c.file + ": " + c.reason);
    }
}

TEST_F(FileIo, ReplacingKeepsOldFileUntilCommit) {
    ASSERT_TRUE(writeFileAtomically(path("out.txt"), "old"));
    {
        AtomicFileWriter writer(path("out.txt"));
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("new content"));
        EXPECT_EQ(slurp(path("out.txt")), "old");
#ifdef __linux__
        EXPECT_EQ(entries(), 1u);  // the new bytes' file has no name until commit
#else
        EXPECT_EQ(entries(), 2u);
#endif
        // destroyed without commit: the old file stays, the temporary goes
    }
    EXPECT_EQ(slurp(path("out.txt")), "old");
    EXPECT_EQ(entries(), 1u);
    ASSERT_TRUE(writeFileAtomically(path("out.txt"), "new"));
    EXPECT_EQ(slurp(path("out.txt")), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, NewFileNeverReplacesAnExistingOne) {
    ASSERT_TRUE(writeFileAtomically(path("taken.txt"), "old"));
    errno = 0;
    EXPECT_EQ(sys::createNewFile(path("taken.txt")), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(slurp(path("taken.txt")), "old");

    std::FILE* file = sys::createNewFile(path("new.txt"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite("a\r\nb\n", 1, 5, file), 5u);
    EXPECT_EQ(std::fclose(file), 0);
    EXPECT_EQ(slurp(path("new.txt")), "a\r\nb\n");  // bytes as written, no line ends added
}

TEST_F(FileIo, WriteFailuresLeaveNothingBehind) {
    fs::create_directories(dir / "folder");
    Outcome written = writeFileAtomically(path("folder"), "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.failure().kind, FailureKind::CannotWrite);
    EXPECT_EQ(failureLine(written.failure()), path("folder") + ": " + folderWords());
    written = writeFileAtomically(path("gone/out.txt"), "x");
    ASSERT_FALSE(written);
#ifdef _WIN32
    EXPECT_EQ(failureLine(written.failure()), path("gone/out.txt") + ": " + windowsWords(ERROR_PATH_NOT_FOUND));
#else
    EXPECT_EQ(failureLine(written.failure()), path("gone/out.txt") + ": No such file or directory");
#endif
#ifndef _WIN32
    if (::geteuid() != 0) {  // root writes anywhere
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        written = writeFileAtomically(path("ro.txt"), "x");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.failure().reason, "Permission denied");
        fs::permissions(dir, fs::perms::owner_all);
    }
#endif
    EXPECT_EQ(entries(), 1u);  // just the folder
}

namespace {

// Eighty Chinese characters and ".xls": 244 bytes of UTF-8.
std::string eightyCharacterName() {
    std::string name;
    for (int i = 0; i < 80; ++i) name += "歌";
    return name + ".xls";
}

}  // namespace

// A temporary file's name fits wherever its target's does: the target's name
// cut between characters, so that with ".part-" and eight letters it is at
// most 255 bytes (and so at most 255 UTF-16 units on Windows).
TEST(TemporaryFileName, FitsWhereTheTargetsNameDoes) {
    const std::string suffix = ".part-0123abcd";
    const std::string eighty = eightyCharacterName();
    std::string beyondPlane;  // U+20000, four bytes each
    for (int i = 0; i < 61; ++i) beyondPlane += "\xF0\xA0\x80\x80";
    std::string gbk;  // a GBK name on Linux: bytes that are no UTF-8
    for (int i = 0; i < 125; ++i) gbk += "\xB8\xE8";
    struct Case {
        const char* name;
        std::string target;
        std::string kept;  // what is kept of the target's name
    };
    const Case cases[] = {
        {"ASCII", "songs.xls", "songs.xls"},
        // 240 bytes of characters and 4 of ".xls" in 241 bytes: the
        // characters and the dot.
        {"80 Chinese characters", eighty, eighty.substr(0, 241)},
        {"a name of 255 bytes", std::string(255, 'a'), std::string(241, 'a')},
        // Of the 80th character only two bytes of three would fit: it goes whole.
        {"cut inside a character", "ab" + eighty, "ab" + eighty.substr(0, 237)},
        {"cut inside a four-byte character", beyondPlane, beyondPlane.substr(0, 240)},
        {"bytes that are no UTF-8", gbk, gbk.substr(0, 241)},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(temporaryFileName(c.target, suffix, 255), c.kept + suffix);
    }
}

// Written under such a name, the target is replaced, never written in place
// (a file replaced is a new file on its disk), and nothing else is left.
TEST_F(FileIo, LongNamesAreReplacedThroughTheirTemporaryFile) {
    const std::string eighty = eightyCharacterName();
    const std::string names[] = {"songs.xls", eighty, "ab" + eighty.substr(0, 237), std::string(255, 'a')};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = sys::utf8FromPath(dir / fs::path(std::u8string(name.begin(), name.end())));
        ASSERT_TRUE(writeFileAtomically(file, "old")) << "first write";
        const auto before = fileIdentity(file);
        const Outcome written = writeFileAtomically(file, "new");
        EXPECT_TRUE(written) << failureLine(written.failure());
        EXPECT_EQ(readAll(file), std::optional<std::string>("new"));
        EXPECT_NE(fileIdentity(file), before);
        EXPECT_EQ(entries(), 1u);
        fs::remove(sys::pathFromUtf8(file));
    }
}

// Two names of one file, through a link or a hard link, have one identity;
// other files and names of no file have none in common.
TEST_F(FileIo, FileIdentityIsTheFileNotItsName) {
    ASSERT_TRUE(writeFileAtomically(path("a.txt"), "a"));
    ASSERT_TRUE(writeFileAtomically(path("b.txt"), "a"));
    fs::create_directories(dir / "sub");
    std::error_code ec;
    fs::create_hard_link(dir / "a.txt", dir / "sub" / "hard.txt", ec);
    const bool hardLink = !ec;
    fs::create_symlink(dir / "a.txt", dir / "link.txt", ec);
    const bool symlink = !ec;
    const auto a = fileIdentity(path("a.txt"));
    ASSERT_TRUE(a);
    EXPECT_EQ(fileIdentity((dir / "sub" / ".." / "a.txt").string()), a);
    if (hardLink) {
        EXPECT_EQ(fileIdentity((dir / "sub" / "hard.txt").string()), a);
    }
    if (symlink) {
        EXPECT_EQ(fileIdentity(path("link.txt")), a);
    }
    EXPECT_NE(fileIdentity(path("b.txt")), a);
    EXPECT_NE(fileIdentity(path("sub")), a);
    EXPECT_EQ(fileIdentity(path("none.txt")), std::nullopt);

    // An imported file is refused as an export target by any of its names,
    // and so is the name it was imported by once another file has taken its
    // place; only the file itself was imported before.
    ASSERT_TRUE(writeFileAtomically(path("replaced.txt"), "old catalogue"));
    ImportedFiles imported;
    imported.add(path("a.txt"));
    imported.add(path("replaced.txt"));
    ASSERT_TRUE(writeFileAtomically(path("new.txt"), "new catalogue"));
    fs::rename(dir / "new.txt", dir / "replaced.txt");
    struct Case {
        std::string target;
        bool refused;
        bool importedBefore;
    };
    std::vector<Case> cases = {{path("a.txt"), true, true},
                               {(dir / "sub" / ".." / "a.txt").string(), true, true},
                               {path("b.txt"), false, false},
                               {path("none.txt"), false, false},
                               {path("sub"), false, false},
                               {path("replaced.txt"), true, false},
                               {(dir / "sub" / ".." / "replaced.txt").string(), true, false}};
    if (hardLink) cases.push_back({(dir / "sub" / "hard.txt").string(), true, true});
    if (symlink) cases.push_back({path("link.txt"), true, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(imported.contains(c.target), c.importedBefore);
        const Outcome allowed = imported.checkExportTarget(c.target);
        EXPECT_EQ(allowed.ok(), !c.refused);
        if (!allowed) {
            EXPECT_EQ(allowed.failure().kind, FailureKind::ImportedSongSearchFile);
            EXPECT_EQ(allowed.failure().path, c.target);
        }
    }
}

#ifdef _WIN32
// A file with the read-only attribute is not replaced, and the export says
// why; a file that is replaced keeps its other attributes.
TEST_F(FileIo, ReadOnlyAttributeKeepsTheFileOtherAttributesPassOn) {
    const std::string locked = path("readonly.xls");
    const std::string hidden = path("hidden.txt");
    ASSERT_TRUE(writeFileAtomically(locked, "old"));
    ASSERT_TRUE(writeFileAtomically(hidden, "old"));
    const std::wstring lockedWide = fs::path(locked).wstring();
    const std::wstring hiddenWide = fs::path(hidden).wstring();
    ASSERT_TRUE(SetFileAttributesW(lockedWide.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(SetFileAttributesW(hiddenWide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

    const Outcome refused = writeFileAtomically(locked, "new");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().kind, FailureKind::ReadOnlyFile);
    EXPECT_NE(failureText(refused.failure()).find("只读"), std::string::npos);
    EXPECT_EQ(slurp(locked), "old");
    EXPECT_TRUE(GetFileAttributesW(lockedWide.c_str()) & FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(writeFileAtomically(hidden, "new"));
    EXPECT_EQ(slurp(hidden), "new");
    EXPECT_EQ(GetFileAttributesW(hiddenWide.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              DWORD{FILE_ATTRIBUTE_HIDDEN});
    SetFileAttributesW(lockedWide.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(entries(), 2u);  // no temporary file left
}

// A file another program holds open (a workbook open in the spreadsheet
// program shares nothing; a PDF viewer lets it be read, written and deleted):
// where reading or replacing it fails, the failure says that it is in use and
// what to do, never only "access denied", and the file stays as it was.
TEST_F(FileIo, FileHeldOpenByAnotherProgramIsSaidToBeInUse) {
    struct Case {
        const char* name;
        DWORD sharing;
        bool readable;
    };
    const Case cases[] = {
        {"no sharing", 0, false},
        {"read shared", FILE_SHARE_READ, true},
        {"read, write and delete shared", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string held = path("held.xls");
        ASSERT_TRUE(writeFileAtomically(held, "old"));
        const HANDLE handle = CreateFileW(fs::path(held).wstring().c_str(), GENERIC_READ, c.sharing, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        Failure readFailure;
        EXPECT_EQ(readAll(held, &readFailure).has_value(), c.readable);
        const Outcome written = writeFileAtomically(held, "new");
        CloseHandle(handle);
        std::vector<Failure> failures;
        if (!c.readable) failures.push_back(readFailure);
        if (!written) failures.push_back(written.failure());
        for (const Failure& failure : failures) {
            EXPECT_EQ(failure.kind, FailureKind::FileInUse) << failureText(failure);
            EXPECT_NE(failureText(failure).find("另一个程序"), std::string::npos) << failureText(failure);
            EXPECT_NE(failureText(failure).find("再试"), std::string::npos);
        }
        EXPECT_EQ(slurp(held), written ? "new" : "old");
        EXPECT_EQ(entries(), 1u);
        fs::remove(held);
    }
}

// Paths past MAX_PATH (260 characters) are read and replaced like any other.
TEST_F(FileIo, PathsLongerThanMaxPathWork) {
    // The system's extended form, which the test itself uses to make and
    // remove folders that deep.
    const auto extended = [](const fs::path& p) {
        return fs::path(L"\\\\?\\" + fs::absolute(p).lexically_normal().make_preferred().native());
    };
    const fs::path top = fs::absolute(dir) / L"\u66f2\u5e93-folder-with-a-long-name-0123456789";
    fs::path folder = top;
    while (folder.native().size() < 300) folder /= L"\u66f2\u5e93-folder-with-a-long-name-0123456789";
    std::error_code ec;
    fs::create_directories(extended(folder), ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::u8string name = (folder / L"songs.txt").u8string();
    const std::string file(name.begin(), name.end());
    ASSERT_GT(file.size(), 300u);
    ASSERT_TRUE(writeFileAtomically(file, "old")) << "first write";
    const Outcome replaced = writeFileAtomically(file, "new");
    EXPECT_TRUE(replaced) << failureLine(replaced.failure());
    EXPECT_EQ(readAll(file), std::optional<std::string>("new"));
    EXPECT_TRUE(fileIdentity(file).has_value());
    // Removed deepest first, each by its extended name, before the fixture's
    // own clean-up, which goes by the short names.
    fs::remove(extended(folder / L"songs.txt"), ec);
    for (fs::path level = folder; level != top.parent_path(); level = level.parent_path())
        fs::remove(extended(level), ec);
}

// NUL is a character device: written into, never replaced.
TEST_F(FileIo, DeviceTargetIsWrittenIntoAsItIs) {
    AtomicFileWriter writer("NUL");
    ASSERT_TRUE(writer.open()) << failureLine(writer.failure());
    EXPECT_TRUE(writer.writesIntoStream());
    EXPECT_TRUE(writer.write("12345678\r\n"));
    EXPECT_TRUE(writer.commit()) << failureLine(writer.failure());
    EXPECT_EQ(entries(), 0u);
}
#else
namespace {

// A target that exists and is not a regular file. Made in the test's folder
// (device nodes need root): a regression would replace a copy, never the
// system's own /dev/null. Without root the system's devices stand in, which
// no one but root could replace anyway.
struct SpecialTarget {
    const char* name;
    const char* reason;  // the failure's words; "" when the write succeeds
    FailureKind kind;
};

const SpecialTarget kSpecialTargets[] = {
    {"null device", "", FailureKind::CannotWrite},
    {"link to the null device", "", FailureKind::CannotWrite},
    {"full device", "No space left on device", FailureKind::CannotWrite},
    {"pipe with a reader", "", FailureKind::CannotWrite},
    {"pipe without a reader", "No such device or address", FailureKind::CannotWrite},
    {"pipe whose reader leaves", "Broken pipe", FailureKind::CannotWrite},
    {"folder", "Is a directory", FailureKind::CannotWrite},
    {"socket", "", FailureKind::NotARegularFile},
    {"block device", "", FailureKind::NotARegularFile},
};

mode_t typeOf(const std::string& p) {
    struct stat status {};
    return ::lstat(p.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

}  // namespace

TEST_F(FileIo, SpecialTargetsAreWrittenIntoOrRefusedNeverReplaced) {
    const bool root = ::geteuid() == 0;
    const std::string bytes(100'000, '7');  // more than a pipe holds unread
    for (const SpecialTarget& c : kSpecialTargets) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        std::string target = path("target");
        std::string device;  // what the target leads to
        if (name.find("null") != std::string::npos || name == "full device") {
            const unsigned minor = name == "full device" ? 7 : 3;
            device = root ? path("device") : minor == 7 ? "/dev/full" : "/dev/null";
            if (root && ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
                std::cout << "[  SKIPPED ] " << c.name << ": cannot make a device node here\n";
                continue;
            }
            if (name.starts_with("link"))
                fs::create_symlink(device, target);
            else
                target = device;
        } else if (name.starts_with("pipe")) {
            ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        } else if (name == "folder") {
            fs::create_directories(target);
        } else if (name == "socket") {
            const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            target.copy(address.sun_path, sizeof address.sun_path - 1);
            ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            ::close(sock);
        } else if (name == "block device") {
            if (!root || ::mknod(target.c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0) {
                std::cout << "[  SKIPPED ] " << c.name << ": cannot make a device node here\n";
                continue;
            }
        }
        const mode_t typeBefore = typeOf(target);
        const mode_t deviceTypeBefore = device.empty() ? 0 : typeOf(device);

        // The reader holds the pipe open from before the write until after it.
        std::string read;
        std::thread reader;
        std::atomic<bool> writerDone{false};
        int readEnd = -1;
        if (name == "pipe with a reader" || name == "pipe whose reader leaves") {
            readEnd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(readEnd, 0);
            ASSERT_EQ(::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) & ~O_NONBLOCK), 0);
            const bool leaves = name == "pipe whose reader leaves";
            reader = std::thread([&, leaves] {
                char piece[4096];
                // No writer yet, or none any more: the end once the write is over.
                for (bool done = false;;) {
                    const ssize_t got = ::read(readEnd, piece, sizeof piece);
                    if (got > 0) {
                        read.append(piece, static_cast<std::size_t>(got));
                        // Gone after the first bytes: the rest has no reader.
                        if (leaves) {
                            ::close(std::exchange(readEnd, -1));
                            break;
                        }
                    } else if (done || got < 0) {
                        break;
                    } else {
                        done = writerDone;
                        std::this_thread::yield();
                    }
                }
            });
        }
        const Outcome written = writeFileAtomically(target, bytes);
        writerDone = true;
        if (reader.joinable()) reader.join();
        if (readEnd >= 0) ::close(readEnd);

        EXPECT_EQ(written.ok(), std::string(c.reason).empty() && c.kind == FailureKind::CannotWrite);
        if (!written) {
            EXPECT_EQ(written.failure().kind, c.kind);
            EXPECT_EQ(written.failure().reason, c.reason);
            EXPECT_EQ(written.failure().path, target);
        }
        if (name == "pipe with a reader") {
            EXPECT_EQ(read.size(), bytes.size());
            EXPECT_TRUE(read == bytes);
        }
        EXPECT_EQ(typeOf(target), typeBefore);
        if (!device.empty()) {
            EXPECT_EQ(typeOf(device), deviceTypeBefore);
            EXPECT_EQ(deviceTypeBefore, S_IFCHR);
        }
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

namespace {

bool pipeSignalIn(const sigset_t& set) { return sigismember(&set, SIGPIPE) == 1; }

sigset_t blockedSignals() {
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    return blocked;
}

sigset_t pendingSignals() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return pending;
}

}  // namespace

// Writing into a pipe whose reader has gone holds SIGPIPE back only while it
// writes: the thread's signal mask is as it was before, and the signal the
// write raised is taken back, while one that was pending before stays.
TEST_F(FileIo, BrokenPipeLeavesTheSignalMaskAsItWas) {
    struct Case {
        const char* name;
        bool blockedBefore;
        bool pendingBefore;
    };
    const Case cases[] = {
        {"signal let through", false, false},
        {"signal held back", true, false},
        {"signal held back and pending", true, true},
    };
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t original;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &original), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(pthread_sigmask(c.blockedBefore ? SIG_BLOCK : SIG_UNBLOCK, &pipeSignal, nullptr), 0);
        if (c.pendingBefore) {
            ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
        }
        const std::string target = path("pipe");
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        const int readEnd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(readEnd, 0);
        AtomicFileWriter writer(target);
        ASSERT_TRUE(writer.open()) << failureLine(writer.failure());
        ::close(readEnd);
        EXPECT_FALSE(writer.write("12345678\r\n") && writer.commit());
        EXPECT_EQ(writer.failure().reason, "Broken pipe");

        EXPECT_EQ(pipeSignalIn(blockedSignals()), c.blockedBefore);
        EXPECT_EQ(pipeSignalIn(pendingSignals()), c.pendingBefore);
        if (pipeSignalIn(pendingSignals())) {
            const timespec now{};
            sigtimedwait(&pipeSignal, nullptr, &now);
        }
        fs::remove(target);
    }
    pthread_sigmask(SIG_SETMASK, &original, nullptr);
}
#endif

#ifndef _WIN32
namespace {

constexpr uid_t kNobody = 65534;

// Replacing a file keeps what the user had. Paths are relative to the test's
// folder; "@" at the start of a link's target stands for that folder.
struct Replacing {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, where it points
    std::string written;                                     // the name given to the writer
    std::string file;                                        // the file that should take the new bytes
    bool existed;                                            // the file had old bytes
    fs::perms mode;                                          // the old file's permissions
    bool othersFile;                                         // the old file belongs to another user (needs root)
    bool lockedFolder;                                       // the writer may not create files in the file's folder
    const char* reason;                                      // "" when the write succeeds
};

void PrintTo(const Replacing& c, std::ostream* out) { *out << c.name; }

struct WriteResult {
    bool ok = false;
    std::string reason;
};
// Root passes every permission check, so a write that must meet them
// runs in a child process under an unprivileged id; the child may also
// be held to a largest file size. nullopt when the system refuses that.
std::optional<WriteResult> writeAsOtherUser(const std::string& p, const std::string& bytes,
                                            rlim_t fileSizeLimit = RLIM_INFINITY) {
    int channel[2];
    if (::pipe(channel) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        if (fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        }
        const Outcome written = writeFileAtomically(p, bytes);
        const bool ok = written.ok();
        const std::string reason = ok ? std::string() : written.failure().reason;
        const ssize_t sent = ::write(channel[1], reason.data(), reason.size());
        ::_exit(ok ? 0 : sent >= 0 ? 1 : 2);
    }
    ::close(channel[1]);
    WriteResult outcome;
    char piece[256];
    ssize_t got = 0;
    while ((got = ::read(channel[0], piece, sizeof piece)) > 0)
        outcome.reason.append(piece, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    outcome.ok = WEXITSTATUS(status) == 0;
    return outcome;
}

class FileIoReplacing : public FileIo, public ::testing::WithParamInterface<Replacing> {
protected:
    static struct stat statOf(const fs::path& p) {
        struct stat status {};
        ::stat(p.c_str(), &status);
        return status;
    }
    // Temporary files left anywhere under the test's folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.path().filename().string().find(".part-") != std::string::npos) found.push_back(entry.path());
        return found;
    }
};

}  // namespace

TEST_P(FileIoReplacing, KeepsWhatTheUserHad) {
    const Replacing& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (c.othersFile && !root) GTEST_SKIP() << "only root can give the old file to another user";
    const fs::path file = dir / c.file;
    fs::create_directories(file.parent_path());
    if (c.existed) {
        std::ofstream(file, std::ios::binary) << "old bytes";
        fs::permissions(file, c.mode);
        if (c.othersFile) {
            ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
        }
    }
    for (const auto& [link, to] : c.links) {
        fs::create_directories((dir / link).parent_path());
        fs::create_symlink(to[0] == '@' ? (dir.string() + to.substr(1)) : to, dir / link);
    }
    const struct stat before = statOf(file);
    if (c.lockedFolder) {
        // Others must reach the folder, but may not add to it.
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                fs::perms::group_exec | fs::perms::others_read |
                                                fs::perms::others_exec);
    }

    WriteResult outcome;
    if (c.lockedFolder) {
        const auto result = writeAsOtherUser((dir / c.written).string(), "new bytes");
        if (!result) GTEST_SKIP() << "cannot run a write under another user id here";
        outcome = *result;
    } else {
        const Outcome written = writeFileAtomically((dir / c.written).string(), "new bytes");
        outcome.ok = written.ok();
        if (!written) outcome.reason = written.failure().reason;
    }

    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.ok, std::string(c.reason).empty());
    if (c.existed || outcome.ok) {
        EXPECT_EQ(slurp(file.string()), outcome.ok ? "new bytes" : "old bytes");
    } else {
        EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
    if (c.existed) {
        const struct stat after = statOf(file);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
    for (const auto& [link, to] : c.links) {
        SCOPED_TRACE(link);
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(fs::read_symlink(dir / link).string(), to[0] == '@' ? (dir.string() + to.substr(1)) : to);
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

namespace {

constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto kShared = kPrivate | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read;
constexpr auto kEveryone = kShared | fs::perms::others_write;
constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

// One case a row.
// clang-format off
const Replacing kReplacing[] = {
    {"private_file", {}, "out.txt", "out.txt", true, kPrivate, false, false, ""},
    {"group_writable_file", {}, "out.txt", "out.txt", true, kShared, false, false, ""},
    {"another_users_file", {}, "out.txt", "out.txt", true, kShared, true, false, ""},
    {"new_file", {}, "out.txt", "out.txt", false, {}, false, false, ""},
    {"link_to_another_folder", {{"link.txt", "other/real.txt"}}, "link.txt", "other/real.txt", true, kPrivate,
     false, false, ""},
    {"absolute_link", {{"link.txt", "@/other/real.txt"}}, "link.txt", "other/real.txt", true, kPrivate, false,
     false, ""},
    // The second link is relative to its own folder, not to the first one's.
    {"chain_of_links", {{"link.txt", "other/middle.txt"}, {"other/middle.txt", "deeper/real.txt"}}, "link.txt",
     "other/deeper/real.txt", true, kShared, false, false, ""},
    {"link_to_no_file_yet", {{"link.txt", "other/real.txt"}}, "link.txt", "other/real.txt", false, {}, false,
     false, ""},
    {"link_loop", {{"a.txt", "b.txt"}, {"b.txt", "a.txt"}}, "a.txt", "c.txt", false, {}, false, false,
     "Too many levels of symbolic links"},
    {"locked_folder", {}, "locked/out.txt", "locked/out.txt", true, kEveryone, false, true, ""},
    {"link_into_locked_folder", {{"link.txt", "locked/out.txt"}}, "link.txt", "locked/out.txt", true, kEveryone,
     false, true, ""},
    {"locked_folder_read_only_file", {}, "locked/out.txt", "locked/out.txt", true, kReadOnly, false, true,
     "Permission denied"},
    {"locked_folder_no_file", {}, "locked/out.txt", "locked/out.txt", false, {}, false, true, "Permission denied"},
};
// clang-format on

}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, FileIoReplacing, ::testing::ValuesIn(kReplacing),
                         [](const auto& row) { return std::string(row.param.name); });

// A temporary file that cannot be made for any other reason than a folder
// that takes no new file is a failure: the target is not written in place.
// Here its whole path is one the system takes, and the temporary file's,
// a few bytes longer, is not.
TEST_F(FileIo, TemporaryPathTooLongIsAFailureNotAWriteInPlace) {
    std::string folder = dir.string();
    while (folder.size() < PATH_MAX - 100) folder += "/" + std::string(200, 'd');
    folder.resize(PATH_MAX - 12);
    while (folder.back() == '/') folder.pop_back();
    std::error_code ec;
    fs::create_directories(folder, ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string target = folder + "/o";  // PATH_MAX - 10 bytes, its temporary file's more
    std::ofstream(target, std::ios::binary) << "old";
    const auto before = fileIdentity(target);

    const Outcome written = writeFileAtomically(target, "new");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.failure().kind, FailureKind::CannotWrite);
    EXPECT_EQ(written.failure().reason, "File name too long");
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(fileIdentity(target), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
}

namespace {

// What an interrupt leaves of a noted name, in a child process that notes it
// and then gets the signal; nullopt when the child could not be run.
struct Interrupted {
    int signal;     // what ended the child; 0 when it went on to exit
    bool fileKept;  // the file at the noted name is still there
};

}  // namespace

// The interrupt handler removes the file at a noted name, and only while it
// is the file noted there; it ends the program by the signal itself; a
// signal the program was started to ignore stays ignored.
TEST_F(FileIo, InterruptRemovesNotedFilesThatAreStillTheirs) {
    enum class Note { File, AnotherFile, Forgotten };
    struct Case {
        const char* name;
        int signal;
        Note note;
        bool ignoredAtStart;
        Interrupted expected;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, Note::File, false, {SIGTERM, false}},
        {"SIGINT", SIGINT, Note::File, false, {SIGINT, false}},
        {"SIGHUP", SIGHUP, Note::File, false, {SIGHUP, false}},
        {"the name taken by another file", SIGTERM, Note::AnotherFile, false, {SIGTERM, true}},
        {"forgotten", SIGTERM, Note::Forgotten, false, {SIGTERM, true}},
        {"SIGHUP ignored from the start", SIGHUP, Note::File, true, {0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("out.xls.part-0123abcd");
        ASSERT_TRUE(writeFileAtomically(file, "bytes"));
        const auto identity = fileIdentity(file);
        ASSERT_TRUE(identity);
        const pid_t child = ::fork();
        if (child == 0) {
            if (c.ignoredAtStart) ::signal(c.signal, SIG_IGN);
            removeTemporaryFilesOnInterrupt();
            InterruptCleanup noted;
            noted.note(file,
                       c.note == Note::AnotherFile ? FileIdentity{identity->volume, identity->index + 1} : *identity);
            if (c.note == Note::Forgotten) noted.forget();
            ::raise(c.signal);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const Interrupted got{WIFSIGNALED(status) ? WTERMSIG(status) : 0, fs::exists(file)};
        EXPECT_EQ(got.signal, c.expected.signal);
        EXPECT_EQ(got.fileKept, c.expected.fileKept);
        if (!WIFSIGNALED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        fs::remove(file);
    }
}

// Written in place, a file whose new bytes do not all fit gets its old ones
// back: the write stops at a largest file size, as it would on a full disk.
TEST_F(FileIo, InPlaceWriteThatFailsPutsTheOldBytesBack) {
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    const std::string old(3000, 'o');
    std::ofstream(locked / "out.txt", std::ios::binary) << old;
    fs::permissions(locked / "out.txt",
                    fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(locked,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    const auto outcome = writeAsOtherUser((locked / "out.txt").string(), std::string(200'000, 'n'), 65536);
    if (!outcome) GTEST_SKIP() << "cannot run a write under another user id here";
    EXPECT_FALSE(outcome->ok);
    EXPECT_EQ(outcome->reason, "File too large");
    const std::string now = slurp((locked / "out.txt").string());
    EXPECT_EQ(now.size(), old.size());
    EXPECT_TRUE(now == old) << "the file holds other bytes than before";
}
#endif
