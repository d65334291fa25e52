// Song-search file parsing: one pass over the lines, each line scanned once up
// to the end of field 27, cells compacted towards the front of the same buffer.
#include "songs/song_search_file.h"

#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace karvelo {
namespace {

constexpr int kFieldsRead = 28;  // fields 0..27; a song line has at least this many
constexpr std::array<int, kSongColumnCount> kFieldOfSlot = {0, 1, 2, 3, 6, 7, 8, 25, 27};

inline bool isDoubleByteLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// True when the byte at p is the trail byte of a double-byte character. The
// bytes from `boundary` (a character start) up to p are looked at backwards:
// the byte before a run of 0x81-0xFE bytes always ends a character, and inside
// the run the bytes pair up as lead + trail, so p is a trail exactly when the
// run before it has odd length. This agrees with a forward scan that takes a
// lead byte and a following 0x40-0xFE (not 0x7F) byte as one character.
inline bool isTrailByte(const char* boundary, const char* p) {
    std::size_t run = 0;
    while (p - run > boundary && isDoubleByteLead(static_cast<unsigned char>(*(p - run - 1)))) ++run;
    return (run & 1) != 0;
}

// The next "||" in [from, end) that does not begin on a trail byte; `end` when none.
inline const char* findSeparator(const char* from, const char* end) {
    const char* boundary = from;
    const char* p = from;
    while (p < end) {
        const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<std::size_t>(end - p)));
        if (!bar) return end;
        if (!isTrailByte(boundary, bar) && bar + 1 < end && bar[1] == '|') return bar;
        // A trail byte or a single '|': the character after it starts a new
        // character, so the backward look never needs to go further back.
        p = boundary = bar + 1;
    }
    return end;
}

// The end of the line that starts at p: the next CR LF, or `end`.
inline const char* findLineEnd(const char* p, const char* end) {
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        if (!cr || cr + 1 >= end) return end;
        if (cr[1] == '\n') return cr;
        p = cr + 1;
    }
    return end;
}

std::size_t countLineFeeds(const char* p, const char* end) {
    std::size_t n = 0;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lf) break;
        ++n;
        p = lf + 1;
    }
    return n;
}

}  // namespace

class SongSearchParser {
public:
    static SongSearchParse parse(ByteBuffer bytes) {
        SongSearchParse result;
        char* const base = bytes.data();
        std::size_t size = bytes.size();
        if (const void* nul = size ? std::memchr(base, '\0', size) : nullptr)
            size = static_cast<std::size_t>(static_cast<const char*>(nul) - base);
        if (size > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("song-search text over 4 GiB");

        SongBatch& batch = result.songs;
        // One reservation for the offsets: at most one row per line feed, plus one.
        batch.starts_.reserve((countLineFeeds(base, base + size) + 1) * kSongColumnCount);

        const char* const end = base + size;
        const char* line = base;
        std::size_t written = 0;
        std::int64_t lines = 0;
        std::array<const char*, kFieldsRead + 1> fieldStart;  // field k: [fieldStart[k], fieldEnd[k])
        std::array<const char*, kFieldsRead> fieldEnd;
        while (line < end) {
            const char* lineEnd = findLineEnd(line, end);
            ++lines;
            int fields = 0;
            const char* p = line;
            for (;;) {
                const char* sep = findSeparator(p, lineEnd);
                fieldStart[fields] = p;
                fieldEnd[fields] = sep;
                ++fields;
                if (sep == lineEnd || fields == kFieldsRead) break;
                p = sep + 2;
            }
            if (fields > 2) {
                for (int slot = 0; slot < kSongColumnCount; ++slot) {
                    const int field = kFieldOfSlot[slot];
                    batch.starts_.push_back(static_cast<std::uint32_t>(written));
                    if (field >= fields) continue;  // a short line: the cell stays empty
                    const std::size_t length = static_cast<std::size_t>(fieldEnd[field] - fieldStart[field]);
                    // The write position never passes the read position, so
                    // moving the cell down never touches bytes still to be read.
                    if (length) std::memmove(base + written, fieldStart[field], length);
                    written += length;
                }
            }
            line = lineEnd == end ? end : lineEnd + 2;
        }
        result.lineCount = lines;
        bytes.shrink(written);
        batch.data_ = std::move(bytes);
        batch.used_ = written;
        return result;
    }
};

SongSearchParse parseSongSearchFile(ByteBuffer bytes) { return SongSearchParser::parse(std::move(bytes)); }

}  // namespace karvelo
