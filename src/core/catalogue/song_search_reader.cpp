// Reading a song-search text piece by piece, on one thread or in parts on
// several, with the parser of song_search_parser.h.
#include "core/catalogue/song_search_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "core/base/large_block.h"
#include "core/catalogue/song_search_parser.h"

namespace karvelo {
namespace {

// How reading a part of the text ended.
enum class PartEnd {
    EndOfText,
    ZeroByte,
    Failed,
    CrLfAfterAll,  // read with LfOrCr line ends, it held a CR LF: to be read again
};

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
// while one line does not fit) and parses every whole line into `part` as it arrives,
// with `lineEnds`, or, when that is not given, as the first line end shows
// (which it is then set to).
PartEnd readPieces(const SongSearchSource& source, std::size_t pieceSize, SongSearchPart& part,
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
            return *lineEnds == LineEnds::LfOrCr && part.metCrLf ? PartEnd::CrLfAfterAll : end;
        };
        if (last) {
            parseSongSearchLines(text, text + filled, *lineEnds, part);
            return ended(nul ? PartEnd::ZeroByte : PartEnd::EndOfText);
        }
        const std::size_t whole = wholeLinesIn(text, filled, *lineEnds);
        if (whole == 0) {
            carried = filled;
            continue;
        }
        parseSongSearchLines(text, text + whole, *lineEnds, part);
        if (ended(PartEnd::EndOfText) == PartEnd::CrLfAfterAll) return PartEnd::CrLfAfterAll;
        carried = filled - whole;
        std::memmove(text, text + whole, carried);
    }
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

// Where each of `count` parts of a text of about `size` bytes starts, each
// just after a line end: part k covers [starts[k], starts[k + 1]), and the
// last one reads on to the end of the text, wherever that is by then.
// Nothing when a source failed.
std::optional<std::vector<std::uint64_t>> partStarts(const SongSearchOpener& open, std::uint64_t size,
                                                     std::size_t count, LineEnds lineEnds) {
    std::vector<std::uint64_t> starts(count, 0);
    for (std::size_t k = 1; k < count; ++k) {
        const auto start = lineStartFrom(open, size / count * k, size, lineEnds);
        if (!start) return std::nullopt;
        starts[k] = std::max(*start, starts[k - 1]);
    }
    return starts;
}

// What the threads that read the parts of a text leave, part by part.
struct PartReads {
    explicit PartReads(std::size_t count)
        : parts(count), ends(count, PartEnd::EndOfText), errors(count), firstEnded(count) {}

    std::vector<SongSearchPart> parts;
    std::vector<PartEnd> ends;
    std::vector<std::exception_ptr> errors;
    // A part that ended the text early (a zero byte, a failure) makes the
    // parts after it pointless: they stop at their next piece.
    std::atomic<std::size_t> firstEnded;
};

// Reads and parses part k of the text, from starts[k] on, with pieces of
// `pieceSize` bytes, into `reads`.
void readPart(const SongSearchOpener& open, const std::vector<std::uint64_t>& starts, std::size_t k,
              std::size_t pieceSize, LineEnds lineEnds, PartReads& reads) {
    try {
        SongSearchSource source = open(starts[k]);
        if (!source) {
            reads.ends[k] = PartEnd::Failed;
        } else {
            const bool last = k + 1 == starts.size();
            std::uint64_t left = last ? 0 : starts[k + 1] - starts[k];
            std::optional<LineEnds> partLineEnds = lineEnds;
            reads.ends[k] = readPieces(
                [&](char* buffer, std::size_t bufferSize) -> long long {
                    if (reads.firstEnded.load(std::memory_order_relaxed) < k) return 0;
                    if (last) return source(buffer, bufferSize);
                    if (left == 0) return 0;
                    const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize, left));
                    const long long got = source(buffer, asked);
                    if (got > 0) left -= static_cast<std::uint64_t>(got);
                    return got;
                },
                pieceSize, reads.parts[k], partLineEnds);
        }
    } catch (...) {
        reads.errors[k] = std::current_exception();
        reads.ends[k] = PartEnd::Failed;
    }
    if (reads.ends[k] != PartEnd::EndOfText) {
        std::size_t ended = reads.firstEnded.load();
        while (k < ended && !reads.firstEnded.compare_exchange_weak(ended, k)) {}
    }
}

// Reads the text in parts with the given line ends into `parse` (nothing
// when a source failed); false when it was read with LfOrCr line ends and a
// CR LF turned up.
bool readPartsWith(const SongSearchOpener& open, std::uint64_t size, int partCount, std::size_t pieceSize,
                   LineEnds lineEnds, std::optional<SongSearchParse>& parse) {
    const auto count = static_cast<std::size_t>(std::max(partCount, 1));
    const auto starts = partStarts(open, size, count, lineEnds);
    if (!starts) return true;
    PartReads reads(count);
    {
        std::vector<std::jthread> threads;
        threads.reserve(count - 1);
        for (std::size_t k = 1; k < count; ++k)
            threads.emplace_back([&, k] { readPart(open, *starts, k, pieceSize, lineEnds, reads); });
        readPart(open, *starts, 0, pieceSize, lineEnds, reads);
    }  // the threads are joined here

    // The text ends in the first part that did not reach the end of its piece.
    std::size_t used = count;
    for (std::size_t k = 0; k < count; ++k) {
        if (reads.errors[k]) std::rethrow_exception(reads.errors[k]);
        if (reads.ends[k] == PartEnd::Failed) return true;
        if (reads.ends[k] == PartEnd::CrLfAfterAll) return false;
        if (reads.ends[k] == PartEnd::ZeroByte) {
            used = k + 1;
            break;
        }
    }
    parse = joinParts({reads.parts.data(), used});
    return true;
}

}  // namespace

std::optional<SongSearchParse> readSongSearchPieces(const SongSearchOpener& open, std::size_t pieceSize) {
    std::optional<LineEnds> lineEnds;
    for (;;) {
        const SongSearchSource source = open(0);
        if (!source) return std::nullopt;
        SongSearchPart part;
        const PartEnd end = readPieces(source, pieceSize, part, lineEnds);
        if (end == PartEnd::Failed) return std::nullopt;
        if (end == PartEnd::CrLfAfterAll) {
            lineEnds = LineEnds::CrLf;  // and again from the start
            continue;
        }
        SongSearchParse parse = joinParts({&part, 1});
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

int songSearchPartsFor(std::uint64_t size) {
    // A thread of its own costs processor time, for the thread and the memory
    // it first touches, which parts smaller than some tens of MiB do not win
    // back.
    const std::uint64_t bySize = size / (std::uint64_t{32} << 20);
    const unsigned threads = std::thread::hardware_concurrency();
    return static_cast<int>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({bySize, threads, 8})));
}

}  // namespace karvelo
