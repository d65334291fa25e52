// Song texts stay the bytes of their song-search file (code page 936) and are
// decoded only where they are shown: in the song list and in the code export
// panel. Both decode them here, alike.
#pragma once

#include <QString>

#include <string_view>

namespace karvelo {

// Invalid and truncated sequences become U+FFFD.
QString textFromGbk(std::string_view gbk);

// The first `maxCharacters` UTF-16 units of textFromGbk(gbk), followed by
// "…" when the text goes on beyond them; only the bytes that make those
// characters are decoded. A cell of megabytes costs a view as much as one of
// a few hundred characters, and no column is wide enough to show more.
QString shownTextFromGbk(std::string_view gbk, qsizetype maxCharacters);

}  // namespace karvelo
