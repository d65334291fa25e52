// A folder of one test's own under the system's temporary folder: new and
// empty, under a name no other test or process holds (tests run side by side
// under ctest -j), and removed with everything in it when the test is over.
// Free of Qt, so that the core's tests use it as well as the window's; the
// same on Windows, where removing a file also needs its read-only attribute
// cleared.
#pragma once

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace karvelo::testing {

class ScratchFolder {
public:
    // `label` (the test's name, say) goes into the folder's name so that a
    // folder left behind by a crashed run tells whose it was; characters other
    // than letters, digits, '-' and '_' become '_'. Throws
    // std::filesystem::filesystem_error when no folder can be made.
    explicit ScratchFolder(std::string_view label) {
        namespace fs = std::filesystem;
        std::string name = "karvelo-";
        for (const char c : label) name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
        const fs::path temporary = fs::temp_directory_path();
        std::random_device random;
        std::error_code ec;
        for (int attempt = 0;; ++attempt) {
            char suffix[20];
            std::snprintf(suffix, sizeof suffix, "-%08x%08x", static_cast<unsigned>(random()),
                          static_cast<unsigned>(random()));
            path_ = temporary / (name + suffix);
            // Made here, or it was there already: another name then.
            if (fs::create_directory(path_, ec)) return;
            if (ec || attempt == 100)
                throw fs::filesystem_error("cannot make a scratch folder", path_,
                                           ec ? ec : std::make_error_code(std::errc::file_exists));
        }
    }
    ~ScratchFolder() { remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

    // Removes the folder and everything in it, now rather than at the end:
    // folders the test closed to their owner are opened again first, and files
    // it made read-only writable. Links are not followed. Returns what kept
    // something from going; nothing when the folder is gone (or was already).
    std::error_code remove() {
        namespace fs = std::filesystem;
        std::error_code ec;
        openToOwner(path_, true);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code ignored;
            if (it->is_symlink(ignored)) continue;
            if (it->is_directory(ignored))
                openToOwner(it->path(), true);  // before the walk goes into it
            else if (it->is_regular_file(ignored))
                openToOwner(it->path(), false);
        }
        fs::remove_all(path_, ec);
        return ec;
    }

private:
    static void openToOwner(const std::filesystem::path& entry, bool folder) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        const fs::perms owner = folder ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
        fs::permissions(entry, owner, fs::perm_options::add, ignored);
    }

    std::filesystem::path path_;
};

}  // namespace karvelo::testing
