// Every song gets its sort key once, as a byte string in one block (text_key.h
// for the texts), and is sorted by it: a comparison is a look at the key's
// first bytes, held beside the row, and a memcmp only where those agree.
#include "core/songbook/songbook_order.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/base/text_codec.h"
#include "core/songbook/text_key.h"

namespace karvelo {
namespace {

constexpr std::uint32_t kNoChinese = 0xFFFFFFFF;  // sorts the titles without Chinese characters last
constexpr std::uint32_t kIndexLetters = 27;       // A to Z, then '#'

void appendBigEndian(KeyBytes& key, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>(value >> shift & 0xFF));
}

// A code of digits as its number (the count of digits without leading zeros,
// then the digits), any other code after every number, as its bytes. It ends
// a key, so it needs no end of its own.
void appendCodeKey(KeyBytes& key, std::string_view code) {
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

// Every song's key in one block, in row order: section, count, title,
// singer, code. Rows are sorted through their keys' first bytes held beside
// them, the block read only where those agree.
class SongKeys {
public:
    struct TitleRow {
        std::uint64_t head[3];  // the key's first 24 bytes, big-endian, zeros after its end
        std::uint32_t row;
    };
    // A row in the singer index: its letter and singer, then its title's key
    // from the count on.
    struct SingerRow {
        std::uint64_t head[2];   // the letter and the singer key's first 15 bytes
        std::uint64_t title[2];  // the title's key from the count on: its first 16 bytes
        std::uint32_t row;
        std::uint32_t singerAt;  // the singer key, from its row's key's start
        std::uint32_t singerLength;
    };

    SongKeys(const SongList& songs, const std::vector<std::uint32_t>& sectionOfRow);

    void sort();
    const std::vector<TitleRow, BlockAllocator<TitleRow>>& titles() const { return titles_; }
    const std::vector<SingerRow, BlockAllocator<SingerRow>>& singers() const { return singers_; }
    std::string_view singerKey(const SingerRow& row) const {
        return std::string_view(bytes_).substr(start_[row.row] + row.singerAt, row.singerLength);
    }

private:
    void sortSingers();
    std::string_view key(std::uint32_t row) const {
        return std::string_view(bytes_).substr(start_[row], start_[row + 1] - start_[row]);
    }

    KeyBytes bytes_;
    std::vector<std::size_t, BlockAllocator<std::size_t>> start_;  // of each row's key, then the block's end
    std::vector<TitleRow, BlockAllocator<TitleRow>> titles_;
    std::vector<SingerRow, BlockAllocator<SingerRow>> singers_;
};

SongKeys::SongKeys(const SongList& songs, const std::vector<std::uint32_t>& sectionOfRow) {
    const std::size_t rows = songs.rowCount();
    if (rows > 0xFFFFFFFFu) throw std::length_error("歌曲太多，歌本容纳不下");
    // A Chinese character takes two bytes in a cell and three in a key.
    std::size_t textBytes = 0;
    for (std::size_t row = 0; row < rows; ++row)
        textBytes += songs.cell(row, SongColumn::Name).size() + songs.cell(row, SongColumn::Singer).size() +
                     songs.cell(row, SongColumn::Code).size();
    bytes_.reserve(textBytes * 3 / 2 + rows * (8 + 2 * kKeyEnd.size() + 5));
    start_.reserve(rows + 1);
    titles_.reserve(rows);
    singers_.reserve(rows);

    TextKeyMaker maker;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::size_t start = bytes_.size();
        start_.push_back(start);
        appendBigEndian(bytes_, sectionOfRow[row]);
        appendBigEndian(bytes_, 0);
        const TextReading title = maker.append(bytes_, songs.cell(row, SongColumn::Name), ReadingOf::Title);
        const std::uint32_t count = title.chinese ? title.counted : kNoChinese;
        for (int i = 0; i < 4; ++i) bytes_[start + 4 + i] = static_cast<char>(count >> (24 - 8 * i) & 0xFF);
        const std::size_t singerAt = bytes_.size() - start;
        const TextReading singer = maker.append(bytes_, songs.cell(row, SongColumn::Singer), ReadingOf::Singer);
        const std::size_t singerLength = bytes_.size() - start - singerAt;
        appendCodeKey(bytes_, songs.cell(row, SongColumn::Code));
        if (bytes_.size() - start > 0xFFFFFFFFu) throw std::length_error("歌名或歌手名太长，歌本容纳不下");

        const std::string_view key = std::string_view(bytes_).substr(start);
        const auto number = static_cast<std::uint32_t>(row);
        titles_.push_back({{bigEndianWord(key, 0), bigEndianWord(key, 8), bigEndianWord(key, 16)}, number});
        if (singerLength == kKeyEnd.size()) continue;  // no singer: not in the index
        char head[16] = {static_cast<char>(singer.initial == '#' ? kIndexLetters - 1 : singer.initial - 'A')};
        const std::string_view singerKey = key.substr(singerAt, 15);
        std::copy(singerKey.begin(), singerKey.end(), head + 1);
        const std::string_view headBytes(head, sizeof head);
        singers_.push_back({{bigEndianWord(headBytes, 0), bigEndianWord(headBytes, 8)},
                            {bigEndianWord(key, 4), bigEndianWord(key, 12)},
                            number,
                            static_cast<std::uint32_t>(singerAt),
                            static_cast<std::uint32_t>(singerLength)});
    }
    start_.push_back(bytes_.size());
}

// The titles and the singers are sorted side by side, on a second thread
// where one can be started.
void SongKeys::sort() {
    const auto sortTitles = [this] {
        std::sort(titles_.begin(), titles_.end(), [this](const TitleRow& a, const TitleRow& b) {
            for (int i = 0; i < 3; ++i)
                if (a.head[i] != b.head[i]) return a.head[i] < b.head[i];
            const int order = key(a.row).compare(key(b.row));
            return order != 0 ? order < 0 : a.row < b.row;
        });
    };
    std::thread titles;
    try {
        titles = std::thread(sortTitles);
    } catch (const std::system_error&) {
        sortTitles();
    }
    sortSingers();  // std::sort with comparisons that cannot throw does not throw
    if (titles.joinable()) titles.join();
}

void SongKeys::sortSingers() {
    std::sort(singers_.begin(), singers_.end(), [this](const SingerRow& a, const SingerRow& b) {
        for (int i = 0; i < 2; ++i)
            if (a.head[i] != b.head[i]) return a.head[i] < b.head[i];
        // Keys end alike, so heads that hold both singers whole and agree are the same singer.
        constexpr std::uint32_t kWhole = 15;
        if (a.singerLength > kWhole || b.singerLength > kWhole)
            if (const int order = singerKey(a).compare(singerKey(b)); order != 0) return order < 0;
        for (int i = 0; i < 2; ++i)
            if (a.title[i] != b.title[i]) return a.title[i] < b.title[i];
        const int order = key(a.row).substr(4).compare(key(b.row).substr(4));  // the title from its count on
        return order != 0 ? order < 0 : a.row < b.row;
    });
}

struct Language {
    std::string_view name;  // code page 936
    std::size_t songs = 0;
    KeyBytes key;
    std::uint32_t section = 0;
};

// The sections' order: the largest first, equal sizes in pinyin order; the
// songs without a language (or with one of no letters) last, as one. Names
// that read alike ("国语", " 国语 ") are one language, named as first met.
std::vector<TitleSection> numberSections(const SongList& songs, std::vector<std::uint32_t>& sectionOfRow) {
    TextKeyMaker keys;
    std::vector<Language> languages(1);  // the first: none
    std::unordered_map<std::string_view, std::uint32_t> indexOf;
    std::unordered_map<std::string, std::uint32_t> sameKey;
    sectionOfRow.resize(songs.rowCount());
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const std::string_view name = songs.cell(row, SongColumn::Language);
        auto [at, added] = indexOf.try_emplace(name, static_cast<std::uint32_t>(languages.size()));
        if (added) {  // a new spelling: of a language seen before when it reads alike
            Language language{name, 0, {}, 0};
            keys.append(language.key, name, ReadingOf::Title);
            const auto [same, isNew] = language.key == kKeyEnd
                                           ? std::pair{sameKey.end(), false}
                                           : sameKey.try_emplace(std::string(language.key), at->second);
            if (language.key == kKeyEnd)
                at->second = 0;
            else if (!isNew)
                at->second = same->second;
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
    std::vector<std::uint32_t> sectionOfRow;
    order.sections = numberSections(songs, sectionOfRow);

    SongKeys keys(songs, sectionOfRow);
    sectionOfRow = {};
    keys.sort();

    for (const SongKeys::TitleRow& row : keys.titles()) {
        TitleSection& section = order.sections[row.head[0] >> 32];
        const std::uint32_t count = static_cast<std::uint32_t>(row.head[0]);
        if (section.groups.empty() || section.groups.back().characters != (count == kNoChinese ? 0 : count)) {
            const std::uint32_t characters = count == kNoChinese ? 0 : count;
            section.groups.push_back({characters, countHeading(characters), {}});
        }
        section.groups.back().rows.push_back(row.row);
    }

    const SongKeys::SingerRow* previous = nullptr;
    for (const SongKeys::SingerRow& row : keys.singers()) {
        const auto letter = static_cast<std::uint32_t>(row.head[0] >> 56);
        if (order.singers.empty() || previous->head[0] >> 56 != letter)
            order.singers.push_back({letter + 1 == kIndexLetters ? '#' : static_cast<char>('A' + letter), {}});
        std::vector<SingerEntry>& entries = order.singers.back().singers;
        if (entries.empty() || keys.singerKey(*previous) != keys.singerKey(row)) entries.push_back({row.row, {}});
        entries.back().nameRow = std::min<std::size_t>(entries.back().nameRow, row.row);
        entries.back().rows.push_back(row.row);
        previous = &row;
    }
    return order;
}

}  // namespace karvelo
