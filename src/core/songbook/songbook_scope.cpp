// Names are compared by their keys in simplified spelling (text_key.h), as
// the order itself tells spellings of one language apart.
#include "core/songbook/songbook_scope.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "core/base/text_codec.h"
#include "core/songbook/text_key.h"

namespace karvelo {
namespace {

// The languages a book lists first, in this order, when the list has them.
constexpr std::array<std::string_view, 7> kFirstLanguages = {"国语", "粤语", "闽南语", "台语", "英语", "日语", "韩语"};

class LanguageKeys {
public:
    // The key a language's name (UTF-8) reads as; a name of nothing that is
    // read (all punctuation) as itself. The whole name is read, turned into
    // the list's bytes losing no character (a character code page 936 lacks
    // as its GB 18030 four-byte code): a section's name is made from the
    // first bytes of a cell, and reads as those bytes do, even where it
    // takes more bytes than they (a byte that is not GBK is U+FFFD in the
    // name, four bytes again).
    std::string keyOf(std::string_view utf8) {
        std::string key = read(toGb18030(utf8, SourceEncoding::Utf8), kLongestName);
        return key.empty() ? "=" + std::string(utf8) : key;
    }
    // The key of a language cell (code page 936) as the order reads it,
    // from its first bytes: the key of the name of its section; empty for a
    // cell of nothing that is read, whose songs are listed under "其他".
    std::string keyOfCell(std::string_view gbk) { return read(gbk, kMostBytesRead); }

private:
    // As many bytes as a section's name can take: each of a cell's first
    // bytes four at most.
    static constexpr std::size_t kLongestName = 4 * kMostBytesRead;

    std::string read(std::string_view gbk, std::size_t most) {
        KeyBytes key;
        maker_.read(gbk, most);
        maker_.appendKey(key, maker_.whole(), ReadingOf::Title, Spelling::Simplified);
        return key == kKeyEnd ? std::string() : std::string(key.data(), key.size());
    }

    TextKeyMaker maker_;
};

std::vector<std::string> sectionKeys(const SongbookOrder& order, LanguageKeys& keys) {
    std::vector<std::string> made;
    made.reserve(order.sections.size());
    for (const TitleSection& section : order.sections) made.push_back(keys.keyOf(section.heading));
    return made;
}

}  // namespace

std::size_t sectionSongs(const TitleSection& section) {
    std::size_t songs = 0;
    for (const TitleGroup& group : section.groups) songs += group.rows.size();
    return songs;
}

std::vector<std::size_t> usualSections(const SongbookOrder& order) {
    LanguageKeys keys;
    const std::vector<std::string> sectionKey = sectionKeys(order, keys);
    std::vector<std::size_t> sections;
    std::vector<bool> taken(order.sections.size());
    for (const std::string_view first : kFirstLanguages) {
        const std::string key = keys.keyOf(first);
        for (std::size_t s = 0; s < sectionKey.size(); ++s)
            if (!taken[s] && sectionKey[s] == key) {
                sections.push_back(s);
                taken[s] = true;
            }
    }
    for (std::size_t s = 0; s < order.sections.size(); ++s)
        if (!taken[s]) sections.push_back(s);
    return sections;
}

Outcome chooseSections(const SongbookOrder& order, const std::vector<std::string>& names,
                       std::vector<std::size_t>& sections) {
    if (names.empty()) {
        sections = usualSections(order);
        return {};
    }
    LanguageKeys keys;
    const std::vector<std::string> sectionKey = sectionKeys(order, keys);
    std::vector<std::size_t> chosen;
    std::string joined;  // the names as given, for a refusal
    for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
    for (const std::string& name : names) {
        const std::string key = keys.keyOf(name);
        const auto found = std::find(sectionKey.begin(), sectionKey.end(), key);
        // A language named twice (国语 and 國語): which place would it take?
        for (auto more = found; more != sectionKey.end(); more = std::find(more + 1, sectionKey.end(), key)) {
            const auto s = static_cast<std::size_t>(more - sectionKey.begin());
            if (std::find(chosen.begin(), chosen.end(), s) != chosen.end())
                return Failure{FailureKind::SongbookLanguagesRefused, {}, joined};
            chosen.push_back(s);
        }
    }
    sections = std::move(chosen);
    return {};
}

Outcome languagesKnown(const SongList& songs, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    // The list's spellings, each read once: a catalogue has a few.
    std::unordered_set<std::string_view> cells;
    for (std::size_t row = 0; row < songs.rowCount(); ++row) cells.insert(songs.cell(row, SongColumn::Language));
    LanguageKeys keys;
    std::unordered_set<std::string> known;
    const std::string other = keys.keyOf("其他");  // what the songs without a language are listed under
    for (const std::string_view cell : cells) {
        const std::string key = keys.keyOfCell(cell);
        known.insert(key.empty() ? other : key);
    }
    std::unordered_set<std::string> named;
    std::string joined;  // the names as given, for a refusal
    for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
    for (const std::string& name : names) {
        const std::string key = keys.keyOf(name);
        if (!known.contains(key)) return Failure{FailureKind::UnknownSongbookLanguage, {}, name};
        // 国语 and 國語: one language, named twice.
        if (!named.insert(key).second) return Failure{FailureKind::SongbookLanguagesRefused, {}, joined};
    }
    return {};
}

SongbookOrder scopedOrder(const SongbookOrder& order, std::span<const std::size_t> sections, SongbookIndex index) {
    SongbookOrder scoped;
    scoped.sections.reserve(sections.size());
    for (const std::size_t s : sections) scoped.sections.push_back(order.sections[s]);
    if (index == SongbookIndex::None) return scoped;
    if (sections.size() == order.sections.size()) {  // every language: the whole index
        scoped.singers = order.singers;
        return scoped;
    }
    // The index of the chosen languages' songs alone.
    std::size_t rows = 0;
    for (const TitleSection& section : scoped.sections)
        for (const TitleGroup& group : section.groups)
            for (const std::size_t row : group.rows) rows = std::max(rows, row + 1);
    std::vector<bool> listed(rows);
    for (const TitleSection& section : scoped.sections)
        for (const TitleGroup& group : section.groups)
            for (const std::size_t row : group.rows) listed[row] = true;
    for (const SingerGroup& letter : order.singers) {
        SingerGroup kept{letter.letter, {}};
        for (const SingerEntry& singer : letter.singers) {
            SingerEntry entry{singer.nameRow, {}, singer.otherSpelling, singer.part};
            for (const std::size_t row : singer.rows)
                if (row < rows && listed[row]) entry.rows.push_back(row);
            if (!entry.rows.empty()) kept.singers.push_back(std::move(entry));
        }
        if (!kept.singers.empty()) scoped.singers.push_back(std::move(kept));
    }
    return scoped;
}

}  // namespace karvelo
