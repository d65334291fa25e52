// Which encoding a song-search file is in. The venue's system writes GBK;
// a catalogue saved by other tools may be UTF-8 (with or without a byte
// order mark) or UTF-16 (with one), and is then turned into GBK bytes as it
// is read, so that its songs read right.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/catalogue/song_search_file.h"

namespace karvelo {

// The encoding the byte order mark at the start of `bytes` names, and the
// mark's length in `markLength`; Gbk and 0 when there is none.
SongSearchEncoding encodingOfByteOrderMark(std::string_view bytes, std::size_t& markLength);

// Whether a text without a byte order mark is UTF-8 rather than GBK: it
// holds valid UTF-8 characters beyond ASCII, three in four of them are what
// catalogues hold (Chinese, Japanese and Korean characters and their
// punctuation, fullwidth forms, general punctuation; Latin, Greek and
// Cyrillic letters only beside an ASCII letter, as in "Café"), and its
// invalid sequences, if any, are fewer than twice those characters: a title
// cut inside a character, or a line saved in GBK among UTF-8 ones, leaves a
// UTF-8 file UTF-8. A GBK text read as UTF-8 has four to ten invalid
// sequences for each valid one, and the valid ones are mostly letters of
// scattered alphabets among Chinese ones (牛, C5 A3, as "ţ"). `cut`: the text is the start of a
// longer one, whose last character may be cut short.
bool readsAsUtf8(std::string_view text, bool cut);

}  // namespace karvelo
