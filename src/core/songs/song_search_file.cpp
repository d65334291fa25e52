// Song-search parsing: one pass over the text. Only two byte values matter to
// the structure, '|' and CR, so the scan jumps from one to the next (sixteen
// bytes at a time where SSE2 is there) and looks back over double-byte
// characters only when a "||" might be a trail byte followed by '|'.
#include "core/songs/song_search_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/platform/file_io.h"
#include "core/songs/song_search_reader.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KARVELO_HAVE_SSE2 1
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

inline bool isDoubleByteLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }


// Yields, in order, the positions of '|' and CR in [from, end).
class MarkScanner {
public:
    MarkScanner(const char* from, const char* end) : end_(end) { restart(from); }

    // Goes on from `from` (forgetting marks before it).
    void restart(const char* from) {
        block_ = from;
        load();
    }

    // Forgets the marks before `from`, which is ahead of the last mark given:
    // within the current block by clearing their bits, else by loading anew.
    void skipTo(const char* from) {
        const std::ptrdiff_t offset = from - block_;
        if (offset >= kBlock) {
            restart(from);
            return;
        }
        mask_ &= ~((1u << offset) - 1u);
    }

    // Whether `mark`, the mark just given, is the trail byte of a double-byte
    // character. The bytes from `boundary` (a character start) up to the mark
    // are looked at backwards: the byte before a run of 0x81-0xFE bytes always
    // ends a character, and inside the run the bytes pair up as lead + trail,
    // so the mark is a trail exactly when the run before it has odd length.
    // This agrees with a forward scan that takes a lead byte and a following
    // 0x40-0xFE (not 0x7F) byte as one character. The run is counted from the
    // block's bit mask, byte by byte only past the block's start.
    bool isTrail(const char* boundary, const char* mark) const {
        const auto offset = static_cast<unsigned>(mark - block_);
        const unsigned before = (1u << offset) - 1u;
        unsigned gaps = ~leads_ & before;  // bytes before the mark that cannot be leads
        if (boundary > block_) gaps |= (1u << static_cast<unsigned>(boundary - block_)) - 1u;
        if (gaps) return ((offset - 1u - highestBit(gaps)) & 1u) != 0;
        std::size_t run = offset;
        for (const char* p = block_; p > boundary && isDoubleByteLead(static_cast<unsigned char>(p[-1])); --p) ++run;
        return (run & 1u) != 0;
    }

    // The next mark, or end.
    const char* next() {
        for (;;) {
            if (mask_) {
                const char* mark = block_ + countTrailingZeros(mask_);
                mask_ &= mask_ - 1;
                return mark;
            }
            block_ += kBlock;
            if (block_ >= end_) return end_;
            load();
        }
    }

private:
#ifdef KARVELO_HAVE_SSE2
    static constexpr std::ptrdiff_t kBlock = 16;
#else
    static constexpr std::ptrdiff_t kBlock = 8;
#endif

    static unsigned countTrailingZeros(unsigned mask) {
#if defined(__GNUC__) || defined(__clang__)
        return static_cast<unsigned>(__builtin_ctz(mask));
#else
        unsigned n = 0;
        while (!(mask & 1u)) {
            mask >>= 1;
            ++n;
        }
        return n;
#endif
    }

    static unsigned highestBit(unsigned mask) {
#if defined(__GNUC__) || defined(__clang__)
        return 31u - static_cast<unsigned>(__builtin_clz(mask));
#else
        unsigned n = 0;
        while (mask >>= 1) ++n;
        return n;
#endif
    }

    void load() {
        if (block_ >= end_) {
            mask_ = 0;
            leads_ = 0;
            return;
        }
#ifdef KARVELO_HAVE_SSE2
        if (end_ - block_ >= kBlock) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block_));
            const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('|')),
                                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
            mask_ = static_cast<unsigned>(_mm_movemask_epi8(marks));
            // 0x81-0xFE are -127..-2 as signed bytes.
            const __m128i leads = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(-128)),
                                                _mm_cmplt_epi8(bytes, _mm_set1_epi8(-1)));
            leads_ = static_cast<unsigned>(_mm_movemask_epi8(leads));
            return;
        }
#endif
        mask_ = 0;
        leads_ = 0;
        const std::ptrdiff_t n = std::min<std::ptrdiff_t>(kBlock, end_ - block_);
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            if (block_[i] == '|' || block_[i] == '\r') mask_ |= 1u << i;
            if (isDoubleByteLead(static_cast<unsigned char>(block_[i]))) leads_ |= 1u << i;
        }
    }

    const char* block_ = nullptr;
    const char* end_;
    unsigned mask_ = 0;   // '|' and CR in the block
    unsigned leads_ = 0;  // 0x81-0xFE in the block
};

// What one parser makes of its part of the text.
struct SongSearchPart {
    SongBatch songs;
    std::int64_t lineCount = 0;
};

class SongSearchParser {
public:
    // Parses the lines of [begin, end). Unless `end` is the end of the text,
    // the piece must end right after a CR LF.
    void parseLines(const char* begin, const char* end) {
        const char* line = begin;
        while (line < end) line = parseLine(line, end);
    }

    // The rows and lines parsed so far.
    SongSearchPart& result() { return result_; }

private:
    // Parses the line starting at `line`; returns where the next one starts.
    const char* parseLine(const char* line, const char* end) {
        ++result_.lineCount;
        int completed = 0;  // fields whose separator has been found
        const char* boundary = line;
        fieldStart_[0] = line;
        MarkScanner scanner(line, end);
        const char* lineEnd = end;
        const char* next = end;
        for (;;) {
            const char* mark = scanner.next();
            if (mark == end) break;
            if (*mark == '\r') {
                if (mark + 1 < end && mark[1] == '\n') {
                    lineEnd = mark;
                    next = mark + 2;
                    break;
                }
                continue;  // a lone CR is text
            }
            // A '|': a separator when followed by '|' and not a trail byte.
            if (completed < kFieldsRead && mark + 1 < end && mark[1] == '|' && !scanner.isTrail(boundary, mark)) {
                fieldEnd_[completed] = mark;
                ++completed;
                boundary = mark + 2;
                if (completed < kFieldsRead) fieldStart_[completed] = boundary;
                scanner.skipTo(boundary);
            } else {
                boundary = mark + 1;  // the byte after a '|' always starts a character
            }
        }
        const int fields = completed < kFieldsRead ? completed + 1 : kFieldsRead;
        if (completed < kFieldsRead) fieldEnd_[completed] = lineEnd;
        if (fields > 2) addRow(fields, static_cast<std::size_t>(lineEnd - line));
        return next;
    }

    void addRow(int fields, std::size_t lineLength) {
        // The cells are never longer than their line; a short line's missing ones stay empty.
        result_.songs.appendRow(lineLength, [&](auto column) -> std::string_view {
            constexpr int field = kSongColumns[decltype(column)::value].field;
            if (field >= fields) return {};
            return {fieldStart_[field], static_cast<std::size_t>(fieldEnd_[field] - fieldStart_[field])};
        });
    }

    SongSearchPart result_;
    std::array<const char*, kFieldsRead> fieldStart_{};
    std::array<const char*, kFieldsRead> fieldEnd_{};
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
SongSearchParse joinParts(std::vector<SongSearchPart>& parts) {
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
    std::vector<SongSearchPart> parts;
    parts.push_back(std::move(parser.result()));
    return joinParts(parts);
}

std::optional<SongSearchParse> readSongSearchPieces(const SongSearchSource& source, std::size_t pieceSize) {
    SongSearchParser parser;
    if (readPieces(source, pieceSize, parser) == PartEnd::Failed) return std::nullopt;
    std::vector<SongSearchPart> parts;
    parts.push_back(std::move(parser.result()));
    return joinParts(parts);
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
                        const long long got = source(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, left)));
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
    parts.resize(used);
    return joinParts(parts);
}

int songSearchPartsFor(std::uint64_t size) {
    const std::uint64_t bySize = size / (std::uint64_t{4} << 20);  // a few MiB a part at least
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
    // Every part reads at its own offset through the one open file; the first
    // failure's words are kept.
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
