// The song-search parser (song_search_parser.cpp), shared by
// parseSongSearchText and the piece-wise reader (song_search_reader.cpp):
// pieces of whole lines in, rows out, each part of a text parsed on its own
// and the parts joined in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/catalogue/song_list.h"
#include "core/catalogue/song_search_file.h"

namespace karvelo {

// What one parser makes of its part of the text.
struct SongSearchPart {
    SongBatch songs;
    std::int64_t lineCount = 0;
    std::int64_t strayLineBreaks = 0;
    // Whether a text parsed with LfOrCr line ends turned out to hold a CR LF.
    bool metCrLf = false;
};

// Parses the lines of [begin, end), whose lines end as `lineEnds` says, into
// `part`, after what it holds. Unless `end` is the end of the text, the piece
// must end right after a line end, and with LfOrCr line ends not after a CR
// that a LF follows. Same exceptions as parseSongSearchText.
void parseSongSearchLines(const char* begin, const char* end, LineEnds lineEnds, SongSearchPart& part);

// How the lines of a text end, from its first line end at or after `from`
// in [text, text + size): nothing while that is not known yet (no line end,
// or a CR as the last byte, unless `whole`, the text ends there). The text
// before `from` holds no line end.
std::optional<LineEnds> firstLineEnd(const char* text, std::size_t size, std::size_t from, bool whole);

// The songs of the parts, in order, as one parse. Throws std::length_error
// when they hold more than 4 GiB of song text.
SongSearchParse joinParts(std::span<SongSearchPart> parts);

}  // namespace karvelo
