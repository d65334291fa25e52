// A small file system of the test's own (64 KiB), which it can fill up or make
// read-only. Mounting needs root on Linux; elsewhere mounted() is false and
// the folder is an ordinary one. Free of Qt, so that the core's tests use it
// as well as the window's.
#pragma once

#include <filesystem>
#include <system_error>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace karvelo::testing {

class SmallTmpfs {
public:
    explicit SmallTmpfs(const std::filesystem::path& where) : where_(where) {
        std::error_code ignored;
        std::filesystem::create_directories(where_, ignored);
#ifdef __linux__
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=64k") == 0;
#endif
    }
    ~SmallTmpfs() {
#ifdef __linux__
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
#endif
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    bool makeReadOnly() {
#ifdef __linux__
        return mounted_ && ::mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
#else
        return false;
#endif
    }

private:
    std::filesystem::path where_;
    bool mounted_ = false;
};

}  // namespace karvelo::testing
