// Every song gets its sort key once, as a byte string in one block (text_key.h
// for the texts), and is sorted by it: a comparison is a look at the key's
// first bytes, held beside the row, and a memcmp only where those agree.
// The work is done in pieces of a few thousand songs, and the caller's
// progress callback is called between them, so that a window stays live
// and can stop it.
#include "core/songbook/songbook_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/base/text_codec.h"
#include "core/songbook/songbook_text.h"
#include "core/songbook/text_key.h"

namespace karvelo {
namespace {

constexpr std::uint32_t kNoChinese = 0xFFFFFFFF;  // sorts the titles without Chinese characters last
constexpr std::uint32_t kIndexLetters = 27;       // A to Z, then '#'
constexpr std::size_t kReportEvery = 4096;        // songs between two calls of the progress callback

// The caller's progress callback over the order's four steps (sections,
// keys, sorts, lists), each worth as many parts as there are songs.
class Progress {
public:
    Progress(const SongbookOrderProgress& callback, std::size_t songs) : callback_(callback), songs_(songs) {}

    // `done` of `of` of step `step` (0 to 3) is done; false once the
    // callback has asked to stop.
    bool at(int step, std::size_t done, std::size_t of) {
        if (stopped_) return false;
        if (!callback_) return true;
        const std::size_t part = of == 0
                                     ? songs_
                                     : static_cast<std::size_t>(static_cast<double>(done) / static_cast<double>(of) *
                                                                static_cast<double>(songs_));
        if (!callback_(static_cast<std::size_t>(step) * songs_ + std::min(part, songs_), 4 * songs_)) stopped_ = true;
        return !stopped_;
    }
    bool stopped() const { return stopped_; }

private:
    const SongbookOrderProgress& callback_;
    std::size_t songs_;
    bool stopped_ = false;
};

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

// A singer's letter (0 to 25 for A to Z, 26 for '#') and the first 15 bytes
// of its key, zeros after its end, as two big-endian words: heads that agree
// are the same singer where both keys are 15 bytes at most.
constexpr std::size_t kWholeInHead = 15;
std::array<std::uint64_t, 2> singerHead(char initial, std::string_view key) {
    char head[16] = {static_cast<char>(initial == '#' ? kIndexLetters - 1 : initial - 'A')};
    const std::string_view headKey = key.substr(0, kWholeInHead);
    std::copy(headKey.begin(), headKey.end(), head + 1);
    const std::string_view bytes(head, sizeof head);
    return {bigEndianWord(bytes, 0), bigEndianWord(bytes, 8)};
}

// Sorts [first, last) in pieces: a range larger than a piece is split
// around a pivot (the median of three) into two ranges to sort; a piece, or
// a range split too often, is sorted whole. Each step is short, and gives
// the ranges still to sort and how many elements it put in their places.
template <typename Row, typename Less>
struct PieceSort {
    static constexpr std::ptrdiff_t kPiece = 16384;
    struct Step {
        std::ptrdiff_t placed = 0;
        std::array<std::pair<Row*, Row*>, 2> ranges{};
        int depthLeft = 0;
    };

    static Step step(Row* first, Row* last, int depthLeft, const Less& less) {
        const std::ptrdiff_t n = last - first;
        if (n <= kPiece || depthLeft == 0) {
            std::sort(first, last, less);
            return {n, {}, 0};
        }
        Row* const middle = first + n / 2;
        Row* const back = last - 1;
        Row* const pivot = less(*first, *middle)
                               ? (less(*middle, *back) ? middle : (less(*first, *back) ? back : first))
                               : (less(*first, *back) ? first : (less(*middle, *back) ? back : middle));
        std::iter_swap(first, pivot);
        Row* const cut = std::partition(first + 1, last, [&](const Row& row) { return less(row, *first); });
        std::iter_swap(first, cut - 1);
        return {1, {{{first, cut - 1}, {cut, last}}}, depthLeft - 1};
    }
};

// Every song's key in one block, in row order: section, count, title,
// singer, code. Rows are sorted through their keys' first bytes held beside
// them, the block read only where those agree. Where a singer cell names
// several singers, each one's key is in a block of its own.
class SongKeys {
public:
    struct TitleRow {
        std::uint64_t head[3];  // the key's first 24 bytes, big-endian, zeros after its end
        std::uint32_t row;
    };
    // A row in the singer index, once for each singer its cell names: its
    // letter and singer, then its title's key from the count on.
    struct SingerRow {
        std::uint64_t head[2];   // the letter and the singer key's first 15 bytes, zeros after its end
        std::uint64_t title[2];  // the title's key from the count on: its first 16 bytes
        std::uint32_t row;
        std::uint32_t singerAt;  // the singer key: from its row's key's start, or in the block of parts
        std::uint32_t singerLength;
        std::uint16_t part;    // which of the cell's singers
        bool alone : 1;        // the cell names one singer
        bool inParts : 1;      // the key is in the block of parts
        bool traditional : 1;  // a character has another simplified form
    };

    SongKeys(const SongList& songs, const std::vector<std::uint32_t>& sectionOfRow, Progress& progress);

    // Both sorts side by side; false where progress asked to stop.
    bool sort(Progress& progress);
    const std::vector<TitleRow, BlockAllocator<TitleRow>>& titles() const { return keys_.titles; }
    const std::vector<SingerRow, BlockAllocator<SingerRow>>& singers() const { return keys_.singers; }
    std::string_view singerKey(const SingerRow& row) const {
        return row.inParts
                   ? std::string_view(keys_.parts).substr(row.singerAt, row.singerLength)
                   : std::string_view(keys_.bytes).substr(keys_.start[row.row] + row.singerAt, row.singerLength);
    }
    // Whether two rows of the index name the same singer.
    bool sameSinger(const SingerRow& a, const SingerRow& b) const {
        if (a.head[0] != b.head[0] || a.head[1] != b.head[1]) return false;
        return (a.singerLength <= kWholeInHead && b.singerLength <= kWholeInHead) || singerKey(a) == singerKey(b);
    }
    // Whether row a's song comes before row b's in title order, languages aside.
    bool inTitleOrder(std::size_t a, std::size_t b) const {
        const int order = key(a).substr(4).compare(key(b).substr(4));
        return order != 0 ? order < 0 : a < b;
    }

private:
    struct TitleLess {
        const SongKeys* keys;
        bool operator()(const TitleRow& a, const TitleRow& b) const {
            for (int i = 0; i < 3; ++i)
                if (a.head[i] != b.head[i]) return a.head[i] < b.head[i];
            const int order = keys->key(a.row).compare(keys->key(b.row));
            return order != 0 ? order < 0 : a.row < b.row;
        }
    };
    struct SingerLess {
        const SongKeys* keys;
        bool operator()(const SingerRow& a, const SingerRow& b) const {
            for (int i = 0; i < 2; ++i)
                if (a.head[i] != b.head[i]) return a.head[i] < b.head[i];
            if (a.singerLength > kWholeInHead || b.singerLength > kWholeInHead)
                if (const int order = keys->singerKey(a).compare(keys->singerKey(b)); order != 0) return order < 0;
            for (int i = 0; i < 2; ++i)
                if (a.title[i] != b.title[i]) return a.title[i] < b.title[i];
            return keys->inTitleOrder(a.row, b.row);
        }
    };

    std::string_view key(std::size_t row) const {
        return std::string_view(keys_.bytes).substr(keys_.start[row], keys_.start[row + 1] - keys_.start[row]);
    }

    // The keys of a run of rows, as one thread makes them.
    struct KeyStore {
        KeyBytes bytes;
        KeyBytes parts;                                               // the keys of singers named with others
        std::vector<std::size_t, BlockAllocator<std::size_t>> start;  // of each row's key, then the block's end
        std::vector<TitleRow, BlockAllocator<TitleRow>> titles;
        std::vector<SingerRow, BlockAllocator<SingerRow>> singers;
        void reserve(std::size_t rows, std::size_t textBytes);
    };
    // The keys of rows [first, last) into `keys`, their offsets from the
    // start of keys.bytes; goOn(row) is asked every few thousand rows.
    template <typename GoOn>
    static void makeKeys(const SongList& songs, const std::vector<std::uint32_t>& sectionOfRow, std::size_t first,
                         std::size_t last, KeyStore& keys, GoOn&& goOn);
    static void addSinger(KeyStore& keys, const TextReading& reading, std::string_view singerKey,
                          std::uint32_t singerAt, bool inParts, std::size_t keyStart, std::uint32_t row,
                          std::uint16_t part, bool alone, bool traditional);

    KeyStore keys_;
};

// The rows of [first, last), each row's cells read at once, batch by batch.
template <typename Visit>
void forEachRow(const SongList& songs, std::size_t first, std::size_t last, Visit&& visit) {
    std::array<std::string_view, kSongColumnCount> cells;
    std::size_t row = 0;
    for (std::size_t b = 0; b < songs.batchCount() && row < last; ++b) {
        const SongBatch& batch = songs.batch(b);
        const std::size_t end = row + batch.rowCount();
        for (std::size_t at = std::max(row, first); at < std::min(end, last); ++at) {
            batch.cellsOfRow(at - row, cells);
            visit(at, cells);
        }
        row = end;
    }
}

std::string_view cellOf(const std::array<std::string_view, kSongColumnCount>& cells, SongColumn column) {
    return cells[static_cast<std::size_t>(column)];
}

void SongKeys::KeyStore::reserve(std::size_t rows, std::size_t textBytes) {
    // A Chinese character takes two bytes in a cell and three in a key.
    bytes.reserve(textBytes * 3 / 2 + rows * (8 + 2 * kKeyEnd.size() + 5));
    start.reserve(rows + 1);
    titles.reserve(rows);
    singers.reserve(rows);
}

// The keys are made on the calling thread. Made on two, half the rows each,
// the second half's keys had to be put behind the first's: 1,000,000 songs
// took 1.05 times as long, with 42 MiB more at the peak (bench/README.md).
SongKeys::SongKeys(const SongList& songs, const std::vector<std::uint32_t>& sectionOfRow, Progress& progress) {
    const std::size_t rows = songs.rowCount();
    if (rows > 0xFFFFFFFFu) throw std::length_error("歌曲太多，歌本容纳不下");
    std::size_t textBytes = 0;
    forEachRow(songs, 0, rows, [&](std::size_t, const auto& cells) {
        textBytes += std::min(cellOf(cells, SongColumn::Name).size(), kMostBytesRead) +
                     std::min(cellOf(cells, SongColumn::Singer).size(), kMostBytesRead) +
                     cellOf(cells, SongColumn::Code).size();
    });
    keys_.reserve(rows, textBytes);
    makeKeys(songs, sectionOfRow, 0, rows, keys_, [&](std::size_t row) { return progress.at(1, row, rows); });
    if (progress.stopped()) return;
    keys_.start.push_back(keys_.bytes.size());
}

template <typename GoOn>
void SongKeys::makeKeys(const SongList& songs, const std::vector<std::uint32_t>& sectionOfRow, std::size_t first,
                        std::size_t last, KeyStore& keys, GoOn&& goOn) {
    TextKeyMaker maker;
    KeyBytes& bytes = keys.bytes;
    KeyBytes& parts = keys.parts;
    bool going = true;
    forEachRow(songs, first, last, [&](std::size_t row, const auto& cells) {
        if (!going || ((row - first) % kReportEvery == 0 && !(going = goOn(row - first)))) return;
        const std::size_t start = bytes.size();
        keys.start.push_back(start);
        appendBigEndian(bytes, sectionOfRow[row]);
        appendBigEndian(bytes, 0);
        const TextReading title = maker.append(bytes, cellOf(cells, SongColumn::Name), ReadingOf::Title);
        const std::uint32_t count = title.chinese ? title.counted : kNoChinese;
        for (int i = 0; i < 4; ++i) bytes[start + 4 + i] = static_cast<char>(count >> (24 - 8 * i) & 0xFF);
        const std::size_t singerAt = bytes.size() - start;
        maker.read(cellOf(cells, SongColumn::Singer));
        const TextReading singer = maker.appendKey(bytes, maker.whole(), ReadingOf::Singer);
        const std::size_t singerLength = bytes.size() - start - singerAt;
        appendCodeKey(bytes, cellOf(cells, SongColumn::Code));
        if (bytes.size() - start > 0xFFFFFFFFu) throw std::length_error("歌名或歌手名太长，歌本容纳不下");

        const std::string_view key = std::string_view(bytes).substr(start);
        const auto number = static_cast<std::uint32_t>(row);
        keys.titles.push_back({{bigEndianWord(key, 0), bigEndianWord(key, 8), bigEndianWord(key, 16)}, number});
        if (singerLength == kKeyEnd.size()) return;  // no singer: not in the index
        const std::vector<TextKeyMaker::Span>& named = maker.singers();
        if (named.size() == 1) {
            addSinger(keys, singer, key.substr(singerAt, singerLength), static_cast<std::uint32_t>(singerAt), false,
                      start, number, 0, true, maker.hasSimplifiedForm(named[0]));
            return;
        }
        for (std::size_t part = 0; part < named.size(); ++part) {
            const std::size_t at = parts.size();
            const TextReading reading = maker.appendKey(parts, named[part], ReadingOf::Singer);
            if (parts.size() > 0xFFFFFFFFu) throw std::length_error("歌手名太多，歌本容纳不下");
            addSinger(keys, reading, std::string_view(parts).substr(at), static_cast<std::uint32_t>(at), true, start,
                      number, static_cast<std::uint16_t>(part), false, maker.hasSimplifiedForm(named[part]));
        }
    });
}

// `singerKey`: the singer's key, in the row's key (which starts at keyStart)
// or in the block of parts.
void SongKeys::addSinger(KeyStore& keys, const TextReading& reading, std::string_view singerKey, std::uint32_t singerAt,
                         bool inParts, std::size_t keyStart, std::uint32_t row, std::uint16_t part, bool alone,
                         bool traditional) {
    const std::string_view rowKey = std::string_view(keys.bytes).substr(keyStart);
    const std::array<std::uint64_t, 2> head = singerHead(reading.initial, singerKey);
    keys.singers.push_back({{head[0], head[1]},
                            {bigEndianWord(rowKey, 4), bigEndianWord(rowKey, 12)},
                            row,
                            singerAt,
                            static_cast<std::uint32_t>(singerKey.size()),
                            part,
                            alone,
                            inParts,
                            traditional});
}

// The titles and the singers are sorted side by side, on a second thread
// where one can be started, in pieces handed out to both threads; the
// calling thread reports progress between its pieces.
bool SongKeys::sort(Progress& progress) {
    using Titles = PieceSort<TitleRow, TitleLess>;
    using Singers = PieceSort<SingerRow, SingerLess>;
    struct Task {
        bool titles;
        void* first;
        void* last;
        int depthLeft;
    };
    const TitleLess titleLess{this};
    const SingerLess singerLess{this};
    const auto depth = [](std::size_t n) { return 2 * static_cast<int>(std::bit_width(n)) + 2; };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Task> tasks;
    // A step takes one range and gives two: ranges waiting are at most the
    // steps on the way down, of both sorts, on both threads. Room for them
    // all up front keeps pushing them from failing.
    tasks.reserve(2 * static_cast<std::size_t>(depth(keys_.titles.size()) + depth(keys_.singers.size())) + 4);
    tasks.push_back({true, keys_.titles.data(), keys_.titles.data() + keys_.titles.size(), depth(keys_.titles.size())});
    tasks.push_back(
        {false, keys_.singers.data(), keys_.singers.data() + keys_.singers.size(), depth(keys_.singers.size())});
    std::size_t busy = 0, placed = 0;
    bool stop = false;
    const std::size_t total = keys_.titles.size() + keys_.singers.size();

    const auto work = [&](bool reports) {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || !tasks.empty() || busy == 0; });
            if (stop || tasks.empty()) return;
            const Task task = tasks.back();
            tasks.pop_back();
            ++busy;
            lock.unlock();
            std::array<Task, 2> next{};
            std::ptrdiff_t done = 0;
            if (task.titles) {
                const Titles::Step s = Titles::step(static_cast<TitleRow*>(task.first),
                                                    static_cast<TitleRow*>(task.last), task.depthLeft, titleLess);
                done = s.placed;
                for (int i = 0; i < 2; ++i) next[i] = {true, s.ranges[i].first, s.ranges[i].second, s.depthLeft};
            } else {
                const Singers::Step s = Singers::step(static_cast<SingerRow*>(task.first),
                                                      static_cast<SingerRow*>(task.last), task.depthLeft, singerLess);
                done = s.placed;
                for (int i = 0; i < 2; ++i) next[i] = {false, s.ranges[i].first, s.ranges[i].second, s.depthLeft};
            }
            lock.lock();
            for (const Task& t : next)
                if (t.first != t.last) tasks.push_back(t);
            placed += static_cast<std::size_t>(done);
            --busy;
            changed.notify_all();
            if (reports) {
                const std::size_t now = placed;
                lock.unlock();
                const bool go = progress.at(2, now, total);
                lock.lock();
                if (!go) {
                    stop = true;
                    changed.notify_all();
                    return;
                }
            }
        }
    };
    std::thread helper;
    try {
        helper = std::thread(work, false);
    } catch (const std::system_error&) {
        // One thread does it all.
    }
    work(true);  // std::sort and std::partition with comparisons that cannot throw do not throw
    if (helper.joinable()) helper.join();
    return !stop && progress.at(2, total, total);
}

// A section's heading: its language as the order reads it (the cell's
// first bytes), in UTF-8. The heading is shown from its own first
// kMostBytesShown bytes, which the same characters take more of in UTF-8
// than in code page 936: where it would pass them, the blanks it begins
// with are left out, so that they cannot take the room of the name.
std::string sectionHeading(std::string_view name) {
    const std::string_view read = gbkPrefix(name);
    std::string heading = utf8FromGbk(read);
    return heading.size() <= kMostBytesShown ? heading : utf8FromGbk(withoutLeadingBlanks(read));
}

struct Language {
    std::string_view name;  // code page 936
    std::size_t songs = 0;
    KeyBytes key;
};

// The sections' order: the largest first, equal sizes in pinyin order; the
// songs without a language (or with one of no letters, or "其他") last, as
// one. Names
// that read alike ("国语", " 国语 ") are one spelling, named as first met;
// spellings alike in simplified characters ("国语", "國語") one language,
// named by the spelling most of its songs use.
std::vector<TitleSection> numberSections(const SongList& songs, std::vector<std::uint32_t>& sectionOfRow,
                                         Progress& progress) {
    TextKeyMaker keys;
    std::vector<Language> languages(1);  // the first: none
    std::unordered_map<std::string_view, std::uint32_t> indexOf;
    std::unordered_map<std::string, std::uint32_t> sameKey;
    // A language named "其他" is the songs without one: one section of that name.
    KeyBytes other;
    keys.append(other, gbkFromUtf8("其他"), ReadingOf::Title);
    sectionOfRow.resize(songs.rowCount());
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        if (row % kReportEvery == 0 && !progress.at(0, row, songs.rowCount())) return {};
        const std::string_view name = songs.cell(row, SongColumn::Language);
        auto [at, added] = indexOf.try_emplace(name, static_cast<std::uint32_t>(languages.size()));
        if (added) {  // a new spelling: of a language seen before when it reads alike
            Language language{name, 0, {}};
            keys.append(language.key, name, ReadingOf::Title);
            const bool none = language.key == kKeyEnd || language.key == other;
            const auto [same, isNew] =
                none ? std::pair{sameKey.end(), false} : sameKey.try_emplace(std::string(language.key), at->second);
            if (none)
                at->second = 0;
            else if (!isNew)
                at->second = same->second;
            else
                languages.push_back(std::move(language));
        }
        ++languages[at->second].songs;
        sectionOfRow[row] = at->second;
    }

    // Spellings of one language: the one of the most songs (the first met
    // of those) names it, and sorts it among sizes alike.
    std::vector<std::uint32_t> languageOf(languages.size(), 0);
    std::vector<std::uint32_t> named;  // of each language, its naming spelling
    std::vector<std::size_t> languageSongs;
    std::unordered_map<std::string, std::uint32_t> simplified;
    for (std::uint32_t i = 1; i < languages.size(); ++i) {
        KeyBytes key;
        keys.read(languages[i].name);
        keys.appendKey(key, keys.whole(), ReadingOf::Title, Spelling::Simplified);
        const auto [at, isNew] = simplified.try_emplace(std::string(key), static_cast<std::uint32_t>(named.size()));
        if (isNew) {
            named.push_back(i);
            languageSongs.push_back(0);
        }
        languageOf[i] = at->second;
        languageSongs[at->second] += languages[i].songs;
        if (languages[i].songs > languages[named[at->second]].songs) named[at->second] = i;
    }
    std::vector<std::uint32_t> order(named.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (languageSongs[a] != languageSongs[b]) return languageSongs[a] > languageSongs[b];
        const Language& x = languages[named[a]];
        const Language& y = languages[named[b]];
        return x.key != y.key ? x.key < y.key : x.name < y.name;
    });
    std::vector<std::uint32_t> sectionOf(named.size());
    std::vector<TitleSection> sections;
    for (const std::uint32_t language : order) {
        sectionOf[language] = static_cast<std::uint32_t>(sections.size());
        sections.push_back({sectionHeading(languages[named[language]].name), {}});
    }
    if (languages[0].songs > 0) sections.push_back({"其他", {}});
    const auto none = static_cast<std::uint32_t>(sections.size() - 1);
    for (std::uint32_t& section : sectionOfRow) section = section == 0 ? none : sectionOf[languageOf[section]];
    return sections;
}

// A singer of the index as its rows are gathered, beside its entry: the
// index's entries are most of what the order leaves in memory, and this
// little more, a few bytes a singer, is all it takes to make them.
struct Singer {
    std::uint32_t first;       // its first row of the index: its letter and key
    std::uint8_t group;        // its entry's group; the entry is the singer's place in it
    bool nameAlone = false;    // nameRow's cell names this singer alone
    bool traditional = false;  // a character has another simplified form
    bool merged = false;       // into another spelling
};

// The singers of the index and the groups they are entries of.
struct Index {
    const SongKeys& keys;
    std::vector<Singer> singers;
    std::vector<SingerGroup> groups;
    std::vector<std::size_t> groupStart;  // the first singer of each group

    const SongKeys::SingerRow& row(const Singer& s) const { return keys.singers()[s.first]; }
    SingerEntry& entry(std::size_t singer) {
        const Singer& s = singers[singer];
        return groups[s.group].singers[singer - groupStart[s.group]];
    }
};

// Singers spelled in simplified characters and in traditional ones are one:
// each singer with a character that has another simplified form joins the
// singer its name reads as in simplified characters, or, where no singer
// reads so, the others that read alike. Of those, the spelling of the most
// songs (the first in the order of those) takes the others' songs, in title
// order, and names the one of the most songs after it beside it.
void mergeSpellings(const SongList& songs, Index& index, Progress& progress) {
    const SongKeys& keys = index.keys;
    std::vector<Singer>& singers = index.singers;
    TextKeyMaker maker;
    KeyBytes simplified;
    struct Loose {
        std::size_t at, length, singer;
    };
    std::vector<Loose> loose;                                // simplified keys that are no singer's own
    std::vector<std::pair<std::size_t, std::size_t>> alike;  // (the singer joined, a singer joining)
    std::size_t read = 0;
    for (std::size_t i = 0; i < singers.size(); ++i) {
        if (!singers[i].traditional) continue;
        if (++read % kReportEvery == 0 && !progress.at(3, 4 * singers.size() + i, 5 * singers.size())) return;
        const SingerEntry& entry = index.entry(i);
        maker.read(songs.cell(entry.nameRow, SongColumn::Singer));
        const std::size_t at = simplified.size();
        const TextReading reading =
            maker.appendKey(simplified, maker.singers().at(entry.part), ReadingOf::Singer, Spelling::Simplified);
        const std::string_view key = std::string_view(simplified).substr(at);
        if (key == keys.singerKey(index.row(singers[i]))) continue;
        // Singers are in the order of their heads, then of their keys.
        const std::array<std::uint64_t, 2> head = singerHead(reading.initial, key);
        const auto headOf = [&](const Singer& s) {
            return std::array<std::uint64_t, 2>{index.row(s).head[0], index.row(s).head[1]};
        };
        const auto found = std::partition_point(singers.begin(), singers.end(), [&](const Singer& s) {
            return headOf(s) != head ? headOf(s) < head : keys.singerKey(index.row(s)) < key;
        });
        if (found != singers.end() && headOf(*found) == head && keys.singerKey(index.row(*found)) == key)
            alike.emplace_back(static_cast<std::size_t>(found - singers.begin()), i);
        else
            loose.push_back({at, simplified.size() - at, i});
    }
    const auto looseKey = [&](const Loose& l) { return std::string_view(simplified).substr(l.at, l.length); };
    std::stable_sort(loose.begin(), loose.end(),
                     [&](const Loose& a, const Loose& b) { return looseKey(a) < looseKey(b); });
    for (std::size_t k = 1, first = 0; k < loose.size(); ++k) {
        if (looseKey(loose[k]) != looseKey(loose[first]))
            first = k;
        else
            alike.emplace_back(loose[first].singer, loose[k].singer);
    }
    // A singer joined that joins another itself: its joiners join that one.
    std::unordered_map<std::size_t, std::size_t> joins;
    for (const auto& [to, from] : alike) joins.emplace(from, to);
    for (auto& [to, from] : alike)
        for (int step = 0; step < 4 && joins.count(to) && joins[to] != from; ++step) to = joins[to];
    std::erase_if(alike, [](const std::pair<std::size_t, std::size_t>& join) { return join.first == join.second; });
    std::sort(alike.begin(), alike.end());
    for (std::size_t k = 0; k < alike.size();) {
        std::vector<std::size_t> group{alike[k].first};
        for (const std::size_t to = alike[k].first; k < alike.size() && alike[k].first == to; ++k)
            group.push_back(alike[k].second);
        std::sort(group.begin(), group.end());
        std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
            return index.entry(a).rows.size() > index.entry(b).rows.size();
        });
        SingerEntry& main = index.entry(group[0]);
        main.otherSpelling = singerName(songs, index.entry(group[1]));
        for (std::size_t g = 1; g < group.size(); ++g) {
            SingerEntry& other = index.entry(group[g]);
            std::vector<std::size_t> rows;
            rows.reserve(main.rows.size() + other.rows.size());
            std::merge(main.rows.begin(), main.rows.end(), other.rows.begin(), other.rows.end(),
                       std::back_inserter(rows), [&](std::size_t a, std::size_t b) { return keys.inTitleOrder(a, b); });
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());  // a cell that names both
            main.rows = std::move(rows);
            singers[group[g]].merged = true;
        }
    }
    // The spellings merged leave their letters; a letter left without singers goes.
    std::vector<SingerGroup>& groups = index.groups;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::vector<SingerEntry>& entries = groups[g].singers;
        std::size_t kept = 0;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (singers[index.groupStart[g] + e].merged) continue;
            if (kept != e) entries[kept] = std::move(entries[e]);
            ++kept;
        }
        entries.resize(kept);
    }
    std::erase_if(groups, [](const SingerGroup& group) { return group.singers.empty(); });
}

std::vector<SingerGroup> singerIndex(const SongList& songs, const SongKeys& keys, Progress& progress) {
    const auto& rows = keys.singers();
    // Counted first, every list is made at its size.
    std::array<std::size_t, kIndexLetters> perLetter{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % kReportEvery == 0 && !progress.at(3, 2 * rows.size() + i, 5 * rows.size())) return {};
        if (i == 0 || !keys.sameSinger(rows[i - 1], rows[i])) ++perLetter[rows[i].head[0] >> 56];
    }
    Index index{keys, {}, {}, {}};
    std::size_t letters = 0, count = 0;
    for (const std::size_t n : perLetter) {
        letters += n > 0;
        count += n;
    }
    index.groups.reserve(letters);
    index.groupStart.reserve(letters);
    index.singers.reserve(count);
    std::vector<Singer>& singers = index.singers;
    bool traditional = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i % kReportEvery == 0 && !progress.at(3, 3 * rows.size() + i, 5 * rows.size())) return {};
        const SongKeys::SingerRow& row = rows[i];
        if (singers.empty() || !keys.sameSinger(index.row(singers.back()), row)) {
            const auto letter = static_cast<std::uint32_t>(row.head[0] >> 56);
            if (singers.empty() || index.row(singers.back()).head[0] >> 56 != letter) {
                index.groups.push_back({letter + 1 == kIndexLetters ? '#' : static_cast<char>('A' + letter), {}});
                index.groups.back().singers.reserve(perLetter[letter]);
                index.groupStart.push_back(singers.size());
            }
            index.groups.back().singers.push_back({row.row, {}, {}, row.part});
            singers.push_back(
                {static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(index.groups.size() - 1), row.alone});
        }
        Singer& singer = singers.back();
        SingerEntry& entry = index.groups.back().singers.back();
        if (!entry.rows.empty() && entry.rows.back() == row.row) continue;  // named twice in one cell
        entry.rows.push_back(row.row);
        singer.traditional = singer.traditional || row.traditional;
        traditional = traditional || row.traditional;
        // The lowest row that names the singer alone, else the lowest.
        const bool better =
            row.alone ? !singer.nameAlone || row.row < entry.nameRow : !singer.nameAlone && row.row < entry.nameRow;
        if (better) {
            entry.nameRow = row.row;
            entry.part = row.part;
            singer.nameAlone = row.alone;
        }
    }
    if (traditional) mergeSpellings(songs, index, progress);
    if (progress.stopped()) return {};
    return std::move(index.groups);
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

std::string singerName(const SongList& songs, const SingerEntry& singer) {
    TextKeyMaker maker;
    maker.read(songs.cell(singer.nameRow, SongColumn::Singer));
    const std::vector<TextKeyMaker::Span>& named = maker.singers();
    if (named.size() <= 1) return maker.utf8(maker.whole(), false);
    return maker.utf8(named.at(std::min<std::size_t>(singer.part, named.size() - 1)), true);
}

SongbookOrder orderSongbook(const SongList& songs, const SongbookOrderProgress& callback) {
    Progress progress(callback, songs.rowCount());
    const auto stopped = [] {
        SongbookOrder order;
        order.stopped = true;
        return order;
    };
    SongbookOrder order;
    std::vector<std::uint32_t> sectionOfRow;
    order.sections = numberSections(songs, sectionOfRow, progress);
    if (progress.stopped()) return stopped();

    SongKeys keys(songs, sectionOfRow, progress);
    sectionOfRow = {};
    if (progress.stopped() || !keys.sort(progress)) return stopped();

    const auto& titles = keys.titles();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i % kReportEvery == 0 && !progress.at(3, 2 * i, 5 * titles.size())) return stopped();
        const SongKeys::TitleRow& row = titles[i];
        TitleSection& section = order.sections[row.head[0] >> 32];
        const std::uint32_t count = static_cast<std::uint32_t>(row.head[0]);
        if (section.groups.empty() || section.groups.back().characters != (count == kNoChinese ? 0 : count)) {
            const std::uint32_t characters = count == kNoChinese ? 0 : count;
            section.groups.push_back({characters, countHeading(characters), {}});
        }
        section.groups.back().rows.push_back(row.row);
    }
    order.singers = singerIndex(songs, keys, progress);
    if (progress.stopped() || !progress.at(3, songs.rowCount(), songs.rowCount())) return stopped();
    return order;
}

}  // namespace karvelo
