// Song-search parsing: one pass over the text, 64 bytes at a time. Each block
// is turned into bit masks (bit i for byte i) of '|', CR, LF and the bytes
// 0x81-0xFE, sixteen bytes at a time where SSE2 is there (every x86-64), byte
// by byte elsewhere. A few word operations then give the separators and the
// line ends of the whole block, and only those are visited: the cells are cut
// from their positions.
#include "core/catalogue/song_search_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KARVELO_HAVE_SSE2 1
#endif

#if defined(__GNUC__) || defined(__clang__)
#define KARVELO_ALWAYS_INLINE [[gnu::always_inline]] inline
#define KARVELO_NOINLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define KARVELO_ALWAYS_INLINE __forceinline
#define KARVELO_NOINLINE __declspec(noinline)
#else
#define KARVELO_ALWAYS_INLINE inline
#define KARVELO_NOINLINE
#endif

namespace karvelo {
namespace {

// Fields past the last one a column comes from are not split off: a song
// line has at least this many, and those after them are ignored.
constexpr int kFieldsRead = [] {
    int last = 0;
    for (const SongColumnInfo& column : kSongColumns) last = std::max(last, column.field);
    return last + 1;
}();
static_assert(kFieldsRead > 2, "a line of two fields or fewer is skipped, so a column reads past them");

constexpr std::size_t kBlock = 64;

// The index of the lowest bit set in `bits`, which is not 0.
inline std::size_t lowestBit(std::uint64_t bits) { return static_cast<unsigned>(std::countr_zero(bits)); }

// The bytes of one block that matter to the structure, bit i for byte i.
struct BlockBytes {
    std::uint64_t bars = 0;   // '|'
    std::uint64_t leads = 0;  // 0x81-0xFE: a lead byte, or a trail that is one too
    std::uint64_t crs = 0;    // CR
    std::uint64_t lfs = 0;    // LF
};

// Block by block, as the text goes on: the carries between blocks are kept here.
class StructureFinder {
public:
    struct Marks {
        std::uint64_t separators;  // the second '|' of each "||"
        std::uint64_t lineEnds;    // the LF of each CR LF; with LfOrCr line ends, every LF and CR
        // With CR LF line ends, the lone line breaks: each lone LF, and the
        // byte after each lone CR. With LfOrCr line ends, the LF of each CR LF.
        std::uint64_t oddities;
    };

    // A '|' is the trail byte of a double-byte character exactly when the
    // run of 0x81-0xFE bytes right before it has odd length: the byte before
    // such a run always ends a character (it is no lead byte, so it is a
    // trail or a character of its own), and inside the run the bytes pair up
    // as lead + trail, each being a valid trail. The '|' left over then pair
    // up the same way into separators, from the start of each run of them.
    // CR and LF are never trail bytes, so every CR LF ends a line. The first
    // block starts a line: nothing before it is looked at.
    template <LineEnds kLineEnds>
    Marks next(const BlockBytes& bytes) {
        const std::uint64_t trails = secondsOfPairs(bytes.leads, trailCarry_);
        const std::uint64_t bars = bytes.bars & ~trails;
        const std::uint64_t separators = secondsOfPairs(bars, pairCarry_) & bars;
        const std::uint64_t afterCrs = bytes.crs << 1 | crCarry_;
        const std::uint64_t crLfs = bytes.lfs & afterCrs;
        crCarry_ = bytes.crs >> 63;
        if constexpr (kLineEnds == LineEnds::CrLf)
            return {separators, crLfs, (bytes.lfs & ~crLfs) | (afterCrs & ~bytes.lfs)};
        else
            return {separators, bytes.crs | bytes.lfs, crLfs};
    }

    // Whether the last block ended with a CR, whose next byte is not known.
    bool endsWithCr() const { return crCarry_ != 0; }

private:
    // The bytes in `run` pair up from the start of each run of consecutive
    // ones: returns the second byte of every pair and the byte after each run
    // of odd length (the partner a lone last byte takes). `carry` is 1 when
    // the block's first byte is such a partner, and is set for the next block.
    // (The word trick of SIMD JSON parsers for odd runs of backslashes.)
    static std::uint64_t secondsOfPairs(std::uint64_t run, std::uint64_t& carry) {
        constexpr std::uint64_t kEvenBits = 0x5555555555555555u;
        run &= ~carry;  // a partner from the block before starts no pair
        const std::uint64_t afterRunByte = run << 1 | carry;
        const std::uint64_t oddStarts = run & ~kEvenBits & ~afterRunByte;
        // Adding its start bit clears a run that starts on an odd bit; what
        // is left of `run` are the runs starting on even bits.
        const std::uint64_t evenRuns = oddStarts + run;
        carry = evenRuns < oddStarts ? 1 : 0;  // an odd run that starts on an odd bit reached bit 63
        return (kEvenBits ^ (evenRuns << 1)) & afterRunByte;
    }

    std::uint64_t trailCarry_ = 0;
    std::uint64_t pairCarry_ = 0;
    std::uint64_t crCarry_ = 0;
};

// A block's bytes: SSE2, sixteen bytes at a time, on every x86-64; byte by
// byte on other processors.
struct BlockLoader {
    KARVELO_ALWAYS_INLINE static BlockBytes load(const char* block) {
        BlockBytes bytes;
#ifdef KARVELO_HAVE_SSE2
        const __m128i parts[4] = {loadPart16(block), loadPart16(block + 16), loadPart16(block + 32),
                                  loadPart16(block + 48)};
        bytes.bars = maskOf(parts, [](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('|')); });
        // 0x81-0xFE are -127..-2 as signed bytes, -128..-3 less one (0x80 becomes 127).
        bytes.leads = maskOf(
            parts, [](__m128i v) { return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(-2)); });
        bytes.crs = maskOf(parts, [](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')); });
        bytes.lfs = maskOf(parts, [](__m128i v) { return _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')); });
#else
        for (std::size_t i = 0; i < kBlock; ++i) {
            const auto b = static_cast<unsigned char>(block[i]);
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (b == '|') bytes.bars |= bit;
            if (b >= 0x81 && b <= 0xFE) bytes.leads |= bit;
            if (b == '\r') bytes.crs |= bit;
            if (b == '\n') bytes.lfs |= bit;
        }
#endif
        return bytes;
    }

    // The last `size` (< 64) bytes, as if zero bytes followed them.
    static BlockBytes loadPart(const char* block, std::size_t size) {
        std::array<char, kBlock> padded{};
        std::memcpy(padded.data(), block, size);
        return load(padded.data());
    }

private:
#ifdef KARVELO_HAVE_SSE2
    static __m128i loadPart16(const char* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }

    // The bytes for which `test` sets all bits, as a mask of the block.
    template <typename Test>
    static std::uint64_t maskOf(const __m128i (&parts)[4], Test test) {
        auto mask = [&](std::size_t i) {
            return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(test(parts[i])))} << (16 * i);
        };
        return mask(0) | mask(1) | mask(2) | mask(3);
    }
#endif
};

// The separators and line ends of the blocks from `block` on, at most
// kBatch of them, into `out`; returns how many blocks. The last block of the
// text may be short.
constexpr std::size_t kBatch = 64;
using BatchMarks = std::array<StructureFinder::Marks, kBatch>;

template <LineEnds kLineEnds>
std::size_t findMarks(const char* text, std::size_t size, std::size_t block, StructureFinder& finder, BatchMarks& out) {
    StructureFinder local = finder;  // in registers: `out` could alias it
    std::size_t n = 0;
    for (; n < kBatch && size - block >= kBlock; ++n, block += kBlock)
        out[n] = local.next<kLineEnds>(BlockLoader::load(text + block));
    if (n < kBatch && block < size) out[n++] = local.next<kLineEnds>(BlockLoader::loadPart(text + block, size - block));
    finder = local;
    return n;
}

// Parses pieces of whole lines into one part: the scanner gives the
// separators and line ends of each block, and each line's cells are cut from
// their positions.
class SongSearchParser {
public:
    explicit SongSearchParser(SongSearchPart& part) : result_(part) {}

    // Parses the lines of [begin, end) whose lines end as `lineEnds` says.
    // Unless `end` is the end of the text, the piece must end right after a
    // line end, and with LfOrCr line ends not after a CR that a LF follows.
    void parseLines(const char* begin, const char* end, LineEnds lineEnds) {
        if (lineEnds == LineEnds::CrLf)
            parseLinesEndingIn<LineEnds::CrLf>(begin, end);
        else
            parseLinesEndingIn<LineEnds::LfOrCr>(begin, end);
    }

private:
    template <LineEnds kLineEnds>
    void parseLinesEndingIn(const char* begin, const char* end) {
        text_ = begin;
        lineStart_ = 0;
        separatorCount_ = 0;
        StructureFinder finder;
        BatchMarks marks;
        const auto size = static_cast<std::size_t>(end - begin);
        for (std::size_t block = 0; block < size;) {
            const std::size_t count = findMarks<kLineEnds>(begin, size, block, finder, marks);
            for (std::size_t i = 0; i < count; ++i, block += kBlock) parseBlock<kLineEnds>(block, marks[i]);
        }
        // A CR as the very last byte of a whole block is known lone only now.
        if (kLineEnds == LineEnds::CrLf && finder.endsWithCr() && size % kBlock == 0) ++result_.strayLineBreaks;
        if (lineStart_ < size) parseLine(size);  // the last line has no line end
    }

    // Takes the block's separators into the line they belong to and parses
    // each line whose end is in the block.
    template <LineEnds kLineEnds>
    void parseBlock(std::size_t block, StructureFinder::Marks marks) {
        if (marks.oddities) [[unlikely]] {
            if constexpr (kLineEnds == LineEnds::CrLf)
                result_.strayLineBreaks += std::popcount(marks.oddities);
            else
                result_.metCrLf = true;
        }
        // A CR LF's line ends at the CR; another line at its LF or CR.
        constexpr std::size_t kEndLength = kLineEnds == LineEnds::CrLf ? 2 : 1;
        std::uint64_t separators = marks.separators;
        for (std::uint64_t ends = marks.lineEnds; ends; ends &= ends - 1) {
            const std::size_t last = lowestBit(ends);
            const std::uint64_t before = (std::uint64_t{1} << last) - 1;
            addSeparators(block, separators & before);
            separators &= ~before;
            parseLine(block + last + 1 - kEndLength);
            lineStart_ = block + last + 1;
        }
        addSeparators(block, separators);
    }

    // Notes where the fields before the separators end, while the line has
    // fewer than kFieldsRead: the second '|' is at bit i, so the field ends
    // at byte i - 1. Positions past kFieldsRead are written and not counted.
    void addSeparators(std::size_t block, std::uint64_t separators) {
        const int count = separatorCount_;
        if (count >= kFieldsRead) return;
        std::size_t* const first = fieldEnd_.data() + count;
        std::size_t* out = first;
        const std::size_t at = block - 1;
        for (; separators; separators &= separators - 1) *out++ = at + lowestBit(separators);
        separatorCount_ = std::min(count + static_cast<int>(out - first), kFieldsRead);
    }

    // Parses the line from lineStart_ to `lineEnd` (its CR, or the end of the
    // text), whose separators have all been noted. A function of its own, so
    // that the row's copying is compiled into it in one piece.
    KARVELO_NOINLINE void parseLine(std::size_t lineEnd) {
        ++result_.lineCount;
        const int separators = separatorCount_;
        separatorCount_ = 0;
        if (separators < 2) return;  // two fields or fewer: skipped
        // The last field's end; one past the fields read when the line has more.
        fieldEnd_[static_cast<std::size_t>(separators)] = lineEnd;
        const int fields = std::min(separators + 1, kFieldsRead);
        const std::size_t lineStart = lineStart_;
        // The cells are never longer than their line; a short line's missing ones stay empty.
        result_.songs.appendRow(lineEnd - lineStart, [&](auto column) -> std::string_view {
            constexpr int field = kSongColumns[decltype(column)::value].field;
            if (field >= fields) return {};
            std::size_t start = lineStart;
            if constexpr (field > 0) start = fieldEnd_[field - 1] + 2;  // past the separator
            return {text_ + start, fieldEnd_[field] - start};
        });
    }

    SongSearchPart& result_;
    const char* text_ = nullptr;  // the piece being parsed; positions below count from here
    std::size_t lineStart_ = 0;   // where the line being parsed starts
    int separatorCount_ = 0;      // separators of that line noted so far, at most kFieldsRead
    // fieldEnd_[k]: where field k ends. Room for one block's separators past
    // kFieldsRead, written and not counted.
    std::array<std::size_t, kFieldsRead + kBlock> fieldEnd_{};
};

}  // namespace

void parseSongSearchLines(const char* begin, const char* end, LineEnds lineEnds, SongSearchPart& part) {
    SongSearchParser(part).parseLines(begin, end, lineEnds);
}

std::optional<LineEnds> firstLineEnd(const char* text, std::size_t size, std::size_t from, bool whole) {
    for (std::size_t i = from; i < size; ++i) {
        if (text[i] == '\n') return LineEnds::LfOrCr;
        if (text[i] == '\r') {
            if (i + 1 < size) return text[i + 1] == '\n' ? LineEnds::CrLf : LineEnds::LfOrCr;
            return whole ? std::optional(LineEnds::LfOrCr) : std::nullopt;
        }
    }
    return whole ? std::optional(LineEnds::CrLf) : std::nullopt;
}

// The parts hold more than 4 GiB of song text only when one thread's batch
// would have refused it.
SongSearchParse joinParts(std::span<SongSearchPart> parts) {
    std::size_t bytes = 0;
    for (const SongSearchPart& part : parts) {
        bytes += part.songs.byteCount();
        if (bytes > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("more than 4 GiB of song text in one file");
    }
    SongSearchParse parse;
    for (SongSearchPart& part : parts) {
        part.songs.shrinkToFit();
        parse.songs.append(std::move(part.songs));
        parse.lineCount += part.lineCount;
        parse.strayLineBreaks += part.strayLineBreaks;
    }
    return parse;
}

SongSearchParse parseSongSearchText(std::string_view text) {
    if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    // A text with any CR LF ends its lines there alone.
    LineEnds lineEnds = *firstLineEnd(text.data(), text.size(), 0, true);
    if (lineEnds == LineEnds::LfOrCr && text.find("\r\n") != std::string_view::npos) lineEnds = LineEnds::CrLf;
    SongSearchPart part;
    parseSongSearchLines(text.data(), text.data() + text.size(), lineEnds, part);
    SongSearchParse parse = joinParts({&part, 1});
    parse.lineEnds = lineEnds;
    return parse;
}

}  // namespace karvelo
