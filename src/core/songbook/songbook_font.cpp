#include "core/songbook/songbook_font.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/base/file_io.h"

#if !defined(KARVELO_SONGBOOK_FONT_BESIDE) || !defined(KARVELO_SONGBOOK_FONT_INSTALLED)
#error "The build names the songbook font's places (src/CMakeLists.txt)"
#endif

namespace karvelo {
namespace {

// Relative to the program's folder, '/' between its parts.
constexpr std::string_view kBeside = KARVELO_SONGBOOK_FONT_BESIDE;
// Empty where the system has no place of its own for it.
constexpr std::string_view kInstalled = KARVELO_SONGBOOK_FONT_INSTALLED;

}  // namespace

Outcome findSongbookFont(const std::string& programFolder, const std::string& target, std::string& fontPath) {
    // Beside the program, in the system's own spelling of a path.
    std::filesystem::path beside(std::u8string(programFolder.begin(), programFolder.end()));
    for (std::size_t from = 0; from < kBeside.size();) {
        const std::size_t slash = std::min(kBeside.find('/', from), kBeside.size());
        const std::string_view part = kBeside.substr(from, slash - from);
        beside /= std::u8string(part.begin(), part.end());
        from = slash + 1;
    }
    const std::u8string besideText = beside.u8string();
    std::vector<std::string> places{std::string(besideText.begin(), besideText.end())};
    if (!kInstalled.empty()) places.emplace_back(kInstalled);
    std::string lookedIn;
    for (const std::string& place : places) {
        if (fileIdentity(place)) {
            fontPath = place;
            return {};
        }
        lookedIn += (lookedIn.empty() ? "" : ", ") + place;
    }
    return Failure{FailureKind::NoSongbookFont, target, lookedIn};
}

}  // namespace karvelo
