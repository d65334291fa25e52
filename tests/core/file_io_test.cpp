#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace karvelo;
namespace fs = std::filesystem;

namespace {

class FileIo : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("karvelo-fileio-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir);
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    // Everything a FileReader gives, in small reads; nullopt with its error on failure.
    static std::optional<std::string> readAll(const std::string& p, FileError* error = nullptr) {
        FileReader reader;
        std::string out;
        char piece[3];
        long long got = 0;
        if (reader.open(p))
            while ((got = reader.read(piece, sizeof piece)) > 0) out.append(piece, static_cast<std::size_t>(got));
        if (!reader.error().reason.empty()) {
            if (error) *error = reader.error();
            return std::nullopt;
        }
        return out;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
    }
    fs::path dir;
};

}  // namespace

TEST_F(FileIo, ReadsEveryByteIncludingZeroBytes) {
    const std::string content("a\0b\r\n\x96\x7C", 7);
    ASSERT_TRUE(writeFileAtomically(path("f.txt"), content, nullptr));
    auto r = readAll(path("f.txt"));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, content);

    ASSERT_TRUE(writeFileAtomically(path("empty.txt"), "", nullptr));
    r = readAll(path("empty.txt"));
    EXPECT_TRUE(r);
    EXPECT_EQ(r->size(), 0u);
}

TEST_F(FileIo, ReadFailuresNameFileAndReason) {
    struct Case {
        std::string file;
        std::string reason;
    };
    const Case cases[] = {
        {path("missing.txt"), "No such file or directory"},
        {dir.string(), "Is a directory"},
    };
    for (const auto& c : cases) {
        FileError error;
        EXPECT_FALSE(readAll(c.file, &error));
        EXPECT_EQ(error.message(), c.file + ": " + c.reason);
    }
}

TEST_F(FileIo, ReplacingKeepsOldFileUntilCommit) {
    ASSERT_TRUE(writeFileAtomically(path("out.txt"), "old", nullptr));
    {
        AtomicFileWriter writer(path("out.txt"));
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("new content"));
        EXPECT_EQ(slurp(path("out.txt")), "old");
        EXPECT_EQ(entries(), 2u);
        // destroyed without commit: the old file stays, the temporary goes
    }
    EXPECT_EQ(slurp(path("out.txt")), "old");
    EXPECT_EQ(entries(), 1u);
    ASSERT_TRUE(writeFileAtomically(path("out.txt"), "new", nullptr));
    EXPECT_EQ(slurp(path("out.txt")), "new");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileIo, WriteFailuresLeaveNothingBehind) {
    fs::create_directories(dir / "folder");
    FileError error;
    EXPECT_FALSE(writeFileAtomically(path("folder"), "x", &error));
    EXPECT_EQ(error.message(), path("folder") + ": Is a directory");
    EXPECT_FALSE(writeFileAtomically(path("gone/out.txt"), "x", &error));
    EXPECT_EQ(error.message(), path("gone/out.txt") + ": No such file or directory");
#ifndef _WIN32
    if (::geteuid() != 0) {  // root writes anywhere
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(writeFileAtomically(path("ro.txt"), "x", &error));
        EXPECT_EQ(error.reason, "Permission denied");
        fs::permissions(dir, fs::perms::owner_all);
    }
#endif
    EXPECT_EQ(entries(), 1u);  // just the folder
}
