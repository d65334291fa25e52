// Writes the pinyin table the songbook is ordered with: for every ideograph
// of code page 936 and every other ideograph of the Basic Multilingual Plane
// that ICU's Chinese collation gives a reading, its position
// in ICU's Chinese collation ("zh": pinyin order) as a dense rank, and the
// ranks where each initial letter A-Z begins. Beside it the tables the
// songbook reads names with (reading_tables.h): the words ICU's Chinese
// collation reads otherwise than their first character, each ideograph's
// simplified form (ICU's Traditional-Simplified transliterator), the base
// letter of each Latin letter with marks (its canonical decomposition), and
// the kana in the order of ICU's Japanese collation. Run on the build
// machine, so that every build of the program, Windows' included (which has
// no ICU), orders songs exactly alike.
//
// usage: pinyin_table_generator OUTPUT.cpp
#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/tblcoll.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "table_writing.h"

namespace {

using karvelo::table_writing::ArrayWriter;
using karvelo::table_writing::hex;

void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + ": " + u_errorName(status));
}

std::string versionText(const UVersionInfo version) {
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return text;
}

// The UTF-16 units code page 936 holds as a two-byte code that reads back as
// the same unit.
std::vector<bool> twoByteUnits() {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-936", &status);
    check(status, "ICU has no windows-936 converter");
    std::vector<bool> held(65536, false);
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            UChar units[4];
            status = U_ZERO_ERROR;
            ucnv_resetToUnicode(converter);
            const int32_t length = ucnv_toUChars(converter, units, 4, bytes, 2, &status);
            if (U_SUCCESS(status) && length == 1 && units[0] != 0xFFFD) held[units[0]] = true;
        }
    ucnv_close(converter);
    return held;
}

struct Character {
    char16_t unit;
    std::string sortKey;
    char letter;
};

std::string sortKeyOf(const icu::Collator& collator, const icu::UnicodeString& text) {
    std::string key(64, '\0');
    for (;;) {
        const int32_t length =
            collator.getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
        if (length <= static_cast<int32_t>(key.size())) {
            key.resize(static_cast<std::size_t>(length));
            return key;
        }
        key.resize(static_cast<std::size_t>(length));
    }
}

bool isIdeograph(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC); }

// ICU's contractions of the Chinese collation: rules "&A<WORD/REST", where
// WORD, two ideographs or more, sorts right after the ideograph A and then
// as REST (ICU 72: 重庆 after 虫, 沈阳 after 弞, 藏文 after 銺). Each is
// checked against the collator itself: after A, before whatever the
// collation puts after A.
struct IcuWord {
    std::u16string word;
    char16_t readsAs;
};

std::vector<IcuWord> icuWords(const icu::Collator& collator, const std::vector<Character>& byRank) {
    const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator);
    if (rules == nullptr) throw std::runtime_error("the Chinese collator has no rules");
    const icu::UnicodeString& text = rules->getRules();
    std::vector<IcuWord> words;
    for (int32_t at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', at + 1)) {
        const UChar32 anchor = text.char32At(at + 1);
        int32_t i = text.moveIndex32(at + 1, 1);
        if (!isIdeograph(anchor) || anchor > 0xFFFF || i >= text.length() || text.charAt(i) != u'<' ||
            text.charAt(i + 1) == u'<')
            continue;
        const int32_t start = i + 1;
        int32_t end = start;
        while (end < text.length() && isIdeograph(text.char32At(end))) end = text.moveIndex32(end, 1);
        if (end >= text.length() || text.charAt(end) != u'/' || text.countChar32(start, end - start) < 2) continue;
        std::u16string word;
        for (int32_t k = start; k < end; ++k) word += static_cast<char16_t>(text.charAt(k));
        if (word.size() > 4) throw std::runtime_error("a contraction of more than four units");
        const auto next = std::find_if(byRank.begin(), byRank.end(), [&](const Character& c) {
            UErrorCode s = U_ZERO_ERROR;
            return collator.compare(icu::UnicodeString(static_cast<UChar32>(anchor)), icu::UnicodeString(c.unit), s) ==
                   UCOL_LESS;
        });
        UErrorCode s = U_ZERO_ERROR;
        const icu::UnicodeString w(word.data(), static_cast<int32_t>(word.size()));
        const bool after = collator.compare(w, icu::UnicodeString(static_cast<UChar32>(anchor)), s) == UCOL_GREATER;
        const bool before = next == byRank.end() || collator.compare(w, icu::UnicodeString(next->unit), s) == UCOL_LESS;
        if (!after || !before || U_FAILURE(s))
            throw std::runtime_error("the contraction at U+" + hex(static_cast<unsigned>(word[0])) +
                                     " does not sort where its rule puts it");
        words.push_back({word, static_cast<char16_t>(anchor)});
    }
    return words;
}

// Each ideograph's simplified form, as ICU's transliterator gives it for the
// character alone, followed to where it stays (one step or more).
std::vector<std::pair<char16_t, char16_t>> simplifiedForms() {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Transliterator> simplify(
        icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
    check(status, "ICU has no Traditional-Simplified transliterator");
    const auto once = [&](char16_t c) {
        icu::UnicodeString text(c);
        simplify->transliterate(text);
        return text.length() == 1 && isIdeograph(text.charAt(0)) ? static_cast<char16_t>(text.charAt(0)) : c;
    };
    std::vector<std::pair<char16_t, char16_t>> forms;
    for (unsigned u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        if (!isIdeograph(static_cast<UChar32>(u))) continue;
        // A few pairs turn into each other (苎 苧): the lower of the two
        // stands for both.
        std::vector<char16_t> seen{static_cast<char16_t>(u)};
        for (char16_t further = once(seen.back()); further != seen.back(); further = once(seen.back())) {
            if (std::find(seen.begin(), seen.end(), further) != seen.end()) {
                seen.erase(seen.begin(), std::find(seen.begin(), seen.end(), further));
                seen = {*std::min_element(seen.begin(), seen.end())};
                break;
            }
            seen.push_back(further);
            if (seen.size() > 8) throw std::runtime_error("no simplified form stays at U+" + hex(u));
        }
        if (seen.back() != u) forms.emplace_back(static_cast<char16_t>(u), seen.back());
    }
    return forms;
}

// The base letter of a Latin letter with marks, lower case; 0 for others.
char baseLetter(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    check(status, "no NFD normalizer");
    icu::UnicodeString parts;
    if (!nfd->getDecomposition(c, parts) || parts.length() < 2) return 0;
    const UChar32 base = parts.char32At(0);
    if (!((base >= 'a' && base <= 'z') || (base >= 'A' && base <= 'Z'))) return 0;
    for (int32_t i = parts.moveIndex32(0, 1); i < parts.length(); i = parts.moveIndex32(i, 1))
        if (u_charType(parts.char32At(i)) != U_NON_SPACING_MARK) return 0;
    return static_cast<char>(u_tolower(base));
}

// Dense ranks from 1 of the kana U+3041-U+30FF in ICU's Japanese collation
// at its first strength; 0 for the few characters there that are no kana.
std::vector<unsigned> kanaRanks() {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> japanese(icu::Collator::createInstance(icu::Locale("ja"), status));
    check(status, "no Japanese collator");
    japanese->setStrength(icu::Collator::PRIMARY);
    std::vector<std::pair<std::string, unsigned>> kana;
    for (unsigned u = 0x3041; u <= 0x30FF; ++u) {
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(u), &status);
        check(status, "no script of a kana");
        const bool letter = u_isalpha(static_cast<UChar32>(u)) || u == 0x30FC;  // ー lengthens a kana
        if (!letter || (script != USCRIPT_HIRAGANA && script != USCRIPT_KATAKANA && u != 0x30FC)) continue;
        kana.emplace_back(sortKeyOf(*japanese, icu::UnicodeString(static_cast<UChar32>(u))), u);
    }
    std::stable_sort(kana.begin(), kana.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<unsigned> rank(0x30FF - 0x3041 + 1, 0);
    unsigned current = 0;
    for (std::size_t i = 0; i < kana.size(); ++i) {
        if (i == 0 || kana[i].first != kana[i - 1].first) ++current;
        rank[kana[i].second - 0x3041] = current;
    }
    if (current > 0xFF) throw std::runtime_error("too many kana ranks for 8 bits");
    return rank;
}

void writeReadingTables(std::ostream& out, const icu::Collator& collator, const std::vector<Character>& byRank) {
    out << "namespace karvelo::reading_tables {\n\n";
    const std::vector<IcuWord> words = icuWords(collator, byRank);
    out << "const IcuWord kIcuWords[] = {\n";
    for (const IcuWord& w : words) {
        out << "    {{";
        for (char16_t c : w.word) out << "0x" << hex(c) << ", ";
        out << "}, " << w.word.size() << ", 0x" << hex(w.readsAs) << "},\n";
    }
    if (words.empty()) out << "    {{}, 0, 0},\n";  // an array has at least one element
    out << "};\nconst unsigned kIcuWordCount = " << words.size() << ";\n\n";

    const std::vector<std::pair<char16_t, char16_t>> forms = simplifiedForms();
    std::array<std::uint64_t, 65536 / 64> has{};
    out << "const SimplifiedForm kSimplifiedForms[] = {";
    for (std::size_t i = 0; i < forms.size(); ++i) {
        out << (i % 8 == 0 ? "\n    " : " ") << "{0x" << hex(forms[i].first) << ", 0x" << hex(forms[i].second) << "},";
        has[forms[i].first / 64] |= std::uint64_t{1} << (forms[i].first % 64);
    }
    out << "\n};\nconst unsigned kSimplifiedFormCount = " << forms.size() << ";\n\n";
    out << "const std::uint64_t kHasSimplifiedForm[65536 / 64] = {";
    for (std::size_t i = 0; i < has.size(); ++i)
        out << (i % 4 == 0 ? "\n    " : " ") << "0x" << std::hex << has[i] << std::dec << "u,";
    out << "\n};\n\n";

    ArrayWriter array(out);
    out << "const char kLatinBase[kLatinLast - kLatinFirst + 1] = {";
    for (UChar32 c = 0xC0; c <= 0x24F; ++c) array.add(static_cast<unsigned char>(baseLetter(c)));
    array.close();
    out << "const char kLatinAdditionalBase[kLatinAdditionalLast - kLatinAdditionalFirst + 1] = {";
    for (UChar32 c = 0x1E00; c <= 0x1EFF; ++c) array.add(static_cast<unsigned char>(baseLetter(c)));
    array.close();
    out << "const std::uint8_t kKanaRank[kKanaLast - kKanaFirst + 1] = {";
    for (unsigned rank : kanaRanks()) array.add(rank);
    array.close();
    out << "}  // namespace karvelo::reading_tables\n";
}

void writeTable(std::ostream& out) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    check(status, "no Chinese collator");
    icu::AlphabeticIndex index(icu::Locale("zh"), status);
    check(status, "no Chinese alphabetic index");
    const std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> buckets(index.buildImmutableIndex(status));
    check(status, "cannot build the Chinese alphabetic index");

    // The collation's own characters are those it gives a reading; code page
    // 936's ideographs without one (兙, 瓩, compatibility ideographs) come
    // in too, where ICU puts them: after the readings, still under Z. The few
    // the index files under no letter (Hangzhou numerals, 〆) stay outside.
    const std::vector<bool> held = twoByteUnits();
    const std::unique_ptr<icu::UnicodeSet> read(collator->getTailoredSet(status));
    check(status, "no tailored set of the Chinese collator");
    std::vector<Character> characters;
    for (unsigned u = 0; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        if (!u_hasBinaryProperty(static_cast<UChar32>(u), UCHAR_IDEOGRAPHIC)) continue;
        if (!held[u] && !read->contains(static_cast<UChar32>(u))) continue;
        const icu::UnicodeString text(static_cast<UChar32>(u));
        const int32_t bucket = buckets->getBucketIndex(text, status);
        check(status, "cannot file a character in the index");
        const icu::AlphabeticIndex::Bucket* const b = buckets->getBucket(bucket);
        const icu::UnicodeString& label = b->getLabel();
        const bool lettered = b->getLabelType() == U_ALPHAINDEX_NORMAL && label.length() == 1 &&
                              label.charAt(0) >= u'A' && label.charAt(0) <= u'Z';
        if (!lettered) {
            if (held[u] && u_hasBinaryProperty(static_cast<UChar32>(u), UCHAR_UNIFIED_IDEOGRAPH))
                throw std::runtime_error("the index files code page 936's U+" + hex(u) + " under no letter");
            continue;
        }
        characters.push_back(
            {static_cast<char16_t>(u), sortKeyOf(*collator, text), static_cast<char>(label.charAt(0))});
    }
    std::stable_sort(characters.begin(), characters.end(),
                     [](const Character& a, const Character& b) { return a.sortKey < b.sortKey; });

    // Dense ranks from 1: characters ICU collates alike share one. The
    // letters must follow the ranks, as the index's buckets are stretches of
    // the same collation.
    std::vector<unsigned> rank(65536, 0);
    std::vector<unsigned> letterStart(27, 0);
    unsigned current = 0;
    char letter = 'A' - 1;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const Character& c = characters[i];
        const bool newRank = i == 0 || c.sortKey != characters[i - 1].sortKey;
        if (newRank) ++current;
        if (c.letter < letter || (c.letter != letter && !newRank))
            throw std::runtime_error("the index's letters do not follow the collation at U+" + hex(c.unit));
        while (letter < c.letter) letterStart[static_cast<std::size_t>(++letter - 'A')] = current;
        rank[c.unit] = current;
    }
    // The songbook's keys take twice a rank and one more below 0x10000.
    if (current >= 0x7FFF) throw std::runtime_error("too many ranks for the songbook's keys");
    while (letter < 'Z') letterStart[static_cast<std::size_t>(++letter - 'A')] = current + 1;
    letterStart[26] = current + 1;

    UVersionInfo collation;
    collator->getVersion(collation);
    UVersionInfo unicode;
    u_getUnicodeVersion(unicode);
    out << "// Generated at build time by pinyin_table_generator from ICU " << U_ICU_VERSION << " (Unicode "
        << versionText(unicode) << ", collation version " << versionText(collation)
        << "):\n// the Chinese collator and alphabetic index of the locale \"zh\", its contractions, the\n"
           "// Traditional-Simplified transliterator, NFD, the Japanese collator. Do not edit.\n"
           "#include \"core/songbook/pinyin_table.h\"\n"
           "#include \"core/songbook/reading_tables.h\"\n\n"
           "namespace karvelo::pinyin_table {\n\n"
           "const char kIcuVersion[] = \""
        << U_ICU_VERSION << "\";\n"
        << "const unsigned kCharacterCount = " << characters.size() << ";\n"
        << "const unsigned kRankCount = " << current << ";\n\n";
    ArrayWriter array(out);
    out << "const std::uint16_t kLetterStart[27] = {";
    for (unsigned start : letterStart) array.add(start);
    array.close();
    out << "const std::uint16_t kRank[65536] = {";
    for (unsigned u = 0; u < 65536; ++u) array.add(rank[u]);
    array.close();
    out << "}  // namespace karvelo::pinyin_table\n\n";
    writeReadingTables(out, *collator, characters);
}

}  // namespace

int main(int argc, char** argv) {
    return karvelo::table_writing::runGenerator(argc, argv, "pinyin_table_generator", writeTable, [] { u_cleanup(); });
}
