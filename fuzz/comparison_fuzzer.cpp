// Differential fuzzer of 新歌对比: the list (one or two song-search files,
// imported one after the other) against the previous catalogue (a
// song-search file, or a code file), read as the program reads them (the
// files written into a RAM folder, /dev/shm: both readers take only paths),
// compared by compareCatalogues, and held against a plain reference built
// here from the same bytes with std::map: the rows read byte by byte
// (song_search_reference.h; a file with a byte order mark, or one that reads
// as UTF-8, turned into GBK first by the import's own conversion, which its
// tests hold to ICU), a code file told and split by its rules, then new,
// removed, changed and repeated codes by looking each code up in a map.
//
// The input: a byte of choices, two bytes that cut the rest into the list's
// bytes and the previous file's, and a byte that cuts the list in two files.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text_codec.h"
#include "core/catalogue/catalogue_comparison.h"
#include "core/catalogue/previous_catalogue.h"
#include "core/catalogue/song_list.h"
#include "core/catalogue/song_search_encoding.h"
#include "core/catalogue/song_search_file.h"
#include "song_search_reference.h"

namespace {

using karvelo::kSongColumnCount;
constexpr int kCode = static_cast<int>(karvelo::SongColumn::Code);
using Cells = std::array<std::string, kSongColumnCount>;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "comparison mismatch: %s\n", what.c_str());
    std::abort();
}

std::string folder;

void removeFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string fileOf(const std::string& name, std::string_view bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fail("cannot write " + path);
    return path;
}

// The rows of a song-search file's bytes. A file with a byte order mark is
// UTF-8 or UTF-16, one without that reads as UTF-8 is UTF-8, either turned
// into GBK bytes; the text then split the obvious way.
std::vector<Cells> referenceRows(std::string_view bytes) {
    std::string converted;
    bool isConverted = true;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        converted = karvelo::toGb18030(bytes.substr(3), karvelo::SourceEncoding::Utf8);
    } else if (bytes.starts_with("\xFF\xFE")) {
        converted = karvelo::toGb18030(bytes.substr(2), karvelo::SourceEncoding::Utf16LittleEndian);
    } else if (bytes.starts_with("\xFE\xFF")) {
        converted = karvelo::toGb18030(bytes.substr(2), karvelo::SourceEncoding::Utf16BigEndian);
    } else if (karvelo::readsAsUtf8(bytes, false)) {
        converted = karvelo::toGb18030(bytes, karvelo::SourceEncoding::Utf8);
    } else {
        isConverted = false;
    }
    const std::string_view text = isConverted ? std::string_view(converted) : bytes;
    std::vector<Cells> rows;
    for (const karvelo::fuzzing::Row& row : karvelo::fuzzing::referenceParse(text).rows) {
        Cells cells;
        for (int c = 0; c < kSongColumnCount; ++c) cells[c] = std::string(row[static_cast<std::size_t>(c)]);
        rows.push_back(std::move(cells));
    }
    return rows;
}

// A code file: lines each ended by CR LF, the last too, none holding a lone
// CR or LF, a zero byte or "||"; at least one line. Each line a code.
std::optional<std::vector<Cells>> referenceCodes(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    std::vector<Cells> rows;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            if (line.find("||") != std::string::npos) return std::nullopt;
            Cells cells;
            cells[kCode] = line;
            rows.push_back(std::move(cells));
            line.clear();
            ++i;
        } else if (b == '\r' || b == '\n' || b == '\0') {
            return std::nullopt;
        } else {
            line += b;
        }
    }
    if (!line.empty()) return std::nullopt;  // the last line has no CR LF
    return rows;
}

struct Reference {
    std::vector<std::size_t> newRows, removedRows, repeatedRows;
    std::vector<karvelo::CatalogueChange> changes;
    std::size_t repeatedCodes = 0;
};

Reference referenceComparison(const std::vector<Cells>& list, const std::vector<Cells>& previous, bool codesOnly) {
    std::map<std::string, std::vector<std::size_t>> listRows, previousRows;
    for (std::size_t r = 0; r < list.size(); ++r) listRows[list[r][kCode]].push_back(r);
    for (std::size_t r = 0; r < previous.size(); ++r) previousRows[previous[r][kCode]].push_back(r);
    Reference out;
    for (std::size_t r = 0; r < list.size(); ++r) {
        const std::vector<std::size_t>& same = listRows[list[r][kCode]];
        if (same.size() > 1 && same.front() == r) {
            ++out.repeatedCodes;
            out.repeatedRows.insert(out.repeatedRows.end(), same.begin(), same.end());
        }
        const auto before = previousRows.find(list[r][kCode]);
        if (before == previousRows.end()) {
            out.newRows.push_back(r);
            continue;
        }
        if (codesOnly || same.front() != r) continue;
        const std::size_t old = before->second.front();
        std::uint32_t columns = 0;
        for (int c = 0; c < kSongColumnCount; ++c)
            if (c != kCode && list[r][c] != previous[old][c]) columns |= 1u << c;
        if (columns != 0) out.changes.push_back({r, old, columns});
    }
    for (std::size_t r = 0; r < previous.size(); ++r)
        if (!listRows.contains(previous[r][kCode])) out.removedRows.push_back(r);
    return out;
}

std::string listed(const std::vector<std::size_t>& rows) {
    std::string out;
    for (std::size_t i = 0; i < rows.size() && i < 20; ++i) out += std::to_string(rows[i]) + ' ';
    if (rows.size() > 20) out += "... (" + std::to_string(rows.size()) + ")";
    return out;
}

void sameRows(const char* what, const std::vector<std::size_t>& got, const std::vector<std::size_t>& want) {
    if (got != want) fail(std::string(what) + ": " + listed(got) + "expected " + listed(want));
}

void sameCells(const char* what, const karvelo::SongList& got, const std::vector<Cells>& want) {
    if (got.rowCount() != want.size())
        fail(std::string(what) + ": " + std::to_string(got.rowCount()) + " rows, expected " +
             std::to_string(want.size()));
    for (std::size_t r = 0; r < want.size(); ++r)
        for (int c = 0; c < kSongColumnCount; ++c)
            if (got.cell(r, c) != want[r][c])
                fail(std::string(what) + ": row " + std::to_string(r) + " column " + std::to_string(c) + " differs");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = "/dev/shm/karvelo-comparison-fuzzer-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t how = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    const std::size_t cut = (data[1] | std::size_t{data[2]} << 8) % (rest.size() + 1);
    const std::string_view listBytes = rest.substr(0, cut);
    std::string previousBytes(rest.substr(cut));
    // Choices: the previous file as a code file of the previous bytes' codes
    // (what an earlier code export wrote); the previous file followed by the
    // list's own lines, so that most codes are known and their other cells
    // compared; the list in two files.
    if (how & 1) {
        std::string codes;
        for (const Cells& row : referenceRows(previousBytes)) codes += row[kCode] + "\r\n";
        previousBytes = codes;
    } else if (how & 2) {
        previousBytes.append(listBytes);
    }
    const std::size_t split = (how & 4) ? data[3] % (listBytes.size() + 1) : listBytes.size();
    const std::string_view parts[2] = {listBytes.substr(0, split), listBytes.substr(split)};

    // The program: each list file imported, the previous file read, compared.
    karvelo::SongList list;
    std::vector<Cells> listRows;
    for (int p = 0; p < ((how & 4) ? 2 : 1); ++p) {
        karvelo::SongSearchRead read = karvelo::readSongSearchFile(fileOf("list" + std::to_string(p), parts[p]));
        if (read.failure) fail("a list file could not be read: " + karvelo::failureText(*read.failure));
        list.append(std::move(read.parse.songs));
        for (Cells& row : referenceRows(parts[p])) listRows.push_back(std::move(row));
    }
    sameCells("the list", list, listRows);
    const karvelo::PreviousCatalogueRead previous = karvelo::readPreviousCatalogue(fileOf("previous", previousBytes));

    std::vector<Cells> previousRows = referenceRows(previousBytes);
    bool codesOnly = false;
    if (previousRows.empty()) {
        std::optional<std::vector<Cells>> codes = referenceCodes(previousBytes);
        if (!codes) {
            if (!previous.failure || previous.failure->kind != karvelo::FailureKind::NotACatalogueOrCodes)
                fail("a file that is neither a catalogue nor codes was read");
            return 0;
        }
        previousRows = std::move(*codes);
        codesOnly = true;
    }
    if (previous.failure) fail("the previous file was refused: " + karvelo::failureText(*previous.failure));
    if (previous.previous.codesOnly != codesOnly) fail("codes only, or not, wrongly");
    sameCells("the previous catalogue", previous.previous.songs, previousRows);

    const karvelo::CatalogueComparison got = karvelo::compareCatalogues(list, previous.previous);
    const Reference want = referenceComparison(listRows, previousRows, codesOnly);
    sameRows("new", got.newRows, want.newRows);
    sameRows("removed", got.removedRows, want.removedRows);
    sameRows("repeated", got.repeatedRows, want.repeatedRows);
    if (got.repeatedCodes != want.repeatedCodes) fail("the count of repeated codes");
    if (got.changes.size() != want.changes.size())
        fail(std::to_string(got.changes.size()) + " changes, expected " + std::to_string(want.changes.size()));
    for (std::size_t i = 0; i < want.changes.size(); ++i)
        if (got.changes[i].row != want.changes[i].row || got.changes[i].oldRow != want.changes[i].oldRow ||
            got.changes[i].columns != want.changes[i].columns)
            fail("change " + std::to_string(i) + ": row " + std::to_string(got.changes[i].row) + " against " +
                 std::to_string(got.changes[i].oldRow) + ", columns " + std::to_string(got.changes[i].columns) +
                 "; expected row " + std::to_string(want.changes[i].row) + " against " +
                 std::to_string(want.changes[i].oldRow) + ", columns " + std::to_string(want.changes[i].columns));

    // The new songs, as the exports take them.
    const karvelo::SongList newSongs = karvelo::songsOfRows(list, got.newRows);
    std::vector<Cells> newRows;
    for (const std::size_t r : want.newRows) newRows.push_back(listRows[r]);
    sameCells("the new songs", newSongs, newRows);
    return 0;
}
