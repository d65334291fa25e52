// Song-search parsing: one pass over the text, 64 bytes at a time. Each block
// is turned into bit masks (bit i for byte i) of '|', CR, LF and the bytes
// 0x81-0xFE, sixteen bytes at a time where SSE2 is there (every x86-64), byte
// by byte elsewhere. A few word operations then give the separators and the
// line ends of the whole block, and only those are visited: the cells are cut
// from their positions.
#include "core/catalogue/song_search_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_search_encoding.h"
#include "core/catalogue/song_search_reader.h"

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

// What one parser makes of its part of the text.
struct SongSearchPart {
    SongBatch songs;
    std::int64_t lineCount = 0;
    std::int64_t strayLineBreaks = 0;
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

class SongSearchParser {
public:
    // Parses the lines of [begin, end) whose lines end as `lineEnds` says.
    // Unless `end` is the end of the text, the piece must end right after a
    // line end, and with LfOrCr line ends not after a CR that a LF follows.
    void parseLines(const char* begin, const char* end, LineEnds lineEnds) {
        if (lineEnds == LineEnds::CrLf)
            parseLinesEndingIn<LineEnds::CrLf>(begin, end);
        else
            parseLinesEndingIn<LineEnds::LfOrCr>(begin, end);
    }

    // The rows and lines parsed so far.
    SongSearchPart& result() { return result_; }

    // Whether a text read with LfOrCr line ends turned out to hold a CR LF.
    bool metCrLf() const { return metCrLf_; }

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
                metCrLf_ = true;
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

    SongSearchPart result_;
    bool metCrLf_ = false;
    const char* text_ = nullptr;  // the piece being parsed; positions below count from here
    std::size_t lineStart_ = 0;   // where the line being parsed starts
    int separatorCount_ = 0;      // separators of that line noted so far, at most kFieldsRead
    // fieldEnd_[k]: where field k ends. Room for one block's separators past
    // kFieldsRead, written and not counted.
    std::array<std::size_t, kFieldsRead + kBlock> fieldEnd_{};
};

// How reading a part of the text ended.
enum class PartEnd {
    EndOfText,
    ZeroByte,
    Failed,
    CrLfAfterAll,  // read with LfOrCr line ends, it held a CR LF: to be read again
};

// How the lines of a text end, from its first line end at or after `from`
// in [text, text + size): nothing while that is not known yet (no line end,
// or a CR as the last byte, unless `whole`, the text ends there). The text
// before `from` holds no line end.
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

// Where the whole lines of the `filled` bytes at `text` end: just after the
// last line end, or 0 when there is none. With LfOrCr line ends, a CR as the
// last byte may be the start of a CR LF and is left for the next piece.
std::size_t wholeLinesIn(const char* text, std::size_t filled, LineEnds lineEnds) {
    std::size_t whole = filled;
    if (lineEnds == LineEnds::CrLf) {
        while (whole >= 2 && !(text[whole - 2] == '\r' && text[whole - 1] == '\n')) --whole;
        return whole >= 2 ? whole : 0;
    }
    for (; whole > 0; --whole) {
        const char byte = text[whole - 1];
        if (byte == '\n' || (byte == '\r' && whole < filled)) break;
    }
    return whole;
}

// Reads the text from `source` into a buffer of `pieceSize` bytes (doubled
// while one line does not fit) and parses every whole line as it arrives,
// with `lineEnds`, or, when that is not given, as the first line end shows
// (which it is then set to).
PartEnd readPieces(const SongSearchSource& source, std::size_t pieceSize, SongSearchParser& parser,
                   std::optional<LineEnds>& lineEnds) {
    // The unfinished last line of a piece is carried to the front of the
    // buffer and completed by the next.
    ByteBuffer buffer;
    buffer.resize(std::max<std::size_t>(pieceSize, 1));
    std::size_t carried = 0;
    for (;;) {
        if (carried == buffer.size()) buffer.resize(buffer.size() * 2);  // a very long line
        const long long got = source(buffer.data() + carried, buffer.size() - carried);
        if (got < 0) return PartEnd::Failed;
        char* const text = buffer.data();
        std::size_t filled = carried + static_cast<std::size_t>(got);
        const void* nul = got ? std::memchr(text + carried, '\0', static_cast<std::size_t>(got)) : nullptr;
        if (nul) filled = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
        const bool last = nul || got == 0;
        if (!lineEnds) {
            lineEnds = firstLineEnd(text, filled, carried ? carried - 1 : 0, last);
            if (!lineEnds) {
                carried = filled;
                continue;
            }
        }
        const auto ended = [&](PartEnd end) {
            return *lineEnds == LineEnds::LfOrCr && parser.metCrLf() ? PartEnd::CrLfAfterAll : end;
        };
        if (last) {
            parser.parseLines(text, text + filled, *lineEnds);
            return ended(nul ? PartEnd::ZeroByte : PartEnd::EndOfText);
        }
        const std::size_t whole = wholeLinesIn(text, filled, *lineEnds);
        if (whole == 0) {
            carried = filled;
            continue;
        }
        parser.parseLines(text, text + whole, *lineEnds);
        if (ended(PartEnd::EndOfText) == PartEnd::CrLfAfterAll) return PartEnd::CrLfAfterAll;
        carried = filled - whole;
        std::memmove(text, text + whole, carried);
    }
}

// The songs of the parts, in order, as one parse. The parts hold more than
// 4 GiB of song text only when one thread's batch would have refused it.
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

// Where the part of the text that starts near `offset` begins: just after the
// first line end that ends at or after `offset`, or `size` when none does. CR
// and LF are never the second byte of a double-byte character, so every line
// end ends a line. With LfOrCr line ends, a CR followed by a LF is no line
// end: the part before keeps the CR LF, and finds it. Nothing when the source
// failed.
std::optional<std::uint64_t> lineStartFrom(const SongSearchOpener& open, std::uint64_t offset, std::uint64_t size,
                                           LineEnds lineEnds) {
    std::uint64_t at = offset >= 2 ? offset - 2 : 0;
    const SongSearchSource source = open(at);
    if (!source) return std::nullopt;
    std::array<char, 4096> window;
    char previous = '\0';
    for (;;) {
        const long long got = source(window.data(), window.size());
        if (got < 0) return std::nullopt;
        if (got == 0) return size;
        for (long long i = 0; i < got; ++i) {
            const char byte = window[static_cast<std::size_t>(i)];
            const std::uint64_t after = at + static_cast<std::uint64_t>(i) + 1;
            if (lineEnds == LineEnds::CrLf) {
                if (previous == '\r' && byte == '\n' && after >= offset) return std::min(after, size);
            } else if (after >= offset) {
                if (byte == '\n') return std::min(after, size);
                if (previous == '\r' && after - 1 >= offset) return std::min(after - 1, size);  // just after that CR
            }
            previous = byte;
        }
        at += static_cast<std::uint64_t>(got);
    }
}

// How the lines of the text from open(0) end, from its first line end.
std::optional<LineEnds> lineEndsOfText(const SongSearchOpener& open) {
    const SongSearchSource source = open(0);
    if (!source) return std::nullopt;
    std::array<char, 4097> window;  // one byte carried: a CR at the end of a read
    std::size_t carried = 0;
    for (;;) {
        const long long got = source(window.data() + carried, window.size() - carried);
        if (got < 0) return std::nullopt;
        const std::size_t filled = carried + static_cast<std::size_t>(got);
        const void* nul = got ? std::memchr(window.data() + carried, '\0', static_cast<std::size_t>(got)) : nullptr;
        const std::size_t size = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - window.data()) : filled;
        if (const auto lineEnds = firstLineEnd(window.data(), size, 0, got == 0 || nul)) return lineEnds;
        carried = size && window[size - 1] == '\r' ? 1 : 0;  // all else holds no line end
        window[0] = '\r';
    }
}

// Reads the text in parts with the given line ends into `parse` (nothing
// when a source failed); false when it was read with LfOrCr line ends and a
// CR LF turned up.
bool readPartsWith(const SongSearchOpener& open, std::uint64_t size, int partCount, std::size_t pieceSize,
                   LineEnds lineEnds, std::optional<SongSearchParse>& parse) {
    const auto count = static_cast<std::size_t>(std::max(partCount, 1));
    // Part k covers [starts[k], starts[k + 1]); the last one reads on to the
    // end of the text, wherever that is by then.
    std::vector<std::uint64_t> starts(count, 0);
    for (std::size_t k = 1; k < count; ++k) {
        const auto start = lineStartFrom(open, size / count * k, size, lineEnds);
        if (!start) return true;
        starts[k] = std::max(*start, starts[k - 1]);
    }

    std::vector<SongSearchPart> parts(count);
    std::vector<PartEnd> ends(count, PartEnd::EndOfText);
    std::vector<std::exception_ptr> errors(count);
    // A part that ended the text early (a zero byte, a failure) makes the
    // parts after it pointless: they stop at their next piece.
    std::atomic<std::size_t> firstEnded{count};
    auto readPart = [&](std::size_t k) {
        try {
            SongSearchSource source = open(starts[k]);
            if (!source) {
                ends[k] = PartEnd::Failed;
            } else {
                const bool last = k + 1 == count;
                std::uint64_t left = last ? 0 : starts[k + 1] - starts[k];
                SongSearchParser parser;
                std::optional<LineEnds> partLineEnds = lineEnds;
                ends[k] = readPieces(
                    [&](char* buffer, std::size_t bufferSize) -> long long {
                        if (firstEnded.load(std::memory_order_relaxed) < k) return 0;
                        if (last) return source(buffer, bufferSize);
                        if (left == 0) return 0;
                        const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, left));
                        const long long got = source(buffer, asked);
                        if (got > 0) left -= static_cast<std::uint64_t>(got);
                        return got;
                    },
                    pieceSize, parser, partLineEnds);
                parts[k] = std::move(parser.result());
            }
        } catch (...) {
            errors[k] = std::current_exception();
            ends[k] = PartEnd::Failed;
        }
        if (ends[k] != PartEnd::EndOfText) {
            std::size_t ended = firstEnded.load();
            while (k < ended && !firstEnded.compare_exchange_weak(ended, k)) {}
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(count - 1);
        for (std::size_t k = 1; k < count; ++k) threads.emplace_back(readPart, k);
        readPart(0);
    }  // the threads are joined here

    // The text ends in the first part that did not reach the end of its piece.
    std::size_t used = count;
    for (std::size_t k = 0; k < count; ++k) {
        if (errors[k]) std::rethrow_exception(errors[k]);
        if (ends[k] == PartEnd::Failed) return true;
        if (ends[k] == PartEnd::CrLfAfterAll) return false;
        if (ends[k] == PartEnd::ZeroByte) {
            used = k + 1;
            break;
        }
    }
    parse = joinParts({parts.data(), used});
    return true;
}

}  // namespace

SongSearchParse parseSongSearchText(std::string_view text) {
    if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    // A text with any CR LF ends its lines there alone.
    LineEnds lineEnds = *firstLineEnd(text.data(), text.size(), 0, true);
    if (lineEnds == LineEnds::LfOrCr && text.find("\r\n") != std::string_view::npos) lineEnds = LineEnds::CrLf;
    SongSearchParser parser;
    parser.parseLines(text.data(), text.data() + text.size(), lineEnds);
    SongSearchParse parse = joinParts({&parser.result(), 1});
    parse.lineEnds = lineEnds;
    return parse;
}

std::optional<SongSearchParse> readSongSearchPieces(const SongSearchOpener& open, std::size_t pieceSize) {
    std::optional<LineEnds> lineEnds;
    for (;;) {
        const SongSearchSource source = open(0);
        if (!source) return std::nullopt;
        SongSearchParser parser;
        const PartEnd end = readPieces(source, pieceSize, parser, lineEnds);
        if (end == PartEnd::Failed) return std::nullopt;
        if (end == PartEnd::CrLfAfterAll) {
            lineEnds = LineEnds::CrLf;  // and again from the start
            continue;
        }
        SongSearchParse parse = joinParts({&parser.result(), 1});
        parse.lineEnds = *lineEnds;
        return parse;
    }
}

std::optional<SongSearchParse> readSongSearchParts(const SongSearchOpener& open, std::uint64_t size, int partCount,
                                                   std::size_t pieceSize) {
    const std::optional<LineEnds> first = lineEndsOfText(open);
    if (!first) return std::nullopt;
    LineEnds lineEnds = *first;
    for (;;) {
        std::optional<SongSearchParse> parse;
        if (!readPartsWith(open, size, partCount, pieceSize, lineEnds, parse)) {
            lineEnds = LineEnds::CrLf;  // a CR LF after all: again from the start
            continue;
        }
        if (parse) parse->lineEnds = lineEnds;
        return parse;
    }
}

std::string strayLineBreakWarning(std::int64_t count) {
    return "文件的行以 CR LF 结束，但行内还有 " + std::to_string(count) +
           " 个单独的换行符（LF 或 CR）：那里的歌曲可能被合并成了一行，未能全部导入。";
}

int songSearchPartsFor(std::uint64_t size) {
    // A thread of its own costs a few milliseconds of processor time (on this
    // virtual machine 15-20 ms of it, for the thread and the memory it first
    // touches), which parts smaller than some tens of MiB do not win back.
    const std::uint64_t bySize = size / (std::uint64_t{32} << 20);
    const unsigned threads = std::thread::hardware_concurrency();
    return static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({bySize, threads, 8})));
}

namespace {

// How much of a file's start tells its encoding, when it has no byte order
// mark: enough for some thousand songs. The GBK files the venue's system
// writes are invalid as UTF-8 within their first Chinese characters.
constexpr std::size_t kEncodingSample = std::size_t{256} << 10;

// Fills `buffer` from `reader` as far as the file goes; -1 when reading failed.
long long readFully(FileReader& reader, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const long long got = reader.read(buffer + filled, size - filled);
        if (got < 0) return -1;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(filled);
}

// Reads the rest of a file not in GBK whole, after the `start` already read,
// and parses it turned into GBK bytes. A text that looked like UTF-8 at its
// start but is not UTF-8 as a whole is GBK after all. Nothing when reading
// failed.
std::optional<SongSearchParse> readConverted(FileReader& reader, std::string_view start, SongSearchEncoding encoding,
                                             std::size_t markLength) {
    // Room for the whole file at once, and a byte more to see its end.
    std::string bytes(std::max(reader.sizeHint(), start.size()) + 1, '\0');
    std::memcpy(bytes.data(), start.data(), start.size());
    std::size_t filled = start.size();
    for (;;) {
        if (filled == bytes.size()) bytes.resize(bytes.size() * 2);  // it grew
        const long long got = reader.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    if (encoding == SongSearchEncoding::Utf8 && !readsAsUtf8(bytes, false)) return parseSongSearchText(bytes);
    const std::string_view text = std::string_view(bytes).substr(markLength);
    const SourceEncoding source = encoding == SongSearchEncoding::Utf16LittleEndian ? SourceEncoding::Utf16LittleEndian
                                  : encoding == SongSearchEncoding::Utf16BigEndian  ? SourceEncoding::Utf16BigEndian
                                                                                    : SourceEncoding::Utf8;
    std::string gbk = toGb18030(text, source);
    std::string().swap(bytes);
    SongSearchParse parse = parseSongSearchText(gbk);
    parse.encoding = encoding;
    return parse;
}

}  // namespace

SongSearchRead readSongSearchFile(const std::string& path) {
    SongSearchRead result;
    FileReader reader;
    if (!reader.open(path)) {
        result.failure = reader.failure();
        return result;
    }
    try {
        // The file's start tells its encoding; a GBK file's is then parsed as its first piece.
        ByteBuffer head;  // one byte more than a small file, to see its end
        head.resize(reader.sizeHint() ? std::min(reader.sizeHint() + 1, kEncodingSample) : kEncodingSample);
        const long long headRead = readFully(reader, head.data(), head.size());
        if (headRead < 0) {
            result.failure = reader.failure();
            return result;
        }
        const auto headSize = static_cast<std::size_t>(headRead);
        const std::string_view start(head.data(), headSize);
        std::size_t markLength = 0;
        SongSearchEncoding encoding = encodingOfByteOrderMark(start, markLength);
        if (encoding == SongSearchEncoding::Gbk && readsAsUtf8(start, headSize == head.size()))
            encoding = SongSearchEncoding::Utf8;
        if (encoding != SongSearchEncoding::Gbk) {
            auto parse = readConverted(reader, start, encoding, markLength);
            if (!parse) {
                result.failure = reader.failure();
                return result;
            }
            result.parse = std::move(*parse);
            return result;
        }

        // Every read at an offset goes through the one open file; the first
        // failure's words are kept.
        std::mutex failureLock;
        std::string reason;
        const auto readFrom = [&](std::uint64_t offset) -> SongSearchSource {
            return [&, offset](char* buffer, std::size_t size) mutable -> long long {
                std::string why;
                const long long got = reader.readAt(offset, buffer, size, why);
                if (got < 0) {
                    const std::lock_guard lock(failureLock);
                    if (reason.empty()) reason = why.empty() ? "read failed" : why;
                    return -1;
                }
                offset += static_cast<std::uint64_t>(got);
                return got;
            };
        };
        const int parts = songSearchPartsFor(reader.sizeHint());
        std::optional<SongSearchParse> parse;
        if (parts == 1) {  // also any file that cannot be read at an offset, such as a pipe
            // The file's start, then on from where it was read; a text read
            // again from the start (its line ends changed half-way) is read
            // at offsets.
            bool started = false;
            const SongSearchOpener open = [&](std::uint64_t offset) -> SongSearchSource {
                if (started || offset != 0) return readFrom(offset);
                started = true;
                return [&, served = std::size_t{0}](char* buffer, std::size_t size) mutable -> long long {
                    if (served == headSize) return reader.read(buffer, size);
                    const std::size_t take = std::min(size, headSize - served);
                    std::memcpy(buffer, head.data() + served, take);
                    served += take;
                    if (served == headSize) head = ByteBuffer();  // all of it handed on
                    return static_cast<long long>(take);
                };
            };
            parse = readSongSearchPieces(open, kSongSearchReadPiece);
            if (!parse && reason.empty()) {
                result.failure = reader.failure();
                return result;
            }
        } else {
            // Side by side, smaller pieces read as fast and hold less memory.
            parse = readSongSearchParts(readFrom, reader.sizeHint(), parts, kSongSearchPartPiece);
        }
        if (!parse) {
            result.failure = Failure{FailureKind::CannotRead, path, reason};
            return result;
        }
        result.parse = std::move(*parse);
    } catch (const std::bad_alloc&) {
        result.failure = Failure{FailureKind::NoMemoryToImport, path, {}};
    } catch (const std::length_error&) {
        result.failure = Failure{FailureKind::SongTextTooLarge, path, {}};
    }
    return result;
}

}  // namespace karvelo
