// The song-search file (搜歌文件) as the venue's karaoke system writes it:
// code page 936 text, one song per CR LF line, fields separated by "||".
//  - A zero byte ends the text.
//  - In a text that holds a CR LF, lines end at CR LF only; a lone CR or LF
//    stays in its line (and is counted: it may have merged two songs). In a
//    text without any CR LF (saved with other line ends), every LF and every
//    CR ends a line; no byte of a double-byte character is either. The empty
//    piece after a final line end is no line, so an empty file has 0 lines.
//  - Fields are separated by "||", found left to right without overlap. Double-
//    byte characters (lead 0x81-0xFE, trail 0x40-0xFE but 0x7F) are scanned as
//    units: a trail byte 0x7C ('|', as in 東 or 瑋) never starts or ends a separator.
//  - At most two fields: skipped. Three to 27 fields: a row whose missing cells
//    are empty. 28 or more: a song; fields past 27 are ignored.
//  - Each column's cell is one field, byte for byte (kSongColumns says which);
//    27 is the last field a column reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/catalogue/song_list.h"

namespace karvelo {

// How the lines of a text ended.
enum class LineEnds {
    CrLf,    // at CR LF only (also a text without any line end)
    LfOrCr,  // at every LF and every CR: the text holds no CR LF
};

// The encoding a song-search file was read in. Files not in GBK are turned
// into GBK bytes as they are read (toGb18030), losing no character.
enum class SongSearchEncoding { Gbk, Utf8, Utf8WithBom, Utf16LittleEndian, Utf16BigEndian };

struct SongSearchParse {
    SongList songs;
    std::int64_t lineCount = 0;  // every line, skipped ones too (the status line's number)
    LineEnds lineEnds = LineEnds::CrLf;
    // With CR LF line ends: the lone CRs and LFs left inside lines. Where a
    // file's lines end in a mixture, songs may have been joined there.
    std::int64_t strayLineBreaks = 0;
    SongSearchEncoding encoding = SongSearchEncoding::Gbk;
    // A file read as UTF-8 or UTF-16: the byte sequences that were no
    // character of it, each read as U+FFFD.
    std::int64_t invalidSequences = 0;
};

// Parses text held in memory. Throws std::length_error when the songs'
// cells pass 4 GiB, std::bad_alloc when memory runs out.
SongSearchParse parseSongSearchText(std::string_view text);

struct SongSearchRead {
    // Set when the file could not be read, or its songs not held: CannotRead,
    // SongTextTooLarge or NoMemoryToImport. The parse is then empty.
    std::optional<Failure> failure;
    SongSearchParse parse;
};

// What the user is told of a file that was imported but may not read as it
// should (UTF-8), one text for each cause, none for a file that reads right:
// lone CRs or LFs left inside lines that end at CR LF (songs may have been
// joined there); byte sequences that were no character of the file's
// encoding (shown as U+FFFD).
std::vector<std::string> importWarnings(const SongSearchParse& parse);

// Reads and parses a file piece by piece: memory holds the songs' cells and
// a few MiB of the file, never the whole file. A large file is cut into parts
// at line ends, parsed on several threads and joined in order: the result is
// the same as one thread's.
SongSearchRead readSongSearchFile(const std::string& path);

}  // namespace karvelo
