// Where the songbook's font is: in the program's folder first, at the place
// both systems' builds carry it, then where the system installs it, if the
// build names such a place (Debian's fonts-wqy-microhei on Linux; none on
// Windows). Both places come from the build (CMake's KARVELO_SONGBOOK_FONT).
#pragma once

#include <string>

#include "core/base/failure.h"

namespace karvelo {

// The font's file into `fontPath`; a failure (FailureKind::NoSongbookFont) is
// the book's at `target` and names the places looked in.
Outcome findSongbookFont(const std::string& programFolder, const std::string& target, std::string& fontPath);

}  // namespace karvelo
