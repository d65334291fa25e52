/*
 * Parses a PDF held in memory, checks its structure strictly and returns its objects, fonts, pages
 * and text runs. Lexer turns bytes into PdfObject values, both for the file's body and for the
 * streams decoded from it. Reader goes from header to cross-reference table, then objects,
 * references, catalog and page tree; the order is fixed, since later steps look things up in
 * entries_ and out_, which earlier ones filled. Reaching a page pulls in its content stream, and a
 * Tf there pulls in the font, its widths, its ToUnicode map and its program. Broken input ends the
 * read with a PdfReadError thrown through fault(). textOf works afterwards, on the finished
 * result.
 */
#include "pdf_reader.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>

#include "truetype_reader.h"

namespace karvelo::pdfread {
namespace {

// Being noreturn, a call to this ends the path it stands on, so code after a check may take the
// checked condition as given and needs no else or return.
[[noreturn]] void fault(const std::string& what) { throw PdfReadError(what); }

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
        case '/':
        case '%':
            return true;
        default:
            return false;
    }
}
// The three classes split the bytes with no overlap: white space, delimiters, and the regular
// rest. A token of regular bytes therefore ends at either of the other two, which is why
// "/Type/Page" reads as two names without a space between.
bool isRegular(char c) { return !isSpace(c) && !isDelimiter(c); }

// Gives -1 for a byte that is no hex digit; callers test for a negative result before they combine
// two digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The position counts from the start of the view the lexer was given. For a content stream or a
// ToUnicode map that is the decoded data, not the file.
std::string where(std::size_t at) { return " at byte " + std::to_string(at); }

// Values and keywords of the file's body and of content streams (7.2, 7.3).
class Lexer {
public:
    // Keeps a view and owns nothing: the bytes must stay alive and unmoved while the lexer, or a
    // word it returned, is in use.
    Lexer(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    // The byte just after the last token; white space that follows it is not skipped yet. The
    // stream and xref code depend on this to check the exact line end there.
    std::size_t at() const { return at_; }
    // Moves past white space as a side effect, so a peek() straight after it sees the first byte
    // of the next token.
    bool atEnd() { return (skipSpace(), at_ >= bytes_.size()); }
    // The NUL given at the end matches none of the characters callers compare it with, so they
    // need no bounds check of their own.
    char peek() const { return at_ < bytes_.size() ? bytes_[at_] : '\0'; }

    // White space; no comments: the writer writes none inside the body.
    void skipSpace() {
        while (at_ < bytes_.size() && isSpace(bytes_[at_])) ++at_;
    }

    // A keyword or a number: a run of regular characters.
    std::string_view word() {
        // The result is empty at the end of the bytes and also before a delimiter, which is left
        // unread. Callers must treat an empty word as an error or they would loop on the same
        // byte.
        skipSpace();
        const std::size_t start = at_;
        while (at_ < bytes_.size() && isRegular(bytes_[at_])) ++at_;
        return bytes_.substr(start, at_ - start);
    }

    void expect(std::string_view keyword) {
        // The start is taken after the white space, so that the message points at the wrong
        // keyword itself and not at the gap before it.
        const std::size_t start = (skipSpace(), at_);
        if (word() != keyword) fault("expected \"" + std::string(keyword) + "\"" + where(start));
    }

    // One value; references ("N G R") where `references` allows them.
    PdfObject value(bool references, int depth = 0) {
        // Arrays and dictionaries recurse with depth + 1, so this limit bounds the stack that
        // hostile or damaged nesting can use. In "[[1]]" the outer array has depth 0, the inner
        // one 1 and the number 2.
        if (depth > 64) fault("values nested too deep" + where(at_));
        skipSpace();
        if (at_ >= bytes_.size()) fault("a value expected at the end");
        PdfObject out;
        const char c = bytes_[at_];
        if (c == '/') {
            out.kind = PdfObject::Kind::Name;
            out.text = name();
        } else if (c == '(') {
            ++at_;
            out.kind = PdfObject::Kind::String;
            out.text = readLiteralString(bytes_, at_);
        } else if (c == '<' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '<') {
            // The double bracket has to be tested before the single one, or a dictionary would be
            // taken for a hex string and fail at its second "<".
            at_ += 2;
            out.kind = PdfObject::Kind::Dictionary;
            // The contents sit behind a shared pointer, so copies of this PdfObject share one
            // dictionary instead of duplicating the tree below it.
            out.dictionary = std::make_shared<PdfDictionary>();
            for (;;) {
                skipSpace();
                if (bytes_.substr(at_, 2) == ">>") {
                    at_ += 2;
                    break;
                }
                // This also ends the loop for a dictionary cut short: at the end of the bytes
                // peek() gives NUL, which is no slash.
                if (peek() != '/') fault("a dictionary's key is no name" + where(at_));
                std::string key = name();
                PdfObject entry = value(references, depth + 1);
                // emplace leaves an existing entry alone and reports false, so a repeated key is
                // an error rather than a silent choice between two values.
                if (!out.dictionary->emplace(std::move(key), std::move(entry)).second)
                    fault("a key stands twice in a dictionary" + where(at_));
            }
        } else if (c == '<') {
            ++at_;
            out.kind = PdfObject::Kind::String;
            out.text = hexString();
        } else if (c == '[') {
            ++at_;
            out.kind = PdfObject::Kind::Array;
            out.array = std::make_shared<PdfArray>();
            for (;;) {
                skipSpace();
                if (peek() == ']') {
                    ++at_;
                    break;
                }
                // An array without its "]" ends here, as value() faults when no bytes are left.
                out.array->push_back(value(references, depth + 1));
            }
        } else {
            const std::size_t start = at_;
            const std::string_view w = word();
            // Reached on a delimiter that cannot begin a value, such as a stray ")" or "]".
            if (w.empty()) fault("a value expected" + where(start));
            if (w == "true" || w == "false") {
                out.kind = PdfObject::Kind::Boolean;
                out.boolean = w == "true";
            } else if (w == "null") {
                out.kind = PdfObject::Kind::Null;
            } else {
                out = number(w, start);
                // Content streams and CMaps are read with references off, since there a run of
                // plain numbers is operands and R has no such meaning.
                if (references && out.kind == PdfObject::Kind::Integer) {
                    // "N G R": two integers and R.
                    const std::size_t back = at_;
                    // Looks two words ahead. "12 0 R" becomes a reference to object 12, generation
                    // 0; in "[12 0 612 792]" the second word ahead is "612", so the position goes
                    // back to just after 12 and the number stands alone.
                    const std::string_view generation = word();
                    const std::string_view r = word();
                    if (r == "R" && !generation.empty() &&
                        generation.find_first_not_of("0123456789") == std::string_view::npos) {
                        // Object 0 heads the free list and can never be referred to. The upper
                        // bound makes the cast to int exact, and five digits at most keep stoi
                        // below from overflowing.
                        if (out.integer <= 0 || out.integer > 0x7FFFFFFF || generation.size() > 5)
                            fault("a reference out of range" + where(start));
                        out.kind = PdfObject::Kind::Reference;
                        out.reference = {static_cast<int>(out.integer), std::stoi(std::string(generation))};
                    } else {
                        at_ = back;
                    }
                }
            }
        }
        return out;
    }

    // Called with the position on the slash. A # stands for a byte given in hex: "/A#20B" yields
    // "A B", as 2 * 16 + 0 is 32, a space. The name is returned without its slash.
    std::string name() {
        const std::size_t start = at_;
        ++at_;  // the slash
        std::string out;
        while (at_ < bytes_.size() && isRegular(bytes_[at_])) {
            if (bytes_[at_] == '#') {
                if (at_ + 2 >= bytes_.size() || hexValue(bytes_[at_ + 1]) < 0 || hexValue(bytes_[at_ + 2]) < 0)
                    fault("a name's # is not followed by two hex digits" + where(at_));
                out += static_cast<char>(hexValue(bytes_[at_ + 1]) * 16 + hexValue(bytes_[at_ + 2]));
                at_ += 3;
            } else {
                out += bytes_[at_++];
            }
        }
        if (out.empty()) fault("an empty name" + where(start));
        return out;
    }

    // After "<": digits up to ">", white space between them ignored, an
    // odd last digit as if followed by 0 (7.3.4.3).
    std::string hexString() {
        std::string out;
        // Holds the first digit of a pair until the second arrives; -1 means no digit is waiting.
        // "<48 6>" gives the bytes 0x48 and 0x60.
        int high = -1;
        for (;; ++at_) {
            if (at_ >= bytes_.size()) fault("a hex string without its end");
            const char c = bytes_[at_];
            if (c == '>') break;
            if (isSpace(c)) continue;
            const int v = hexValue(c);
            if (v < 0) fault("a hex string holds a byte that is no hex digit" + where(at_));
            if (high < 0) {
                high = v;
            } else {
                out += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        ++at_;
        if (high >= 0) out += static_cast<char>(high * 16);
        return out;
    }

    // Takes a whole word, which must not be empty, and accepts an optional sign, digits and at
    // most one point. Exponents are refused. Keywords that value() does not know also end up here
    // and fault.
    static PdfObject number(std::string_view w, std::size_t at) {
        PdfObject out;
        std::size_t i = 0;
        const bool negative = w[0] == '-';
        if (w[0] == '+' || w[0] == '-') ++i;
        const std::size_t digits = i;
        while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
        // Digits must follow the sign, so a lone "-" is no integer and falls through to the fault
        // at the end.
        if (i == w.size() && i > digits) {
            // Eighteen digits stay below the limit of long long, about 9.2 * 10^18, so neither
            // stoll nor the negation can overflow.
            if (w.size() - digits > 18) fault("an integer too long" + where(at));
            out.kind = PdfObject::Kind::Integer;
            out.integer = std::stoll(std::string(w.substr(digits)));
            if (negative) out.integer = -out.integer;
            return out;
        }
        if (i < w.size() && w[i] == '.') {
            std::size_t j = i + 1;
            while (j < w.size() && w[j] >= '0' && w[j] <= '9') ++j;
            // The length counts the point, so more than 1 means at least one digit on either side
            // of it: "5.", ".5" and "-.5" pass, "." does not.
            if (j == w.size() && j - digits > 1 && j - digits < 40) {
                out.kind = PdfObject::Kind::Real;
                out.real = std::stod(std::string(w));
                return out;
            }
        }
        fault("\"" + std::string(w.substr(0, 40)) + "\" is no value" + where(at));
    }

private:
    std::string_view bytes_;
    std::size_t at_;
};

std::string kindName(PdfObject::Kind kind) {
    // Indexed by the enumerator's number, so the order here must match PdfObject::Kind; a kind
    // added there needs its name at the same place.
    static const char* const kNames[] = {"null", "boolean", "integer",    "real",     "string",
                                         "name", "array",   "dictionary", "reference"};
    return kNames[static_cast<int>(kind)];
}

// The common end of the as...() accessors. Their `what` argument serves only this message, so it
// should say where in the file the value stands.
[[noreturn]] void wrongKind(const PdfObject& object, std::string_view what, const char* wanted) {
    fault(std::string(what) + " is a " + kindName(object.kind) + ", not a " + wanted);
}

// Null when the key is absent, for entries that are optional. The pointer leads into the
// dictionary and lives no longer than it.
const PdfObject* entry(const PdfDictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : &found->second;
}

const PdfObject& required(const PdfDictionary& dictionary, const std::string& key, std::string_view of) {
    const PdfObject* found = entry(dictionary, key);
    if (found == nullptr) fault(std::string(of) + " has no /" + key);
    return *found;
}

// Fails on three counts with separate messages: the key is missing, its value is no name, or it is
// another name.
void expectName(const PdfDictionary& dictionary, const std::string& key, std::string_view value, std::string_view of) {
    if (required(dictionary, key, of).asName(std::string(of) + "'s /" + key) != value)
        fault(std::string(of) + "'s /" + key + " is not /" + std::string(value));
}

// A stream's data inflated from the zlib format, which must end where the
// data ends.
std::string inflate(std::string_view data, int object) {
    // One decompressor a thread, kept: it holds no state between streams.
    struct Decompressor {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    // A decompressor must not serve two threads at once, so there is one for each thread, made at
    // first use and freed when the thread ends.
    static thread_local const Decompressor kept;
    libdeflate_decompressor* const decompressor = kept.d;
    // Reported as lack of memory and not through fault(), since the file is not to blame.
    if (decompressor == nullptr) throw std::bad_alloc();
    // The inflated size is not known beforehand, so this is a first guess. The minimum of 256
    // gives tiny or empty data some room as well.
    std::string out(std::max<std::size_t>(data.size() * 4, 256), '\0');
    for (;;) {
        std::size_t in = 0, produced = 0;
        const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor, data.data(), data.size(),
                                                                       out.data(), out.size(), &in, &produced);
        // libdeflate needs the whole output in one buffer, so a short one means starting again
        // with twice the size: 1000 bytes of data try 4000, then 8000, then 16000. A buffer that
        // has reached 2^30 bytes is not grown again, and the stream then faults below.
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE && out.size() < (std::size_t{1} << 30)) {
            out.resize(out.size() * 2);
            continue;
        }
        if (result != LIBDEFLATE_SUCCESS)
            fault("object " + std::to_string(object) + ": its stream does not inflate (zlib)");
        // The _ex call reports how many input bytes it used. If 100 of 102 were needed, the
        // /Length is wrong or something was appended, and the message says 2 bytes.
        if (in != data.size())
            fault("object " + std::to_string(object) + ": its stream has " + std::to_string(data.size() - in) +
                  " bytes after the compressed data");
        // Cuts the unused rest of the guessed buffer away.
        out.resize(produced);
        return out;
    }
}

// Serves for one read() only, because the result is moved out of out_ at the end. It keeps a view
// of the file, which must outlive it.
class Reader {
public:
    explicit Reader(std::string_view file) : file_(file) {}

    PdfFile read() {
        header();
        crossReferences();
        objects();
        // Runs once the objects are in place and before anything follows a reference. Afterwards a
        // reference found in these values names an object that is in out_.objects with the right
        // generation, so later lookups need not check that again.
        for (const auto& [number, object] : out_.objects) checkReferences(object.value);
        // The trailer is kept as a bare dictionary, so it is wrapped in a value to take the same
        // walk. The initialisers go by position and must follow the order of PdfObject's fields.
        checkReferences(PdfObject{
            PdfObject::Kind::Dictionary, false, 0, 0, {}, {}, std::make_shared<PdfDictionary>(out_.trailer), {}});
        out_.catalog = resolve(required(out_.trailer, "Root", "the trailer")).asDictionary("the catalog");
        expectName(out_.catalog, "Type", "Catalog", "the catalog");
        out_.info = resolve(required(out_.trailer, "Info", "the trailer")).asDictionary("the information");
        // Needs out_.catalog, set above, and fills both out_.pages and out_.fonts.
        pageTree();
        return std::move(out_);
    }

private:
    void header() {
        if (file_.substr(0, 7) != "%PDF-1." || file_.size() < 9) fault("no %PDF-1.x header");
        std::size_t line = file_.find('\n');
        if (line == std::string_view::npos) fault("the header has no line end");
        // In "%PDF-1.7" the version starts at byte 5 and is "1.7". A CR before the line feed would
        // become its fourth character and be refused by the size check, so the first line must end
        // in LF alone.
        out_.version = std::string(file_.substr(5, line - 5));
        if (out_.version.size() != 3 || out_.version[2] < '0' || out_.version[2] > '7')
            fault("an unknown version " + out_.version);
        bodyStart_ = line + 1;
        // A comment of bytes above 127 may follow, telling transfer programs the file is binary.
        if (file_.substr(bodyStart_, 1) == "%") {
            const std::size_t end = file_.find('\n', bodyStart_);
            if (end == std::string_view::npos) fault("the header's second line has no end");
            for (std::size_t i = bodyStart_ + 1; i < end; ++i)
                if (static_cast<unsigned char>(file_[i]) < 128) fault("the header's second line is not binary");
            // The body starts behind this comment; otherwise between() would report its bytes as
            // stray.
            bodyStart_ = end + 1;
        }
    }

    void crossReferences() {
        // The file ends "startxref\nOFFSET\n%%EOF" and a line end at most.
        std::string_view tail = file_;
        // At most one line end is taken off; a second one leaves the tail not ending in %%EOF.
        if (tail.ends_with("\r\n")) {
            tail.remove_suffix(2);
        } else if (tail.ends_with("\n") || tail.ends_with("\r")) {
            tail.remove_suffix(1);
        }
        if (!tail.ends_with("%%EOF")) fault("the file does not end with %%EOF");
        // Searched from the end, as the same word could also occur earlier, for instance inside a
        // stream.
        const std::size_t start = tail.rfind("startxref");
        if (start == std::string_view::npos) fault("no startxref");
        Lexer lexer(file_, start + 9);
        // A negative offset turns into a huge unsigned value here and is then refused by the
        // comparison with start below.
        table_ = static_cast<std::size_t>(lexer.value(false).asInteger("startxref's offset"));
        lexer.skipSpace();
        // After the offset and white space exactly five bytes may remain, the length of %%EOF.
        if (lexer.at() + 5 != tail.size()) fault("startxref is not followed by %%EOF alone");

        // The comparison comes first so that substr is asked only for a position inside the file.
        // The table must lie before startxref.
        if (table_ >= start || file_.substr(table_, 5) != "xref\n") fault("startxref names no xref table");
        Lexer entries(file_, table_ + 5);
        // Only one subsection is accepted, numbered from 0. A second one would fail below, where
        // "trailer" is expected straight after the last entry.
        if (entries.value(false).asInteger("the subsection's first object") != 0)
            fault("the cross-reference table does not start at object 0");
        const long long count = entries.value(false).asInteger("the subsection's count");
        if (count < 1 || count > 10'000'000) fault("a cross-reference count of " + std::to_string(count));
        std::size_t at = entries.at();
        // The line after the count ends in LF or CR LF. This is checked byte by byte and not
        // skipped as white space, because the fixed 20-byte entries are counted from here.
        if (file_.substr(at, 1) == "\r") ++at;
        if (file_.substr(at, 1) != "\n") fault("the subsection's line does not end");
        ++at;
        // Each entry has a fixed layout: in "0000000015 00000 n " plus its line end, bytes 0 to 9
        // are the offset, 11 to 15 the generation, 17 the type and 18 to 19 the ending. `at` ends
        // up just behind the last entry.
        for (long long n = 0; n < count; ++n, at += 20) {
            const std::string_view e = file_.substr(at, 20);
            if (e.size() < 20) fault("the cross-reference table is cut short");
            for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
                if (e[i] < '0' || e[i] > '9') fault("entry " + std::to_string(n) + " is not 10 and 5 digits");
            const std::string_view end = e.substr(18, 2);
            if (e[10] != ' ' || e[16] != ' ' || (end != " \r" && end != " \n" && end != "\r\n"))
                fault("entry " + std::to_string(n) + " is not 20 bytes");
            // Ten digits reach 9,999,999,999, more than 32 bits hold, so offsets are kept as
            // 64-bit numbers.
            const std::uint64_t offset = std::stoull(std::string(e.substr(0, 10)));
            const int generation = std::stoi(std::string(e.substr(11, 5)));
            if (n == 0) {
                if (e[17] != 'f' || generation != 65535) fault("entry 0 is not the free list's head");
                continue;
            }
            // Free entries are left out of entries_, so a reference to such an object is later
            // treated like one to a number the table does not have.
            if (e[17] == 'f') continue;
            if (e[17] != 'n') fault("entry " + std::to_string(n) + " is neither n nor f");
            entries_[static_cast<int>(n)] = {offset, generation};
        }
        Lexer trailer(file_, at);
        trailer.expect("trailer");
        out_.trailer = trailer.value(true).asDictionary("the trailer");
        if (required(out_.trailer, "Size", "the trailer").asInteger("/Size") != count)
            fault("the trailer's /Size is not the table's count");
        // The position must equal the one found from the end of the file, which proves that this
        // is the same startxref and that nothing else stands between.
        if (trailer.word() != "startxref" || trailer.at() != start + 9)
            fault("something stands between the trailer and startxref");
        size_ = static_cast<int>(count);
    }

    void objects() {
        // The table is ordered by number, the file need not be. Sorting by offset lets each object
        // be compared with its neighbour, so that together they account for the body without gaps
        // or overlaps.
        std::vector<std::pair<std::uint64_t, int>> byOffset;
        for (const auto& [number, e] : entries_) byOffset.emplace_back(e.first, number);
        std::sort(byOffset.begin(), byOffset.end());
        std::uint64_t previousEnd = bodyStart_;
        for (const auto& [offset, number] : byOffset) {
            // For the first object previousEnd is the start of the body, so an offset into the
            // header fails too. Two entries with the same offset fail here as well, at the second
            // one.
            if (offset < previousEnd) fault("object " + std::to_string(number) + " overlaps the one before it");
            between(previousEnd, offset);
            PdfIndirectObject object = readObject(number, offset);
            previousEnd = object.end;
            out_.objects.emplace(number, std::move(object));
        }
        if (table_ < previousEnd) fault("the last object runs into the cross-reference table");
        // The stretch from the last object to the table may hold nothing but white space either.
        between(previousEnd, table_);
    }

    // Nothing but white space between two objects.
    void between(std::uint64_t from, std::uint64_t to) const {
        for (std::uint64_t i = from; i < to; ++i)
            if (!isSpace(file_[i])) fault("stray bytes between objects" + where(i));
    }

    PdfIndirectObject readObject(int number, std::uint64_t offset) {
        const std::string what = "object " + std::to_string(number);
        if (offset >= file_.size()) fault(what + ": its offset is past the end");
        // Without this an entry for object 2 could point into the middle of "12 0 obj" and still
        // read "2 0 obj" there.
        if (offset > 0 && !isSpace(file_[offset - 1])) fault(what + ": its offset is not at the start of a line");
        Lexer lexer(file_, offset);
        PdfIndirectObject object;
        object.offset = offset;
        // Compared as text, so a number written with leading zeros does not match.
        if (lexer.word() != std::to_string(number)) fault(what + ": the table's offset names another object");
        if (lexer.word() != std::to_string(entries_[number].second)) fault(what + ": another generation");
        lexer.expect("obj");
        object.value = lexer.value(true);
        const std::size_t after = lexer.at();
        const std::string_view keyword = lexer.word();
        if (keyword == "stream") {
            // stream() moves this lexer past both endstream and endobj, so in either branch the
            // position is behind endobj when the end is taken below.
            stream(object, lexer, number);
        } else if (keyword != "endobj") {
            fault(what + ": no endobj" + where(after));
        }
        object.end = lexer.at();
        return object;
    }

    // Called just after the keyword "stream". Takes the raw bytes by /Length, checks the keywords
    // that must follow, decodes the data and leaves the caller's lexer behind endobj.
    void stream(PdfIndirectObject& object, Lexer& lexer, int number) {
        const std::string what = "object " + std::to_string(number);
        const PdfDictionary& dictionary = object.value.asDictionary(what + "'s stream dictionary");
        object.isStream = true;
        std::size_t at = lexer.at();
        // The data begins right after one line end, CR LF or LF. A lone CR is refused, since a LF
        // after it could belong to the line end or to the data.
        if (file_.substr(at, 2) == "\r\n") {
            at += 2;
        } else if (file_.substr(at, 1) == "\n") {
            at += 1;
        } else {
            fault(what + ": \"stream\" is not followed by a line end");
        }
        const PdfObject& lengthEntry = required(dictionary, "Length", what);
        long long length;
        if (lengthEntry.kind == PdfObject::Kind::Reference) {
            const auto e = entries_.find(lengthEntry.reference.number);
            if (e == entries_.end()) fault(what + ": its /Length names no object");
            // The object holding the length may stand later in the file and not be in out_.objects
            // yet, so it is read straight from its offset. Its number and generation are passed
            // over here, as readObject checks them when its turn comes.
            Lexer other(file_, e->second.first);
            other.word();
            other.word();
            other.expect("obj");
            length = other.value(false).asInteger(what + "'s /Length");
        } else {
            length = lengthEntry.asInteger(what + "'s /Length");
        }
        // The sign is tested first, because the cast would turn a negative length into a huge one.
        if (length < 0 || static_cast<std::size_t>(length) > file_.size() - at)
            fault(what + ": its /Length passes the end of the file");
        object.streamBytes = std::string(file_.substr(at, static_cast<std::size_t>(length)));
        // Checks the length against the file: a wrong one lands inside the data or beyond it, and
        // the next word is then not endstream. White space before the keyword is allowed.
        Lexer end(file_, at + static_cast<std::size_t>(length));
        if (end.word() != "endstream") fault(what + ": its data is not /Length long (no endstream after it)");
        end.expect("endobj");
        lexer = end;

        std::vector<std::string> filters;
        if (const PdfObject* filter = entry(dictionary, "Filter")) {
            if (filter->kind == PdfObject::Kind::Array) {
                for (const PdfObject& f : *filter->array) filters.push_back(f.asName(what + "'s /Filter"));
            } else {
                filters.push_back(filter->asName(what + "'s /Filter"));
            }
        }
        // Parameters such as a predictor would change what the inflated bytes mean, so the stream
        // is refused rather than returned half decoded.
        if (entry(dictionary, "DecodeParms") != nullptr) fault(what + ": decoding parameters are not expected");
        for (std::size_t i = 0; i < filters.size(); ++i) {
            if (filters[i] != "FlateDecode") fault(what + ": an unexpected filter /" + filters[i]);
            // Filters apply in the order listed, the first to the raw bytes and later ones to the
            // previous result. Assigning over object.decoded is fine while it is also the input,
            // as inflate builds a new string and returns it before the assignment.
            object.decoded = inflate(i == 0 ? std::string_view(object.streamBytes) : object.decoded, number);
        }
        if (filters.empty()) object.decoded = object.streamBytes;
    }

    // Walks into arrays and dictionaries but does not follow references, so objects that point at
    // each other, such as a page and its parent, cause no endless loop.
    void checkReferences(const PdfObject& value) const {
        switch (value.kind) {
            case PdfObject::Kind::Reference: {
                const auto found = entries_.find(value.reference.number);
                if (value.reference.number >= size_ || found == entries_.end() ||
                    found->second.second != value.reference.generation)
                    fault("a reference to object " + std::to_string(value.reference.number) + " that is not there");
                break;
            }
            case PdfObject::Kind::Array:
                for (const PdfObject& item : *value.array) checkReferences(item);
                break;
            case PdfObject::Kind::Dictionary:
                for (const auto& [key, item] : *value.dictionary) checkReferences(item);
                break;
            default:
                break;
        }
    }

    // Looks among the objects already read, so it is of use only after objects() has finished.
    const PdfIndirectObject& object(int number) const {
        const auto found = out_.objects.find(number);
        if (found == out_.objects.end()) fault("no object " + std::to_string(number));
        return found->second;
    }

    // A value, or the object a reference names (once: the writer nests no references).
    const PdfObject& resolve(const PdfObject& value) const {
        // The result is the argument itself or a value inside out_.objects, never a copy, so the
        // argument must outlive it. If the target is a reference in turn, it comes back as one and
        // the caller's as...() refuses it.
        if (value.kind != PdfObject::Kind::Reference) return value;
        const PdfIndirectObject& target = object(value.reference.number);
        return target.value;
    }

    const PdfIndirectObject& streamOf(const PdfObject& value, std::string_view what) const {
        // A stream can only be an indirect object, so the value has to be a reference; a
        // dictionary written in place is rejected.
        const PdfIndirectObject& target = object(value.asReference(what).number);
        if (!target.isStream) fault(std::string(what) + " is not a stream");
        return target;
    }

    // The nearest /Resources and /MediaBox on the way down from the root, null until one is met.
    // It is handed on by value, so what one branch sets does not reach its siblings.
    struct Inherited {
        const PdfObject* resources = nullptr;
        const PdfObject* mediaBox = nullptr;
    };

    void pageTree() {
        const PdfReference root = required(out_.catalog, "Pages", "the catalog").asReference("the catalog's /Pages");
        std::set<int> seen;
        pageNode(root.number, 0, {}, seen);
        // The walk shows only what the tree reaches. This second pass finds page and node
        // dictionaries that no /Kids array led to.
        for (const auto& [number, o] : out_.objects)
            if (!o.isStream && o.value.kind == PdfObject::Kind::Dictionary) {
                const PdfObject* type = entry(*o.value.dictionary, "Type");
                if (type != nullptr && type->kind == PdfObject::Kind::Name &&
                    (type->text == "Page" || type->text == "Pages") && !seen.contains(number))
                    fault("object " + std::to_string(number) + " is a page outside the page tree");
            }
    }

    // The pages under `number`, whose parent is `parent` (0 for the root).
    std::size_t pageNode(int number, int parent, Inherited inherited, std::set<int>& seen) {
        const std::string what = "page tree object " + std::to_string(number);
        // Besides pages listed twice this catches a node that has itself among its descendants,
        // which would otherwise recurse without end.
        if (!seen.insert(number).second) fault(what + " stands twice in the page tree");
        const PdfIndirectObject& node = object(number);
        const PdfDictionary& d = node.value.asDictionary(what);
        const PdfObject* parentEntry = entry(d, "Parent");
        if (parent == 0 && parentEntry != nullptr) fault("the page tree's root has a /Parent");
        // The link must hold in both directions: the kid listed by a node has to name that same
        // node as its parent.
        if (parent != 0 && (parentEntry == nullptr || parentEntry->asReference(what + "'s /Parent").number != parent))
            fault(what + "'s /Parent is not the node whose kid it is");
        // An entry of the node's own replaces the inherited one for itself and for the nodes
        // below.
        if (const PdfObject* r = entry(d, "Resources")) inherited.resources = r;
        if (const PdfObject* m = entry(d, "MediaBox")) inherited.mediaBox = m;
        const std::string& type = required(d, "Type", what).asName(what + "'s /Type");
        if (type == "Page") {
            if (parent == 0) fault("the page tree's root is a page");
            page(number, d, inherited);
            return 1;
        }
        if (type != "Pages") fault(what + " is neither /Page nor /Pages");
        std::size_t leaves = 0;
        for (const PdfObject& kid : required(d, "Kids", what).asArray(what + "'s /Kids"))
            leaves += pageNode(kid.asReference(what + "'s kid").number, number, inherited, seen);
        // /Count covers the pages at any depth, not the direct kids: a root with a node of 3 pages
        // and one single page must say 4.
        if (required(d, "Count", what).asInteger(what + "'s /Count") != static_cast<long long>(leaves))
            fault(what + "'s /Count is not its pages' number");
        return leaves;
    }

    void page(int number, const PdfDictionary& d, const Inherited& inherited) {
        // Pages are appended in the order of the walk, so the number in messages is the page's
        // place in the document, not its object number.
        const std::string what = "page " + std::to_string(out_.pages.size() + 1);
        PdfPage p;
        p.object = number;
        if (inherited.mediaBox == nullptr) fault(what + " has no media box");
        const PdfArray& box = resolve(*inherited.mediaBox).asArray(what + "'s media box");
        // With the lower left corner fixed at 0 0, the other two numbers are the width and height
        // directly: [0 0 595 842] is 595 wide and 842 high.
        if (box.size() != 4 || box[0].asNumber("the media box") != 0 || box[1].asNumber("the media box") != 0)
            fault(what + "'s media box does not start at 0 0");
        p.width = box[2].asNumber("the media box");
        p.height = box[3].asNumber("the media box");
        if (!(p.width > 0 && p.height > 0)) fault(what + "'s media box is empty");
        if (inherited.resources == nullptr) fault(what + " has no resources");
        const PdfDictionary& resources = resolve(*inherited.resources).asDictionary(what + "'s resources");
        const PdfObject& contents = required(d, "Contents", what);
        if (contents.kind == PdfObject::Kind::Array) {
            // The added line feed keeps the last token of one part from running into the first of
            // the next.
            for (const PdfObject& part : *contents.array)
                p.content += streamOf(part, what + "'s contents").decoded + "\n";
        } else {
            p.content = streamOf(contents, what + "'s contents").decoded;
        }
        // Fills in the runs and paths while a lexer looks into p.content, so p is moved into the
        // list only afterwards.
        readContent(p, resources, what);
        out_.pages.push_back(std::move(p));
    }

    // Reads a font the first time it is used and returns the stored one later. Results are kept by
    // resource name for the whole file, so a name has to mean the same font on every page. The
    // reference must stay good while more fonts are added, because readContent holds it and
    // programs_ uses its address as a key.
    const PdfFontRead& font(const PdfDictionary& resources, const std::string& name, const std::string& what) {
        const PdfObject* fonts = entry(resources, "Font");
        if (fonts == nullptr) fault(what + ": text without fonts in its resources");
        const PdfObject* f = entry(resolve(*fonts).asDictionary("the resources' /Font"), name);
        // Checked before the stored fonts are consulted, so a page cannot use a font that its own
        // resources do not list, even if another page has loaded it.
        if (f == nullptr) fault(what + ": font /" + name + " is not in its resources");
        if (const auto read = out_.fonts.find(name); read != out_.fonts.end()) return read->second;
        const int number = f->asReference("a font").number;
        // The same font object may go by several names. It is parsed under the first, and the
        // result is copied for the others, so a run's font name can be looked up as it stands.
        if (const auto known = nameOfFont_.find(number); known != nameOfFont_.end())
            return out_.fonts[name] = out_.fonts.at(known->second);  // the font under another name
        nameOfFont_[number] = name;
        return out_.fonts[name] = readFont(object(number).value.asDictionary("font /" + name), "font /" + name);
    }

    PdfFontRead readFont(const PdfDictionary& type0, const std::string& what) {
        PdfFontRead font;
        expectName(type0, "Type", "Font", what);
        expectName(type0, "Subtype", "Type0", what);
        // Identity-H makes each two-byte code a CID, and the Identity CIDToGIDMap required below
        // makes the CID a glyph number. This is why the rest of the reader takes the bytes of a Tj
        // string as glyph numbers without a table.
        expectName(type0, "Encoding", "Identity-H", what);
        font.baseFont = required(type0, "BaseFont", what).asName(what + "'s /BaseFont");
        // A subset's name: six capitals and "+" before the font's own.
        if (font.baseFont.size() < 8 || font.baseFont[6] != '+' ||
            !std::all_of(font.baseFont.begin(), font.baseFont.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
            fault(what + ": its /BaseFont is not tagged as a subset");
        const PdfArray& descendants = required(type0, "DescendantFonts", what).asArray(what + "'s /DescendantFonts");
        if (descendants.size() != 1) fault(what + " has not one descendant font");
        const PdfDictionary& cid = resolve(descendants[0]).asDictionary(what + "'s descendant");
        expectName(cid, "Type", "Font", what + "'s descendant");
        expectName(cid, "Subtype", "CIDFontType2", what + "'s descendant");
        expectName(cid, "CIDToGIDMap", "Identity", what + "'s descendant");
        if (required(cid, "BaseFont", what).asName("the descendant's /BaseFont") != font.baseFont)
            fault(what + ": its descendant has another name");
        const PdfDictionary& system = required(cid, "CIDSystemInfo", what).asDictionary("/CIDSystemInfo");
        // For these three only presence and type are checked; their values are not compared with
        // anything.
        required(system, "Registry", "/CIDSystemInfo").asString("/Registry");
        required(system, "Ordering", "/CIDSystemInfo").asString("/Ordering");
        required(system, "Supplement", "/CIDSystemInfo").asInteger("/Supplement");
        // /W may be missing here, but a glyph that is then drawn has no width and faults in
        // readContent.
        if (const PdfObject* w = entry(cid, "W")) widths(resolve(*w).asArray(what + "'s /W"), font, what);

        const PdfDictionary& descriptor =
            resolve(required(cid, "FontDescriptor", what)).asDictionary(what + "'s /FontDescriptor");
        expectName(descriptor, "Type", "FontDescriptor", what + "'s descriptor");
        if (required(descriptor, "FontName", what).asName("/FontName") != font.baseFont)
            fault(what + ": its descriptor names another font");
        const PdfIndirectObject& program = streamOf(required(descriptor, "FontFile2", what), what + "'s /FontFile2");
        font.program = program.decoded;
        // /Length1 counts the program after decoding, whereas /Length, checked in stream(), counts
        // the compressed bytes.
        if (required(*program.value.dictionary, "Length1", what).asInteger("/Length1") !=
            static_cast<long long>(font.program.size()))
            fault(what + ": its program's /Length1 is not its length");
        const TrueTypeFont parsed(font.program);

        cmap(streamOf(required(type0, "ToUnicode", what), what + "'s /ToUnicode").decoded, font, what);
        // Glyphs are numbered from 0, so a program with 50 glyphs has 49 as its last. This comes
        // after /W was read because the count is known only from the program.
        for (const auto& [glyph, width] : font.widths)
            if (glyph >= parsed.glyphCount())
                fault(what + ": /W gives a width to glyph " + std::to_string(glyph) + " past the program's " +
                      std::to_string(parsed.glyphCount()));
        return font;
    }

    // /W (9.7.4.3): "c [w1 w2 ...]" and "c_first c_last w".
    static void widths(const PdfArray& w, PdfFontRead& font, const std::string& what) {
        // Each turn takes one entry and moves i by its size. "3 [500 600] 10 12 250" gives glyph 3
        // the width 500, glyph 4 600, and glyphs 10 to 12 250 each, with i going 0, 2, 5.
        for (std::size_t i = 0; i < w.size();) {
            const long long first = w[i].asInteger(what + "'s /W");
            if (i + 1 >= w.size()) fault(what + "'s /W ends inside an entry");
            // Both forms store through this, so the 16-bit range and the ban on a second width
            // hold for each. The range is tested before the cast, which would otherwise wrap to
            // another glyph.
            const auto put = [&](long long glyph, long long width) {
                if (glyph < 0 || glyph > 0xFFFF) fault(what + "'s /W names glyph " + std::to_string(glyph));
                if (!font.widths.emplace(static_cast<std::uint16_t>(glyph), width).second)
                    fault(what + "'s /W gives glyph " + std::to_string(glyph) + " two widths");
            };
            if (w[i + 1].kind == PdfObject::Kind::Array) {
                long long glyph = first;
                for (const PdfObject& width : *w[i + 1].array) put(glyph++, width.asInteger("a width"));
                i += 2;
            } else {
                if (i + 2 >= w.size()) fault(what + "'s /W ends inside a range");
                const long long last = w[i + 1].asInteger("a width range's end");
                const long long width = w[i + 2].asInteger("a width");
                // The limit on the span also bounds the loop below, whatever numbers the file
                // gives.
                if (last < first || last - first > 0xFFFF) fault(what + "'s /W has a range backwards");
                for (long long glyph = first; glyph <= last; ++glyph) put(glyph, width);
                i += 3;
            }
        }
    }

    // The ToUnicode CMap (9.10.3): its code space, then blocks of bfchar and
    // bfrange entries, at most 100 a block.
    static void cmap(std::string_view text, PdfFontRead& font, const std::string& what) {
        Lexer lexer(text, 0);
        bool space = false;
        // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
        // otherwise extend its sign over the high byte. The string 00 41 gives glyph 65.
        const auto code = [&](const PdfObject& o) {
            const std::string& bytes = o.asString("a ToUnicode code");
            if (bytes.size() != 2) fault(what + "'s ToUnicode map has a code not of two bytes");
            return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                              static_cast<unsigned char>(bytes[1]));
        };
        // A destination is UTF-16 with the high byte first, and may hold several units:
        // "<00660069>" maps one glyph to "fi", and a character beyond U+FFFF takes two units.
        const auto unicode = [&](const std::string& bytes) {
            if (bytes.empty() || bytes.size() % 2 != 0) fault(what + "'s ToUnicode map has an odd destination");
            std::u16string units;
            for (std::size_t i = 0; i < bytes.size(); i += 2)
                units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                               static_cast<unsigned char>(bytes[i + 1]));
            return units;
        };
        const auto map = [&](std::uint16_t glyph, std::u16string units) {
            if (!font.toUnicode.emplace(glyph, std::move(units)).second)
                fault(what + "'s ToUnicode map gives glyph " + std::to_string(glyph) + " twice");
        };
        // PostScript puts operands before the operator, so values are gathered here until a word
        // says what to do with them, such as the 2 before beginbfchar.
        std::vector<PdfObject> operands;
        while (!lexer.atEnd()) {
            const char c = lexer.peek();
            if (c == '/' || c == '<' || c == '(' || c == '[' || c == '-' || (c >= '0' && c <= '9')) {
                operands.push_back(lexer.value(false));
                continue;
            }
            const std::string_view word = lexer.word();
            if (word.empty()) fault(what + "'s ToUnicode map has a stray byte");
            if (word == "begincodespacerange") {
                operands.clear();
                for (;;) {
                    if (lexer.atEnd()) fault(what + "'s code space has no end");
                    if (lexer.peek() != '<') {
                        lexer.expect("endcodespacerange");
                        break;
                    }
                    // The two initialisers run from left to right, which the reading relies on:
                    // low is the first code in the text and high the second.
                    const std::uint16_t low = code(lexer.value(false)), high = code(lexer.value(false));
                    // Nothing but the full two-byte range is accepted, which fits Identity-H,
                    // where any two bytes form a code.
                    if (low != 0 || high != 0xFFFF) fault(what + "'s code space is not <0000> <FFFF>");
                    space = true;
                }
            } else if (word == "beginbfchar" || word == "beginbfrange") {
                if (operands.size() != 1) fault(what + ": a block without its count");
                const long long count = operands[0].asInteger("a block's count");
                operands.clear();
                // The count also drives the loop below, so the end keyword must come right after
                // that many entries; one more or one fewer faults at expect().
                if (count < 1 || count > 100) fault(what + ": a block of " + std::to_string(count) + " entries");
                for (long long n = 0; n < count; ++n) {
                    if (word == "beginbfchar") {
                        const std::uint16_t glyph = code(lexer.value(false));
                        map(glyph, unicode(lexer.value(false).asString("a ToUnicode destination")));
                        continue;
                    }
                    const std::uint16_t low = code(lexer.value(false)), high = code(lexer.value(false));
                    // The first byte must be the same at both ends of a range, so only the last
                    // byte varies: 0x0010 to 0x00FF is allowed, 0x00F0 to 0x0105 is not.
                    if (high < low || (low >> 8) != (high >> 8)) fault(what + ": a bfrange not within 256 codes");
                    const PdfObject destination = lexer.value(false);
                    if (destination.kind == PdfObject::Kind::Array) {
                        // With an array each code has a destination of its own, so the sizes must
                        // agree: 0x10 to 0x12 needs 3 strings.
                        if (destination.array->size() != std::size_t{high} - low + 1u)
                            fault(what + ": a bfrange's array is not its size");
                        for (unsigned g = low; g <= high; ++g)
                            map(static_cast<std::uint16_t>(g),
                                unicode((*destination.array)[g - low].asString("a ToUnicode destination")));
                    } else {
                        std::u16string units = unicode(destination.asString("a ToUnicode destination"));
                        // With one string its last unit goes up by one for each code: <0010>
                        // <0012> <0041> maps glyph 16 to A, 17 to B and 18 to C. The unit is
                        // raised after the mapping, so the first code gets the string as written.
                        for (unsigned g = low; g <= high; ++g) {
                            map(static_cast<std::uint16_t>(g), units);
                            ++units.back();
                        }
                    }
                }
                lexer.expect(word == "beginbfchar" ? "endbfchar" : "endbfrange");
            } else {
                operands.clear();  // the CMap's PostScript around the map
            }
        }
        if (!space) fault(what + "'s ToUnicode map has no code space");
    }

    // A font's program, read once for every page that uses the font.
    const TrueTypeFont& programOf(const PdfFontRead& read) {
        // The key is the address of the font inside out_.fonts, not its content. A missing key
        // gets a null pointer here, which marks a program still to be parsed.
        std::unique_ptr<TrueTypeFont>& program = programs_[&read];
        if (!program) program = std::make_unique<TrueTypeFont>(read.program);
        return *program;
    }

    // The content stream, operator by operator.
    void readContent(PdfPage& p, const PdfDictionary& resources, const std::string& what) {
        Lexer lexer(p.content, 0);
        std::vector<PdfObject> operands;
        bool inText = false, inPath = false;
        // Unlike the line position, size and font are not reset by BT, so a font chosen in one
        // text object still holds in the next.
        double lineX = 0, lineY = 0, size = 0;
        std::string fontName;
        const PdfFontRead* current = nullptr;
        const TrueTypeFont* program = nullptr;
        std::array<double, 8> values{};
        // Returns the operands as numbers after checking their count, type and size. The array is
        // shared between calls, so a result must be used before the next call. It has room for 8,
        // the most operands the loop below lets through.
        const auto numbers = [&](std::string_view op, std::size_t count) -> const std::array<double, 8>& {
            if (operands.size() != count)
                fault(what + ": " + std::string(op) + " with " + std::to_string(operands.size()) + " operands");
            for (std::size_t i = 0; i < count; ++i) {
                const PdfObject& o = operands[i];
                if (o.kind != PdfObject::Kind::Integer && o.kind != PdfObject::Kind::Real)
                    fault(what + ": " + std::string(op) + "'s operand is no number");
                values[i] = o.asNumber("an operand");
                if (!std::isfinite(values[i]) || std::fabs(values[i]) > 1e6)
                    fault(what + ": " + std::string(op) + " off the page");
            }
            return values;
        };
        while (!lexer.atEnd()) {
            const char c = lexer.peek();
            if (c == '/' || c == '<' || c == '(' || c == '[' || c == '-' || c == '+' || c == '.' ||
                (c >= '0' && c <= '9')) {
                operands.push_back(lexer.value(false));
                if (operands.size() > 8) fault(what + ": too many operands");
                continue;
            }
            const std::size_t at = lexer.at();
            const std::string_view op = lexer.word();
            if (op.empty()) fault(what + ": a stray byte in the content" + where(at));
            const bool pathOp = op == "m" || op == "l" || op == "re";
            // Paths are drawn only outside a text object, text and its operators only inside one,
            // and BT does not nest. Graphics state such as w, g and d is allowed on both sides.
            if ((inText && (pathOp || op == "S" || op == "f" || op == "BT")) ||
                (!inText && (op == "ET" || op == "Tf" || op == "Td" || op == "Tj")))
                fault(what + ": " + std::string(op) + (inText ? " inside" : " outside") + " a text object");
            // Once a path has begun, only more path operators or its painting may follow, so a
            // change of width or grey cannot slip in between.
            if (inPath && !pathOp && op != "S" && op != "f") fault(what + ": a path neither stroked nor filled");
            if (op == "w" || op == "G" || op == "g") {
                const double v = numbers(op, 1)[0];
                // Grey runs from 0, black, to 1, white. The line width w shares the parsing but
                // not this range.
                if (op != "w" && (v < 0 || v > 1)) fault(what + ": a grey level out of range");
            } else if (op == "d") {
                if (operands.size() != 2) fault(what + ": d without its two operands");
                for (const PdfObject& dash : operands[0].asArray("d's pattern")) dash.asNumber("a dash");
                operands[1].asNumber("d's phase");
            } else if (op == "m" || op == "l") {
                numbers(op, 2);
                // A line needs a point to start from, which an m or re before it supplies.
                if (op == "l" && !inPath) fault(what + ": l without a path");
                inPath = true;
            } else if (op == "re") {
                numbers(op, 4);
                inPath = true;
            } else if (op == "S" || op == "f") {
                numbers(op, 0);
                if (!inPath) fault(what + ": " + std::string(op) + " without a path");
                inPath = false;
                // Counts painting operators, not shapes: two separate lines drawn by one S add 1.
                ++p.paths;
            } else if (op == "BT" || op == "ET") {
                numbers(op, 0);
                inText = op == "BT";
                lineX = lineY = 0;  // the text matrix starts anew in every text object
            } else if (op == "Tf") {
                if (operands.size() != 2) fault(what + ": Tf without its two operands");
                fontName = operands[0].asName("Tf's font");
                size = operands[1].asNumber("Tf's size");
                if (!(size > 0 && size < 1000)) fault(what + ": a font size of " + std::to_string(size));
                // Kept as pointers because Tf may come several times. Both stay null until the
                // first, which Tj tests for through `current`.
                current = &font(resources, fontName, what);
                program = &programOf(*current);
            } else if (op == "Td") {
                const std::array<double, 8>& d = numbers(op, 2);
                // Td moves relative to the start of the line before, not to the page: "10 700 Td"
                // and then "0 -14 Td" in one text object give 10, 686.
                lineX += d[0];
                lineY += d[1];
            } else if (op == "Tj") {
                if (operands.size() != 1) fault(what + ": Tj without its string");
                if (current == nullptr) fault(what + ": Tj before any Tf");
                const std::string& bytes = operands[0].asString("Tj's operand");
                if (bytes.size() % 2 != 0)
                    fault(what + ": a glyph string of odd length (Identity-H takes two bytes a glyph)");
                // The run records where its line starts. Tj does not change lineX, so a second Tj
                // without a Td between gets the same position.
                PdfTextRun run{lineX, lineY, size, fontName, {}};
                run.glyphs.reserve(bytes.size() / 2);
                for (std::size_t i = 0; i < bytes.size(); i += 2) {
                    const auto glyph = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) << 8 |
                                                                  static_cast<unsigned char>(bytes[i + 1]));
                    // A drawn glyph must be known in three places: /W for its width, the ToUnicode
                    // map for its text and the program for its outline. Glyph 0, the one for
                    // missing characters, is excused from the map only, and textOf has an answer
                    // for it.
                    if (!current->widths.contains(glyph))
                        fault(what + ": glyph " + std::to_string(glyph) + " has no width in /W");
                    if (glyph != 0 && !current->toUnicode.contains(glyph))
                        fault(what + ": glyph " + std::to_string(glyph) + " is not in the ToUnicode map");
                    if (glyph >= program->glyphCount())
                        fault(what + ": glyph " + std::to_string(glyph) + " is not in the font's program");
                    run.glyphs.push_back(glyph);
                }
                if (run.glyphs.empty()) fault(what + ": an empty glyph string");
                p.runs.push_back(std::move(run));
            } else {
                fault(what + ": an unexpected operator \"" + std::string(op.substr(0, 20)) + "\"");
            }
            // Operands belong to one operator. Left in place, they would be counted with the next
            // one's.
            operands.clear();
        }
        // At the end nothing may be pending. With several content parts this is tested on the
        // joined text, so a text object may begin in one part and end in another.
        if (!operands.empty()) fault(what + ": operands without an operator at the end");
        if (inText) fault(what + ": a text object without ET");
        if (inPath) fault(what + ": a path left open at the end");
    }

    std::string_view file_;
    std::size_t bodyStart_ = 0;
    std::size_t table_ = 0;
    // The table's count, free entries and entry 0 included; object numbers are below it.
    int size_ = 0;
    std::map<int, std::pair<std::uint64_t, int>> entries_;  // in use: offset, generation
    std::map<int, std::string> nameOfFont_;  // each font object read, by the name it was first read under
    std::map<const PdfFontRead*, std::unique_ptr<TrueTypeFont>> programs_;  // each font's, read once
    PdfFile out_;
};

}  // namespace

// A real is not converted, even when it is whole: 5.0 where an integer is due is an error. Use
// asNumber where both are allowed.
long long PdfObject::asInteger(std::string_view what) const {
    if (kind != Kind::Integer) wrongKind(*this, what, "integer");
    return integer;
}

double PdfObject::asNumber(std::string_view what) const {
    if (kind == Kind::Integer) return static_cast<double>(integer);
    if (kind != Kind::Real) wrongKind(*this, what, "number");
    return real;
}

// Names and strings share the field `text`, so this test is what keeps (Page) from passing for
// /Page. The name comes without its slash and with its # escapes resolved.
const std::string& PdfObject::asName(std::string_view what) const {
    if (kind != Kind::Name) wrongKind(*this, what, "name");
    return text;
}

const std::string& PdfObject::asString(std::string_view what) const {
    if (kind != Kind::String) wrongKind(*this, what, "string");
    return text;
}

// Gives a reference into the shared array, which lasts as long as some PdfObject still holds it.
const PdfArray& PdfObject::asArray(std::string_view what) const {
    if (kind != Kind::Array) wrongKind(*this, what, "array");
    return *array;
}

// Works for a stream object too, whose value is the dictionary written before its data.
const PdfDictionary& PdfObject::asDictionary(std::string_view what) const {
    if (kind != Kind::Dictionary) wrongKind(*this, what, "dictionary");
    return *dictionary;
}

PdfReference PdfObject::asReference(std::string_view what) const {
    if (kind != Kind::Reference) wrongKind(*this, what, "reference");
    return reference;
}

// Expects `at` just behind the opening parenthesis and leaves it just behind the closing one, so
// the caller can go on reading from there.
std::string readLiteralString(std::string_view bytes, std::size_t& at) {
    std::string out;
    // Balanced parentheses need no backslash inside a string and belong to it: the input "a(b)c)"
    // yields "a(b)c", and only the parenthesis that brings the depth to 0 ends it and is dropped.
    int depth = 1;
    for (;;) {
        if (at >= bytes.size()) fault("a literal string without its end");
        const char c = bytes[at++];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) return out;
        } else if (c == '\\') {
            if (at >= bytes.size()) fault("a literal string ends in a backslash");
            const char e = bytes[at++];
            // The continue statements in the cases go on with the outer loop, so an escape handled
            // here never reaches the code below the switch.
            switch (e) {
                case 'n':
                    out += '\n';
                    continue;
                case 'r':
                    out += '\r';
                    continue;
                case 't':
                    out += '\t';
                    continue;
                case 'b':
                    out += '\b';
                    continue;
                case 'f':
                    out += '\f';
                    continue;
                case '(':
                case ')':
                case '\\':
                    out += e;
                    continue;
                case '\r':
                    // A backslash at the end of a line joins it to the next and adds nothing to
                    // the string. CR LF counts as one line end, so both bytes are taken.
                    if (at < bytes.size() && bytes[at] == '\n') ++at;
                    continue;
                case '\n':
                    continue;
                default:
                    break;
            }
            if (e >= '0' && e <= '7') {
                // One to three octal digits: "\101" is 1 * 64 + 0 * 8 + 1 = 65, the letter A. A
                // shorter one ends at the first byte that is no octal digit.
                int value = e - '0';
                for (int k = 0; k < 2 && at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '7'; ++k)
                    value = value * 8 + (bytes[at++] - '0');
                // Three digits can reach 511; only the low eight bits are kept, so "\777" gives
                // 255.
                out += static_cast<char>(value & 0xFF);
                continue;
            }
            out += e;  // an unknown escape: the backslash is ignored
            continue;
        } else if (c == '\r') {
            // A line end inside the string reads as LF, whatever it was (7.3.4.2).
            if (at < bytes.size() && bytes[at] == '\n') ++at;
            out += '\n';
            continue;
        }
        out += c;
    }
}

// A new Reader for each call, so nothing carries over from one file to the next. A file that
// breaks the rules gives no partial result, only the exception.
PdfFile readPdf(std::string_view file) { return Reader(file).read(); }

// Puts the glyphs' Unicode text together in drawing order. The result can be longer than the run,
// since one glyph may stand for several UTF-16 units.
std::u16string textOf(const PdfFile& file, const PdfTextRun& run) {
    const auto font = file.fonts.find(run.font);
    std::u16string out;
    for (const std::uint16_t glyph : run.glyphs) {
        if (font != file.fonts.end()) {
            const auto found = font->second.toUnicode.find(glyph);
            if (found != font->second.toUnicode.end()) {
                out += found->second;
                continue;
            }
        }
        // The replacement character stands for a glyph without a mapping, such as glyph 0, and for
        // the whole run if its font is not in the file, so a gap stays visible in the text.
        out += u'\uFFFD';
    }
    return out;
}

}  // namespace karvelo::pdfread
