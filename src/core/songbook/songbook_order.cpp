// Every song gets its sort keys once, as byte strings in one block (text_key.h
// for the texts), and is sorted by them: a comparison is a look at the keys'
// first 16 bytes, held beside the row, and a memcmp only where those agree.
#include "core/songbook/songbook_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/base/text_codec.h"
#include "core/songbook/text_key.h"

namespace karvelo {
namespace {

constexpr std::uint32_t kNoChinese = 0xFFFFFFFF;  // sorts the titles without Chinese characters last
constexpr std::uint32_t kIndexLetters = 27;       // A to Z, then '#'

void appendBigEndian(std::string& key, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>(value >> shift & 0xFF));
}

// A code of digits as its number (the count of digits without leading zeros,
// then the digits), any other code after every number, as its bytes. It ends
// a key, so it needs no end of its own.
void appendCodeKey(std::string& key, std::string_view code) {
    const bool number =
        !code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!number) {
        key.push_back('\1');
        key.append(code);
        return;
    }
    const std::string_view digits = code.substr(std::min(code.find_first_not_of('0'), code.size()));
    key.push_back('\0');
    appendBigEndian(key, static_cast<std::uint32_t>(digits.size()));
    key.append(digits);
}

std::uint64_t bigEndianWord(std::string_view bytes, std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        word = word << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
    return word;
}

// A row with its key in a block of keys.
struct KeyedRow {
    std::uint64_t head[2];  // the key's first 16 bytes, big-endian, zeros after its end
    std::size_t offset;
    std::size_t length;
    std::size_t row;
    std::size_t groupLength;  // the leading bytes that rows under one heading share
};

class KeyBlock {
public:
    std::string& bytes() { return bytes_; }

    // Records the key from `offset` to the end of the block.
    void add(std::size_t row, std::size_t offset, std::size_t groupLength) {
        const std::string_view key = std::string_view(bytes_).substr(offset);
        rows_.push_back({{bigEndianWord(key, 0), bigEndianWord(key, 8)}, offset, key.size(), row, groupLength});
    }

    void sort() {
        const std::string_view all = bytes_;
        std::sort(rows_.begin(), rows_.end(), [all](const KeyedRow& a, const KeyedRow& b) {
            if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
            if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
            const int order = all.substr(a.offset, a.length).compare(all.substr(b.offset, b.length));
            return order != 0 ? order < 0 : a.row < b.row;
        });
    }

    const std::vector<KeyedRow>& rows() const { return rows_; }
    std::string_view group(const KeyedRow& row) const {
        return std::string_view(bytes_).substr(row.offset, row.groupLength);
    }

private:
    std::string bytes_;
    std::vector<KeyedRow> rows_;
};

struct Language {
    std::string_view name;  // code page 936
    std::size_t songs = 0;
    std::string key;
    std::uint32_t section = 0;
};

// The sections' order: the largest first, equal sizes in pinyin order; the
// songs without a language (or with one of no letters) last, as one.
std::vector<TitleSection> numberSections(const SongList& songs, std::vector<std::uint32_t>& sectionOfRow,
                                         TextKeyMaker& keys) {
    std::vector<Language> languages(1);  // the first: none
    std::unordered_map<std::string_view, std::uint32_t> indexOf;
    sectionOfRow.resize(songs.rowCount());
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const std::string_view name = songs.cell(row, SongColumn::Language);
        auto [at, added] = indexOf.try_emplace(name, static_cast<std::uint32_t>(languages.size()));
        if (added) {
            Language language{name, 0, {}, 0};
            keys.append(language.key, name, ReadingOf::Title);
            if (language.key == kKeyEnd)
                at->second = 0;
            else
                languages.push_back(std::move(language));
        }
        ++languages[at->second].songs;
        sectionOfRow[row] = at->second;
    }
    std::vector<std::uint32_t> order(languages.size() - 1);
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i + 1;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Language& x = languages[a];
        const Language& y = languages[b];
        if (x.songs != y.songs) return x.songs > y.songs;
        return x.key != y.key ? x.key < y.key : x.name < y.name;
    });
    if (languages[0].songs > 0) order.push_back(0);
    std::vector<TitleSection> sections;
    for (std::uint32_t index : order) {
        languages[index].section = static_cast<std::uint32_t>(sections.size());
        sections.push_back({index == 0 ? std::string("其他") : utf8FromGbk(languages[index].name), {}});
    }
    for (std::uint32_t& section : sectionOfRow) section = languages[section].section;
    return sections;
}

}  // namespace

std::string countHeading(std::uint32_t characters) {
    if (characters == 0) return "外文歌";
    if (characters >= 100) return std::to_string(characters) + "字歌";
    static constexpr std::array<std::string_view, 10> kDigits = {"",   "一", "二", "三", "四",
                                                                 "五", "六", "七", "八", "九"};
    std::string heading;
    if (characters >= 10) {
        if (characters >= 20) heading += kDigits[characters / 10];
        heading += "十";
    }
    heading += kDigits[characters % 10];
    return heading + "字歌";
}

SongbookOrder orderSongbook(const SongList& songs) {
    SongbookOrder order;
    TextKeyMaker keys;
    std::vector<std::uint32_t> sectionOfRow;
    order.sections = numberSections(songs, sectionOfRow, keys);

    // Titles: section, count, title, singer, code. Singers: letter, singer,
    // then the title's key from the count on.
    KeyBlock titles;
    KeyBlock singers;
    std::string& t = titles.bytes();
    std::string& s = singers.bytes();
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const std::size_t start = t.size();
        appendBigEndian(t, sectionOfRow[row]);
        appendBigEndian(t, 0);
        const TextReading title = keys.append(t, songs.cell(row, SongColumn::Name), ReadingOf::Title);
        const std::uint32_t count = title.chinese ? title.counted : kNoChinese;
        for (int i = 0; i < 4; ++i) t[start + 4 + i] = static_cast<char>(count >> (24 - 8 * i) & 0xFF);
        const std::size_t singerStart = t.size();
        const TextReading singer = keys.append(t, songs.cell(row, SongColumn::Singer), ReadingOf::Singer);
        const std::size_t singerLength = t.size() - singerStart;
        appendCodeKey(t, songs.cell(row, SongColumn::Code));
        titles.add(row, start, 8);

        if (singerLength == kKeyEnd.size()) continue;  // no singer
        const std::size_t singerKeyStart = s.size();
        s.push_back(static_cast<char>(singer.initial == '#' ? kIndexLetters - 1 : singer.initial - 'A'));
        s.append(t, singerStart, singerLength);
        s.append(t, start + 4);
        singers.add(row, singerKeyStart, 1 + singerLength);
    }
    sectionOfRow = {};
    titles.sort();
    singers.sort();

    for (const KeyedRow& row : titles.rows()) {
        TitleSection& section = order.sections[row.head[0] >> 32];
        const std::uint32_t count = static_cast<std::uint32_t>(row.head[0]);
        if (section.groups.empty() || section.groups.back().characters != (count == kNoChinese ? 0 : count)) {
            const std::uint32_t characters = count == kNoChinese ? 0 : count;
            section.groups.push_back({characters, countHeading(characters), {}});
        }
        section.groups.back().rows.push_back(row.row);
    }

    const KeyedRow* previous = nullptr;
    for (const KeyedRow& row : singers.rows()) {
        const std::uint32_t letter = static_cast<unsigned char>(singers.group(row)[0]);
        if (order.singers.empty() || previous->head[0] >> 56 != letter)
            order.singers.push_back({letter + 1 == kIndexLetters ? '#' : static_cast<char>('A' + letter), {}});
        std::vector<SingerEntry>& entries = order.singers.back().singers;
        if (entries.empty() || singers.group(*previous) != singers.group(row)) entries.push_back({row.row, {}});
        entries.back().nameRow = std::min(entries.back().nameRow, row.row);
        entries.back().rows.push_back(row.row);
        previous = &row;
    }
    return order;
}

}  // namespace karvelo
