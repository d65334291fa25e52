// Reading a song-search file: its start tells its encoding; a GBK file is
// read piece by piece (song_search_reader.h), on several threads when it is
// large, and a file in another encoding is read whole and turned into GBK.
#include "core/catalogue/song_search_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/base/file_io.h"
#include "core/base/large_block.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_search_encoding.h"
#include "core/catalogue/song_search_reader.h"

namespace karvelo {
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
    std::int64_t invalid = 0;
    std::string gbk = toGb18030(text, source, &invalid);
    std::string().swap(bytes);
    SongSearchParse parse = parseSongSearchText(gbk);
    parse.encoding = encoding;
    parse.invalidSequences = invalid;
    return parse;
}

// Reads a GBK file whose first `headSize` bytes are in `head` into `result`:
// on one thread from its start on, or in parts from offsets.
void readGbk(FileReader& reader, const std::string& path, ByteBuffer& head, std::size_t headSize,
             SongSearchRead& result) {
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
                if (reason.empty()) reason = why.empty() ? "读取失败" : why;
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
            return;
        }
    } else {
        // Side by side, smaller pieces read as fast and hold less memory.
        parse = readSongSearchParts(readFrom, reader.sizeHint(), parts, kSongSearchPartPiece);
    }
    if (!parse) {
        result.failure = Failure{FailureKind::CannotRead, path, reason};
        return;
    }
    result.parse = std::move(*parse);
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
        readGbk(reader, path, head, headSize, result);
    } catch (const std::bad_alloc&) {
        result.failure = Failure{FailureKind::NoMemoryToImport, path, {}};
    } catch (const std::length_error&) {
        result.failure = Failure{FailureKind::SongTextTooLarge, path, {}};
    }
    return result;
}

std::vector<std::string> importWarnings(const SongSearchParse& parse) {
    std::vector<std::string> warnings;
    if (parse.strayLineBreaks > 0)
        warnings.push_back("文件的行以 CR LF 结束，但行内还有 " + std::to_string(parse.strayLineBreaks) +
                           " 个单独的换行符（LF 或 CR）：那里的歌曲可能被合并成了一行，未能全部导入。");
    if (parse.invalidSequences > 0) {
        const bool utf16 = parse.encoding == SongSearchEncoding::Utf16LittleEndian ||
                           parse.encoding == SongSearchEncoding::Utf16BigEndian;
        warnings.push_back(std::string("文件按 ") + (utf16 ? "UTF-16" : "UTF-8") + " 读入，但其中有 " +
                           std::to_string(parse.invalidSequences) + " 处字节不是有效的 " +
                           (utf16 ? "UTF-16" : "UTF-8") + " 字符，已显示为 \uFFFD：那里的文字已经损坏，请检查原文件。");
    }
    return warnings;
}

}  // namespace karvelo
