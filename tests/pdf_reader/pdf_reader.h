// A small, strict reader of what the songbook's PDF writer produces, written
// from the file format (PDF 1.7, 7 and 9) rather than from the writer: the
// cross-reference table must name every object at its exact offset, under its
// own number, the objects must lie one after another with nothing but white
// space between them, each stream must be as long as its /Length says and
// inflate (zlib format) to its end, every reference must name an object
// that is there, and the page tree must hold each page once, each naming its
// parent. The pages' content streams are read operator by operator (only the
// operators a songbook uses are accepted), and the text they show is given
// as runs of glyphs: every glyph string must be of even length (Identity-H)
// and every glyph in the font's widths, in its ToUnicode map and in its
// embedded program. Every read is bounds-checked; any fault throws
// PdfReadError naming it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace karvelo::pdfread {

struct PdfReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PdfObject;
using PdfArray = std::vector<PdfObject>;
using PdfDictionary = std::map<std::string, PdfObject>;

struct PdfReference {
    int number = 0;
    int generation = 0;
};

// One value of the file (7.3).
struct PdfObject {
    enum class Kind { Null, Boolean, Integer, Real, String, Name, Array, Dictionary, Reference };
    Kind kind = Kind::Null;
    bool boolean = false;
    long long integer = 0;
    double real = 0;
    std::string text;  // a string's bytes, or a name without its slash
    std::shared_ptr<PdfArray> array;
    std::shared_ptr<PdfDictionary> dictionary;
    PdfReference reference;

    // Each of these throws PdfReadError, naming `what`, when the value is of
    // another kind.
    long long asInteger(std::string_view what) const;
    double asNumber(std::string_view what) const;  // an integer or a real
    const std::string& asName(std::string_view what) const;
    const std::string& asString(std::string_view what) const;
    const PdfArray& asArray(std::string_view what) const;
    const PdfDictionary& asDictionary(std::string_view what) const;
    PdfReference asReference(std::string_view what) const;
};

// An object of the file, as its cross-reference entry names it.
struct PdfIndirectObject {
    std::uint64_t offset = 0;
    std::uint64_t end = 0;  // after its "endobj"
    PdfObject value;        // a stream's dictionary, for a stream
    bool isStream = false;
    std::string streamBytes;  // as stored
    std::string decoded;      // inflated where its /Filter is /FlateDecode, else as stored
};

// Text shown on a page: one Tj, where its text object placed it.
struct PdfTextRun {
    double x = 0, y = 0;  // of its start, the text matrix's translation
    double size = 0;      // the font size set by Tf
    std::string font;     // the resource name set by Tf
    std::vector<std::uint16_t> glyphs;
};

// Straight lines and filled rectangles are counted, not kept.
struct PdfPage {
    int object = 0;
    double width = 0, height = 0;  // the media box, inherited or its own
    std::string content;           // the decoded content stream(s), one after another
    std::vector<PdfTextRun> runs;
    std::size_t paths = 0;
};

// A Type0 font over a CIDFontType2 with Identity-H encoding, as the pages
// use it.
struct PdfFontRead {
    std::string baseFont;
    std::map<std::uint16_t, long long> widths;          // its /W array
    std::map<std::uint16_t, std::u16string> toUnicode;  // its ToUnicode map's bfchar and bfrange entries
    std::string program;                                // the embedded FontFile2, inflated
};

struct PdfFile {
    std::string version;  // "1.7"
    std::map<int, PdfIndirectObject> objects;
    PdfDictionary trailer;
    PdfDictionary catalog;
    PdfDictionary info;
    std::vector<PdfPage> pages;
    std::map<std::string, PdfFontRead> fonts;  // by resource name
};

// The whole file. Throws PdfReadError naming the first fault found.
PdfFile readPdf(std::string_view file);

// A glyph run as the text its font's ToUnicode map gives (UTF-16); a glyph
// the map leaves out reads as U+FFFD.
std::u16string textOf(const PdfFile& file, const PdfTextRun& run);

// A literal string's bytes with the content stream's escapes undone (7.3.4.2),
// from just after its "(" up to its matching ")": what `at` is then moved past.
std::string readLiteralString(std::string_view bytes, std::size_t& at);

}  // namespace karvelo::pdfread
