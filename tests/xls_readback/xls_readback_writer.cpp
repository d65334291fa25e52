// Writes the workbooks that independent readers (xlrd, Gnumeric) check in
// check_workbooks.py. Each case is named; the script knows what every cell
// of that case must read as. Usage: xls_readback_writer OUTPUT_DIR
//
// With --time ROWS PATH it instead writes one workbook of generated songs and
// prints how long that took (a measurement, not a test).
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/formats/xls/song_workbook.h"

namespace {

using karvelo::gbkFromUtf8;
using Row = std::array<std::string, 9>;  // GBK bytes

// Song i of the generated lists; check_workbooks.py builds the same texts.
Row generatedSong(std::size_t i) {
    static const char* const languages[] = {"国语", "粤语", "英语", "闽南语"};
    static const char* const categories[] = {"流行", "摇滚", "民歌", "儿歌", "戏曲"};
    const std::string n = std::to_string(i);
    char code[16];
    std::snprintf(code, sizeof code, "%08zu", i);
    return {gbkFromUtf8("歌曲" + n),
            gbkFromUtf8("歌手" + std::to_string(i % 1000)),
            gbkFromUtf8(languages[i % 4]),
            gbkFromUtf8(categories[i % 5]),
            std::to_string(static_cast<int>(i % 11) - 5),
            std::string("D:\\songs\\") + code + ".mpg",
            gbkFromUtf8(i % 2 ? "高清" : "标清"),
            gbkFromUtf8(i % 3 ? "原版" : "伴奏"),
            code};
}

// Rows go in as batches of a few hundred, so that the list holds many chunks.
constexpr std::size_t kBatchRows = 256;

void addRows(karvelo::SongList& list, std::size_t count, const std::function<Row(std::size_t)>& rowAt) {
    for (std::size_t first = 0; first < count; first += kBatchRows) {
        karvelo::SongBatch batch;
        for (std::size_t i = first; i < count && i < first + kBatchRows; ++i) {
            const Row r = rowAt(i);
            batch.addRow({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]});
        }
        list.append(std::move(batch));
    }
}

void addRows(karvelo::SongList& list, const std::vector<Row>& rows) {
    addRows(list, rows.size(), [&rows](std::size_t i) { return rows[i]; });
}

void addGenerated(karvelo::SongList& list, std::size_t count) { addRows(list, count, generatedSong); }

std::string repeated(const std::string& unit, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

bool writeSongs(const std::string& dir, const std::string& name, const std::vector<Row>& rows,
                std::size_t generated = 0) {
    karvelo::SongList list;
    addRows(list, rows);
    addGenerated(list, generated);
    const auto result = karvelo::writeSongWorkbook(list, dir + "/" + name + ".xls");
    if (!result) std::fprintf(stderr, "%s: %s\n", name.c_str(), karvelo::failureLine(result.failure()).c_str());
    return result.ok();
}

// Texts outside code page 936 reach the workbook only through the UTF-16
// entry: supplementary characters whose surrogate pairs must not be split.
bool writeUtf16Case(const std::string& dir) {
    std::u16string emoji;
    for (int i = 0; i < 20000; ++i) emoji += u"\U0001F3A4";  // cut to 16383 pairs
    std::u16string mixed = u"a";
    for (int i = 0; i < 9000; ++i) mixed += u"\U00020000x";
    std::u16string latin(40000, u'\u00E9');  // one byte per character, cut at 32767
    const std::array<std::u16string_view, 9> row = {emoji, mixed, latin, u"", u"\U0001F600", u"ß", u"Ω", u"", u"0"};
    const auto result = karvelo::writeTextWorkbook(std::span(&row, 1), dir + "/utf16.xls");
    if (!result) std::fprintf(stderr, "utf16: %s\n", karvelo::failureLine(result.failure()).c_str());
    return result.ok();
}

int timeOne(std::size_t rows, const std::string& path) {
    karvelo::SongList list;
    addGenerated(list, rows);
    const auto start = std::chrono::steady_clock::now();
    const auto result = karvelo::writeSongWorkbook(list, path);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "%s\n", karvelo::failureLine(result.failure()).c_str());
        return 1;
    }
    std::printf("%zu songs: %.1f ms\n", rows, ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--time")
        return timeOne(static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)), argv[3]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR | --time ROWS PATH\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const auto u = [](const char* utf8) { return gbkFromUtf8(utf8); };
    bool ok = true;
    ok &= writeSongs(dir, "empty", {});
    ok &= writeSongs(dir, "one_song",
                     {{u("小幸运"), u("田馥甄"), u("国语"), u("流行"), "-3", "D:\\songs\\00012345.mpg", u("高清"),
                       u("原版"), "00012345"}});
    ok &= writeSongs(dir, "lookalikes",
                     {{"00012345", "-3", "=1+1", "", " 1 ", "1E5", "TRUE", "0.50", "'x"},
                      {"", "", "", "", "", "", "", "", ""},
                      {"+86", "1/2", "#N/A", "3,000", "00", "-0", "1e-3", "$5", "50%"}});
    ok &= writeSongs(dir, "long_cells",
                     {{repeated(u("中"), 5000), repeated("a", 70000), repeated(u("文"), 40000), repeated(u("°×"), 100),
                       "x", "", "", "", "1"}});
    ok &= writeSongs(dir, "bytes",
                     {{"A\x81", "\x81\x20x", "\x81\x7f", "\x80", u("价格") + "\x80" + "100", "\xa1\xe3\xa1\xc1", "", "",
                       "\x80\x80"}});
    ok &= writeUtf16Case(dir);
    // A catalogue read from UTF-8: characters code page 936 lacks are held as
    // GB 18030 four-byte codes, and the workbook gets them as they were.
    const auto g = [](const char* utf8) { return karvelo::toGb18030(utf8, karvelo::SourceEncoding::Utf8); };
    ok &= writeSongs(
        dir, "converted",
        {{g("𠀀🎤歌"), g("Beyoncé"), g("한국어"), g("カラオケ"), "-3", g("ༀ\u00AD"), g("€"), g("\uFFFD"), "00012345"}});
    ok &= writeSongs(dir, "full_sheet", {}, 65535);
    ok &= writeSongs(dir, "two_sheets", {}, 65536);
    ok &= writeSongs(dir, "seventy_thousand", {}, 70000);
    return ok ? 0 : 1;
}
