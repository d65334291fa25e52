// Song-search parsing: one pass over the text, 64 bytes at a time. Each block
// is turned into bit masks (bit i for byte i) of '|', CR, LF and the bytes
// 0x81-0xFE, sixteen bytes at a time where SSE2 is there (every x86-64), byte
// by byte elsewhere. A few word operations then give the separators and the
// line ends of the whole block, and only those are visited: the cells are cut
// from their positions.
#include "core/songs/song_search_file.h"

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
#include <thread>
#include <vector>

#include "core/platform/file_io.h"
#include "core/songs/song_search_reader.h"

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
        std::uint64_t lineEnds;    // the LF of each CR LF
    };

    // A '|' is the trail byte of a double-byte character exactly when the
    // run of 0x81-0xFE bytes right before it has odd length: the byte before
    // such a run always ends a character (it is no lead byte, so it is a
    // trail or a character of its own), and inside the run the bytes pair up
    // as lead + trail, each being a valid trail. The '|' left over then pair
    // up the same way into separators, from the start of each run of them.
    // CR and LF are never trail bytes, so every CR LF ends a line. The first
    // block starts a line: nothing before it is looked at.
    Marks next(const BlockBytes& bytes) {
        const std::uint64_t trails = secondsOfPairs(bytes.leads, trailCarry_);
        const std::uint64_t bars = bytes.bars & ~trails;
        const std::uint64_t separators = secondsOfPairs(bars, pairCarry_) & bars;
        const std::uint64_t lineEnds = bytes.lfs & (bytes.crs << 1 | crCarry_);
        crCarry_ = bytes.crs >> 63;
        return {separators, lineEnds};
    }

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
        bytes.leads = maskOf(parts, [](__m128i v) {
            return _mm_cmplt_epi8(_mm_sub_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(-2));
        });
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
};

// The separators and line ends of the blocks from `block` on, at most
// kBatch of them, into `out`; returns how many blocks. The last block of the
// text may be short.
constexpr std::size_t kBatch = 64;
using BatchMarks = std::array<StructureFinder::Marks, kBatch>;

std::size_t findMarks(const char* text, std::size_t size, std::size_t block, StructureFinder& finder,
                      BatchMarks& out) {
    StructureFinder local = finder;  // in registers: `out` could alias it
    std::size_t n = 0;
    for (; n < kBatch && size - block >= kBlock; ++n, block += kBlock)
        out[n] = local.next(BlockLoader::load(text + block));
    if (n < kBatch && block < size) out[n++] = local.next(BlockLoader::loadPart(text + block, size - block));
    finder = local;
    return n;
}

class SongSearchParser {
public:
    // Parses the lines of [begin, end). Unless `end` is the end of the text,
    // the piece must end right after a CR LF.
    void parseLines(const char* begin, const char* end) {
        text_ = begin;
        lineStart_ = 0;
        separatorCount_ = 0;
        StructureFinder finder;
        BatchMarks marks;
        const auto size = static_cast<std::size_t>(end - begin);
        for (std::size_t block = 0; block < size;) {
            const std::size_t count = findMarks(begin, size, block, finder, marks);
            for (std::size_t i = 0; i < count; ++i, block += kBlock) parseBlock(block, marks[i]);
        }
        if (lineStart_ < size) parseLine(size);  // the last line has no CR LF
    }

    // The rows and lines parsed so far.
    SongSearchPart& result() { return result_; }

private:
    // Takes the block's separators into the line they belong to and parses
    // each line whose CR LF is in the block.
    void parseBlock(std::size_t block, StructureFinder::Marks marks) {
        std::uint64_t separators = marks.separators;
        for (std::uint64_t ends = marks.lineEnds; ends; ends &= ends - 1) {
            const std::size_t lf = lowestBit(ends);
            const std::uint64_t before = (std::uint64_t{1} << lf) - 1;
            addSeparators(block, separators & before);
            separators &= ~before;
            parseLine(block + lf - 1);
            lineStart_ = block + lf + 1;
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
    const char* text_ = nullptr;  // the piece being parsed; positions below count from here
    std::size_t lineStart_ = 0;   // where the line being parsed starts
    int separatorCount_ = 0;      // separators of that line noted so far, at most kFieldsRead
    // fieldEnd_[k]: where field k ends. Room for one block's separators past
    // kFieldsRead, written and not counted.
    std::array<std::size_t, kFieldsRead + kBlock> fieldEnd_{};
};

// How reading a part of the text ended.
enum class PartEnd { EndOfText, ZeroByte, Failed };

// Reads the text from `source` into a buffer of `pieceSize` bytes (doubled
// while one line does not fit) and parses every whole line as it arrives.
PartEnd readPieces(const SongSearchSource& source, std::size_t pieceSize, SongSearchParser& parser) {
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
        if (const void* nul = got ? std::memchr(text + carried, '\0', static_cast<std::size_t>(got)) : nullptr) {
            filled = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
            parser.parseLines(text, text + filled);
            return PartEnd::ZeroByte;
        }
        if (got == 0) {
            parser.parseLines(text, text + filled);
            return PartEnd::EndOfText;
        }
        std::size_t whole = filled;  // just after the last CR LF
        while (whole >= 2 && !(text[whole - 2] == '\r' && text[whole - 1] == '\n')) --whole;
        if (whole < 2) {
            carried = filled;
            continue;
        }
        parser.parseLines(text, text + whole);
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
    }
    return parse;
}

// Where the part of the text that starts near `offset` begins: just after the
// first CR LF that ends at or after `offset`, or `size` when none does. CR and
// LF are never the second byte of a double-byte character, so every CR LF ends
// a line. Nothing when the source failed.
std::optional<std::uint64_t> lineStartFrom(const SongSearchOpener& open, std::uint64_t offset, std::uint64_t size) {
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
            if (previous == '\r' && byte == '\n' && at + static_cast<std::uint64_t>(i) + 1 >= offset)
                return std::min(at + static_cast<std::uint64_t>(i) + 1, size);
            previous = byte;
        }
        at += static_cast<std::uint64_t>(got);
    }
}

}  // namespace

SongSearchParse parseSongSearchText(std::string_view text) {
    if (const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    SongSearchParser parser;
    parser.parseLines(text.data(), text.data() + text.size());
    return joinParts({&parser.result(), 1});
}

std::optional<SongSearchParse> readSongSearchPieces(const SongSearchSource& source, std::size_t pieceSize) {
    SongSearchParser parser;
    if (readPieces(source, pieceSize, parser) == PartEnd::Failed) return std::nullopt;
    return joinParts({&parser.result(), 1});
}

std::optional<SongSearchParse> readSongSearchParts(const SongSearchOpener& open, std::uint64_t size, int partCount,
                                                   std::size_t pieceSize) {
    const auto count = static_cast<std::size_t>(std::max(partCount, 1));
    // Part k covers [starts[k], starts[k + 1]); the last one reads on to the
    // end of the text, wherever that is by then.
    std::vector<std::uint64_t> starts(count, 0);
    for (std::size_t k = 1; k < count; ++k) {
        const auto start = lineStartFrom(open, size / count * k, size);
        if (!start) return std::nullopt;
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
                    pieceSize, parser);
                parts[k] = std::move(parser.result());
            }
        } catch (...) {
            errors[k] = std::current_exception();
            ends[k] = PartEnd::Failed;
        }
        if (ends[k] != PartEnd::EndOfText) {
            std::size_t ended = firstEnded.load();
            while (k < ended && !firstEnded.compare_exchange_weak(ended, k)) {
            }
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
        if (ends[k] == PartEnd::Failed) return std::nullopt;
        if (ends[k] == PartEnd::ZeroByte) {
            used = k + 1;
            break;
        }
    }
    return joinParts({parts.data(), used});
}

int songSearchPartsFor(std::uint64_t size) {
    // A thread of its own costs a few milliseconds of processor time (on this
    // virtual machine 15-20 ms of it, for the thread and the memory it first
    // touches), which parts smaller than some tens of MiB do not win back.
    const std::uint64_t bySize = size / (std::uint64_t{32} << 20);
    const unsigned threads = std::thread::hardware_concurrency();
    return static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({bySize, threads, 8})));
}

SongSearchRead readSongSearchFile(const std::string& path) {
    SongSearchRead result;
    FileReader reader;
    if (!reader.open(path)) {
        result.failure = reader.failure();
        return result;
    }
    try {
        const int parts = songSearchPartsFor(reader.sizeHint());
        if (parts == 1) {  // also any file that cannot be read at an offset, such as a pipe
            auto parse = readSongSearchPieces(
                [&reader](char* buffer, std::size_t size) { return reader.read(buffer, size); }, kSongSearchReadPiece);
            if (!parse) {
                result.failure = reader.failure();
                return result;
            }
            result.parse = std::move(*parse);
            return result;
        }
        // Every part reads at its own offset through the one open file; the
        // first failure's words are kept.
        std::mutex failureLock;
        std::string reason;
        const SongSearchOpener open = [&](std::uint64_t offset) -> SongSearchSource {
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
        // Side by side, smaller pieces read as fast and hold less memory.
        auto parse = readSongSearchParts(open, reader.sizeHint(), parts, kSongSearchPartPiece);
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
