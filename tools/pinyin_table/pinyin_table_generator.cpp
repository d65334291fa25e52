// Writes the pinyin table the songbook is ordered with: for every ideograph
// of code page 936 and every other ideograph of the Basic Multilingual Plane
// that ICU's Chinese collation gives a reading, its position
// in ICU's Chinese collation ("zh": pinyin order) as a dense rank, and the
// ranks where each initial letter A-Z begins. Run on the build machine, so
// that every build of the program, Windows' included (which has no ICU),
// orders songs exactly alike.
//
// usage: pinyin_table_generator OUTPUT.cpp
#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/ucnv.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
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
        std::string key(64, '\0');
        for (;;) {
            const int32_t length =
                collator->getSortKey(text, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
            if (length <= static_cast<int32_t>(key.size())) {
                key.resize(static_cast<std::size_t>(length));
                break;
            }
            key.resize(static_cast<std::size_t>(length));
        }
        characters.push_back({static_cast<char16_t>(u), key, static_cast<char>(label.charAt(0))});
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
    if (current >= 0xFFFF) throw std::runtime_error("too many ranks for 16 bits");
    while (letter < 'Z') letterStart[static_cast<std::size_t>(++letter - 'A')] = current + 1;
    letterStart[26] = current + 1;

    UVersionInfo collation;
    collator->getVersion(collation);
    UVersionInfo unicode;
    u_getUnicodeVersion(unicode);
    out << "// Generated at build time by pinyin_table_generator from ICU " << U_ICU_VERSION << " (Unicode "
        << versionText(unicode) << ", collation version " << versionText(collation)
        << "):\n// the Chinese collator and alphabetic index of the locale \"zh\". Do not edit.\n"
           "#include \"core/songbook/pinyin_table.h\"\n\n"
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
    out << "}  // namespace karvelo::pinyin_table\n";
}

}  // namespace

int main(int argc, char** argv) {
    return karvelo::table_writing::runGenerator(argc, argv, "pinyin_table_generator", writeTable, [] { u_cleanup(); });
}
