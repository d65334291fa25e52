// Song texts stay the bytes of their song-search file (code page 936) and are
// decoded only where they are shown: in the song list and in the code export
// panel. Both decode them here, alike.
#pragma once

#include <QString>

#include <string_view>

namespace karvelo {

// Invalid and truncated sequences become U+FFFD.
QString textFromGbk(std::string_view gbk);

}  // namespace karvelo
