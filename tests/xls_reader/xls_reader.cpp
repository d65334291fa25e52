// The strict reader; see xls_reader.h. Every read is bounds-checked, so a
// malformed file is reported rather than read past its end.
#include "xls_reader.h"

#include <algorithm>
#include <cstring>

namespace karvelo::xlsread {
namespace {

// Reads an .xls file in layers and throws XlsReadError at the first departure from one narrow
// layout. Compound checks the container, follows its sector chains and yields the Workbook stream;
// Records cuts that stream into records; SstReader decodes the shared strings across record
// borders. readXlsWorkbook drives them in file order: globals first, for the formats, sheet
// offsets and strings, then the worksheets, whose cells are checked against all three. Offsets are
// cross-checked as well as contents, so a value that is merely readable but disagrees with its
// neighbours still fails.
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
// Same value as kFreeSect, but used for the sibling and child links of directory entries, not for
// sector ids.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kSector = 512;

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kXf = 0x00E0, kSst = 0x00FC,
                        kContinue = 0x003C, kExtSst = 0x00FF, kDimensions = 0x0200, kLabelSst = 0x00FD;
constexpr std::size_t kMaxPayload = 8224;
constexpr std::uint16_t kTextFormat = 49;  // "@"

// Messages are built only on failure: these checks run for every byte read.
void need(bool ok, const char* what) {
    if (!ok) throw XlsReadError(what);
}
// For messages that hold a name or number. Call it only once the check has failed, because the
// string is built before the call.
[[noreturn]] void fault(const std::string& what) { throw XlsReadError(what); }

// The cast to unsigned char matters: where char is signed, byte 0xFF would otherwise widen to
// 0xFFFFFFFF and spoil the shifts and ORs in u16At and u32At.
std::uint32_t u8At(std::string_view b, std::size_t at) {
    need(at < b.size(), "read past the end");
    return static_cast<unsigned char>(b[at]);
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Keeps only a view of the file, so the bytes must outlive the object. read() fills owner_ and
// fat_ as it goes and is meant to run once per object.
class Compound {
public:
    explicit Compound(std::string_view file) : file_(file) {}

    // The order is fixed: the DIFAT says where the FAT sectors are, the FAT is needed to follow
    // the directory's chain, and the directory says where the Workbook stream starts. Each step
    // claims its sectors, so a later chain cannot reuse an earlier one's.
    CompoundFile read() {
        CompoundFile out;
        need(file_.size() >= 3 * kSector && file_.size() % kSector == 0, "file size not whole sectors");
        static constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        need(std::memcmp(file_.data(), signature, 8) == 0, "no compound file signature");
        need(u16At(file_, 26) == 3 && u16At(file_, 28) == 0xFFFE, "not a little-endian version 3 file");
        need(u16At(file_, 30) == 9 && u16At(file_, 32) == 6, "sector sizes other than 512 and 64");
        need(u32At(file_, 40) == 0, "version 3 keeps the directory sector count 0");
        need(u32At(file_, 56) == 4096, "mini stream cutoff other than 4096");
        need(u32At(file_, 60) == kEndOfChain && u32At(file_, 64) == 0, "a mini FAT where none is needed");
        // The header fills the first 512 bytes and is not a numbered sector, hence the 1 taken
        // off: a file of 1536 bytes has sectors 0 and 1.
        sectors_ = static_cast<std::uint32_t>(file_.size() / kSector - 1);
        owner_.assign(sectors_, 0);

        const std::uint32_t fatCount = u32At(file_, 44);
        out.fatSectors = fatCount;
        need(fatCount >= 1 && fatCount <= sectors_, "FAT sector count out of range");
        std::vector<std::uint32_t> fatIds;
        // The header holds the first 109 FAT sector ids, from byte 76 to its end (76 + 4 * 109 =
        // 512). Slots past fatCount must be free, so a wrong count shows up here.
        for (std::uint32_t i = 0; i < 109; ++i) {
            const std::uint32_t id = u32At(file_, 76 + 4 * std::size_t{i});
            if (i < fatCount)
                fatIds.push_back(id);
            else
                need(id == kFreeSect, "a header FAT slot past the FAT count is not free");
        }
        const std::uint32_t difatCount = u32At(file_, 72);
        out.difatSectors = difatCount;
        std::vector<std::uint32_t> difatIds;
        std::uint32_t next = u32At(file_, 68);
        // A DIFAT sector holds 127 ids and, at byte 508, the id of the next one. With 110 FAT
        // sectors, 109 ids come from the header and one from here, and the other 126 slots must be
        // free. A made-up difatCount cannot loop for long, as claim() refuses a sector out of
        // range or seen before.
        for (std::uint32_t d = 0; d < difatCount; ++d) {
            claim(next, 'D');
            difatIds.push_back(next);
            const std::string_view s = sector(next);
            for (std::size_t i = 0; i < 127; ++i) {
                const std::uint32_t id = u32At(s, 4 * i);
                if (fatIds.size() < fatCount)
                    fatIds.push_back(id);
                else
                    need(id == kFreeSect, "an unused DIFAT slot is not free");
            }
            next = u32At(s, 508);
        }
        need(next == kEndOfChain, "the DIFAT does not end with ENDOFCHAIN");
        need(fatIds.size() == fatCount, "the DIFAT lists too few FAT sectors");

        // Joins the FAT sectors in DIFAT order, so that fat_[id] is the entry for sector id.
        // claim() must come before sector(), which does no range check of its own.
        for (std::uint32_t id : fatIds) {
            claim(id, 'F');
            const std::string_view s = sector(id);
            for (std::size_t i = 0; i < 128; ++i) fat_.push_back(u32At(s, 4 * i));
        }
        // From here on fat_ can be indexed with any claimed id, since claim() keeps ids below
        // sectors_; follow() relies on this.
        need(fat_.size() >= sectors_, "the FAT does not cover the file");
        for (std::uint32_t id : fatIds) need(fat_[id] == kFatSect, "a FAT sector not marked FATSECT");
        for (std::uint32_t id : difatIds) need(fat_[id] == kDifSect, "a DIFAT sector not marked DIFSECT");
        // The last FAT sector usually covers more than the file has: 200 sectors need two FAT
        // sectors with 256 entries, and the last 56 must be free.
        for (std::size_t id = sectors_; id < fat_.size(); ++id)
            need(fat_[id] == kFreeSect, "a FAT entry past the file is not free");

        const std::string directory = follow(u32At(file_, 48), 'R');
        auto entry = [&](std::uint32_t index) {
            need(std::size_t{index} * 128 + 128 <= directory.size(), "directory entry out of the directory");
            return std::string_view(directory).substr(std::size_t{index} * 128, 128);
        };
        auto nameOf = [&](std::string_view e) {
            // The length counts bytes and includes the terminating zero: u"Workbook" has 8 units
            // and so states 18. The loop stops before the last two bytes, which are then checked
            // to be zero.
            const std::uint32_t bytes = u16At(e, 64);
            need(bytes >= 2 && bytes <= 64 && bytes % 2 == 0, "bad directory name length");
            std::u16string name;
            for (std::size_t i = 0; i + 2 < bytes; i += 2) name += static_cast<char16_t>(u16At(e, i));
            need(u16At(e, bytes - 2) == 0, "directory name without its terminating zero");
            return name;
        };
        const std::string_view root = entry(0);
        need(nameOf(root) == u"Root Entry" && u8At(root, 66) == 5, "entry 0 is not the root storage");
        need(u32At(root, 116) == kEndOfChain && u32At(root, 120) == 0, "a mini stream where none is needed");
        const std::uint32_t child = u32At(root, 76);
        need(child == 1, "the root's child is not entry 1");
        const std::string_view book = entry(child);
        need(nameOf(book) == u"Workbook" && u8At(book, 66) == 2, "the root's child is not the Workbook stream");
        need(u32At(book, 68) == kNoStream && u32At(book, 72) == kNoStream && u32At(book, 76) == kNoStream,
             "the Workbook stream has siblings or children");
        // Directory sectors hold four entries of 128 bytes each, so unused ones are normal; their
        // type byte must be 0.
        for (std::uint32_t i = 0; std::size_t{i} * 128 < directory.size(); ++i)
            if (i != 0 && i != child) need(u8At(entry(i), 66) == 0, "an unexpected directory entry");
        const std::uint64_t size = u32At(book, 120) | (std::uint64_t{u32At(book, 124)} << 32);
        need(size >= 4096, "a stream under 4096 bytes belongs in the mini stream");
        out.declaredSize = size;
        out.stream = follow(u32At(book, 116), 'S');
        // A chain yields whole sectors, so the declared size is rounded up to 512 before
        // comparing: a size of 5000 must come as 10 sectors, 5120 bytes. The padding is cut off
        // afterwards.
        need(out.stream.size() == (size + kSector - 1) / kSector * kSector,
             "stream chain length disagrees with its size");
        out.stream.resize(static_cast<std::size_t>(size));
        // Must come last, when the DIFAT, FAT, directory and stream have claimed their sectors. A
        // sector still at 0 belongs to none of them.
        for (std::uint32_t id = 0; id < sectors_; ++id)
            if (owner_[id] == 0) fault("sector " + std::to_string(id) + " lies in no chain");
        return out;
    }

private:
    // Adds 1 to step over the header, so sector 0 is bytes 512 to 1023. The id must already have
    // passed claim().
    std::string_view sector(std::uint32_t id) const { return file_.substr((std::size_t{id} + 1) * kSector, kSector); }

    // Marks a sector as used by one chain. Special values such as kFreeSect fail the range check,
    // and a second claim fails even within the same chain, which is what stops circular chains.
    void claim(std::uint32_t id, char chain) {
        if (id >= sectors_) fault("sector id " + std::to_string(id) + " out of the file");
        if (owner_[id] != 0) fault("sector " + std::to_string(id) + " lies in two chains (or one twice)");
        owner_[id] = chain;
    }

    // Returns the chain's bytes in chain order, whole sectors only. It ends even on a circular
    // FAT, because claim() throws on the first repeated sector. A start of kEndOfChain gives an
    // empty string.
    std::string follow(std::uint32_t start, char chain) {
        std::string bytes;
        for (std::uint32_t id = start; id != kEndOfChain; id = fat_[id]) {
            claim(id, chain);
            bytes.append(sector(id));
        }
        return bytes;
    }

    std::string_view file_;
    std::uint32_t sectors_ = 0;
    // One entry per sector: 0 while unclaimed, otherwise the letter of the chain that holds it (D
    // for DIFAT, F for FAT, R for directory, S for stream).
    std::vector<char> owner_;
    std::vector<std::uint32_t> fat_;
};

// A cursor over the records of a stream it does not own. It knows nothing of substreams: callers
// stop at kEof themselves, and position() then tells where the next substream should begin.
class Records {
public:
    Records(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}
    bool atEnd() const { return at_ >= stream_.size(); }
    std::size_t position() const { return at_; }
    // Looks at the next id without consuming the record. It throws at the end of the stream, so
    // test atEnd() first.
    std::uint32_t peekId() const { return u16At(stream_, at_); }
    Record next() {
        need(at_ + 4 <= stream_.size(), "record header past the end of the stream");
        const std::uint32_t id = u16At(stream_, at_);
        const std::uint32_t size = u16At(stream_, at_ + 2);
        need(size <= kMaxPayload, "record payload over 8224 bytes");
        need(at_ + 4 + size <= stream_.size(), "record past the end of the stream");
        // The offset kept is that of the record's header, not its payload; the EXTSST check needs
        // it to work out stream positions.
        Record r{id, at_, stream_.substr(at_ + 4, size)};
        at_ += 4 + size;
        return r;
    }

private:
    std::string_view stream_;
    std::size_t at_;
};

void expectBof(const Record& r, std::uint32_t type) {
    need(r.id == kBof && r.payload.size() == 16, "substream does not start with a BOF");
    need(u16At(r.payload, 0) == 0x0600 && u16At(r.payload, 2) == type, "not a BIFF8 BOF of the right kind");
}

// The SST's strings, read across its CONTINUE records.
class SstReader {
public:
    // Expects the SST record first, then its CONTINUE records in order. The list must not be
    // empty, since left() indexes it at once.
    explicit SstReader(std::vector<Record> records) : records_(std::move(records)) {}

    void read(XlsWorkbook& book) {
        need(left() >= 8, "SST too short for its counts");
        book.sstCellCount = u32();
        const std::uint32_t unique = u32();
        // Each string takes at least 3 bytes (a two-byte count and an option byte), so one record
        // of 8224 bytes can claim at most 2741. Checking this before reserve() keeps a corrupt
        // count from asking for a huge allocation.
        need(unique <= records_.size() * kMaxPayload / 3, "SST claims more strings than it can hold");
        book.strings.reserve(unique);
        for (std::uint32_t k = 0; k < unique; ++k) {
            // Between strings a new record starts directly with the next string's count. Only a
            // string broken in its middle gets an extra option byte, which the inner loop reads.
            if (left() == 0) nextRecord();
            // Noted before the count is read, for checkExtSst. The 4 is the record header: the
            // first string of an SST at offset 1000 follows its 8 bytes of counts, so it starts at
            // 1000 + 4 + 8 = 1012.
            starts_.push_back({records_[r_].offset + 4 + at_, records_[r_].offset});
            need(left() >= 3, "a string's count and option byte are split across records");
            const std::uint32_t count = u16();
            bool wide = option();
            need(count == 0 || left() >= (wide ? 2u : 1u), "a string's first character is not with its header");
            std::u16string text;
            text.reserve(count);
            while (text.size() < count) {
                bool broke = false;
                if (left() == 0) {
                    nextRecord();
                    wide = option();  // each CONTINUE states the form of the characters it goes on with
                    broke = true;
                }
                // With 5 bytes left in a wide string, two units are taken and the odd byte
                // remains; the next pass stops here instead of joining it to the following record.
                need(!wide || left() != 1, "a UTF-16 unit is split across records");
                const std::size_t fit = wide ? left() / 2 : left();
                need(fit > 0, "a CONTINUE record carries no characters");
                const std::size_t take = std::min<std::size_t>(fit, count - text.size());
                const std::size_t before = text.size();
                const auto* bytes = reinterpret_cast<const unsigned char*>(records_[r_].payload.data() + at_);
                for (std::size_t i = 0; i < take; ++i)
                    text += wide ? static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : char16_t{bytes[i]};
                at_ += wide ? 2 * take : take;  // all within the record: take <= fit
                // Looks at the seam only: text[before - 1] is the last unit of the old record and
                // text[before] the first of the new one. Pairs inside a record need no check.
                need(!broke || before == 0 || !isHighSurrogate(text[before - 1]) || !isLowSurrogate(text[before]),
                     "a surrogate pair is split across records");
            }
            book.strings.push_back(std::move(text));
        }
        // The last string must use up the last record exactly, so neither spare bytes nor a spare
        // CONTINUE gets through.
        need(left() == 0 && r_ + 1 == records_.size(), "bytes after the last shared string");
    }

    struct Start {
        std::size_t stream;  // of the string's character count
        std::size_t record;  // of its record's header
    };
    const std::vector<Start>& starts() const { return starts_; }

private:
    std::size_t left() const { return records_[r_].payload.size() - at_; }
    void nextRecord() {
        need(r_ + 1 < records_.size(), "the SST ends inside a string");
        ++r_;
        at_ = 0;
    }
    std::uint32_t u8() { return u8At(records_[r_].payload, at_++); }
    std::uint32_t u16() {
        const std::uint32_t v = u16At(records_[r_].payload, at_);
        at_ += 2;
        return v;
    }
    std::uint32_t u32() {
        const std::uint32_t v = u32At(records_[r_].payload, at_);
        at_ += 4;
        return v;
    }
    bool option() {
        const std::uint32_t flags = u8();
        need((flags & ~1u) == 0, "a string with rich text, phonetic data or unknown option bits");
        return flags & 1u;
    }

    std::vector<Record> records_;
    std::size_t r_ = 0;
    std::size_t at_ = 0;
    std::vector<Start> starts_;
};

// EXTSST indexes the first string of every bucket. For 20 strings in buckets of 8 it must have (20
// + 7) / 8 = 3 entries, for strings 0, 8 and 16. The count check also keeps k * bucket below the
// number of starts.
void checkExtSst(const Record& r, const SstReader& sst, std::size_t unique) {
    need(r.payload.size() >= 2 && (r.payload.size() - 2) % 8 == 0, "EXTSST of odd size");
    const std::uint32_t bucket = u16At(r.payload, 0);
    need(bucket > 0, "EXTSST bucket size 0");
    const std::size_t entries = (r.payload.size() - 2) / 8;
    need(entries == (unique + bucket - 1) / bucket, "EXTSST bucket count disagrees with the strings");
    for (std::size_t k = 0; k < entries; ++k) {
        const auto& start = sst.starts()[k * bucket];
        need(u32At(r.payload, 2 + 8 * k) == start.stream, "EXTSST stream offset off its string");
        // The distance from the record's header to the string, so it includes the 4 header bytes:
        // 12 for the first string of the SST.
        need(u16At(r.payload, 6 + 8 * k) == start.stream - start.record, "EXTSST record offset off its string");
    }
}

}  // namespace

std::uint32_t u16At(std::string_view b, std::size_t at) { return u8At(b, at) | (u8At(b, at + 1) << 8); }
std::uint32_t u32At(std::string_view b, std::size_t at) { return u16At(b, at) | (u16At(b, at + 2) << 16); }

CompoundFile readCompoundFile(std::string_view file) { return Compound(file).read(); }

// Collects one substream: it stops after the first EOF record, which is included, or at the end of
// the stream if there is none.
std::vector<Record> readRecords(std::string_view stream, std::size_t from) {
    std::vector<Record> records;
    Records reader(stream, from);
    while (!reader.atEnd()) {
        records.push_back(reader.next());
        if (records.back().id == kEof) break;
    }
    return records;
}

std::string hexBytes(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Taking each byte as unsigned keeps b >> 4 within 0 to 15; a negative char would index before
    // the digits.
    for (unsigned char b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

XlsWorkbook readXlsWorkbook(std::string_view file) {
    // Kept in a named string because the Records objects below hold only views of it.
    const std::string stream = readCompoundFile(file).stream;
    XlsWorkbook book;
    struct Bound {
        std::uint32_t offset;
        std::string name;
    };
    std::vector<Bound> bounds;
    std::vector<std::uint32_t> xfFormats;
    bool sstSeen = false;
    bool extSstSeen = false;

    Records records(stream, 0);
    expectBof(records.next(), 0x0005);
    for (;;) {
        const Record r = records.next();
        if (r.id == kEof) break;
        need(r.id != kBof, "a BOF inside the globals");
        need(r.id != kContinue, "a CONTINUE that continues nothing");
        if (r.id == kXf) {
            // Stored in file order, so the position in the vector is the XF index that a cell
            // names.
            xfFormats.push_back(u16At(r.payload, 2));
        } else if (r.id == kBoundSheet) {
            need(!sstSeen, "BOUNDSHEET after the SST");
            need(r.payload.size() >= 8 && u8At(r.payload, 5) == 0, "not a worksheet BOUNDSHEET");
            const std::uint32_t length = u8At(r.payload, 6);
            const bool wide = u8At(r.payload, 7) & 1u;
            need(r.payload.size() == 8 + length * (wide ? 2u : 1u) && length >= 1 && length <= 31,
                 "bad sheet name length");
            std::string name;
            for (std::uint32_t i = 0; i < length; ++i) {
                const std::uint32_t c = wide ? u16At(r.payload, 8 + 2 * i) : u8At(r.payload, 8 + i);
                // Surrogates are refused, so every unit left is a whole character and three UTF-8
                // bytes are enough. For example U+6B4C becomes E6 AD 8C.
                need(c < 0xD800 || c > 0xDFFF, "a surrogate in a sheet name");
                // As UTF-8: one, two or three bytes for a character of the BMP.
                if (c < 0x80) {
                    name += static_cast<char>(c);
                } else if (c < 0x800) {
                    name += static_cast<char>(0xC0 | c >> 6);
                    name += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    name += static_cast<char>(0xE0 | c >> 12);
                    name += static_cast<char>(0x80 | (c >> 6 & 0x3F));
                    name += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            bounds.push_back({u32At(r.payload, 0), name});
        } else if (r.id == kSst) {
            need(!sstSeen, "two SST records");
            sstSeen = true;
            // Gathers the SST and the run of CONTINUE records right after it. Peeking leaves the
            // first record of another kind for next(), which must then find the EXTSST.
            std::vector<Record> parts{r};
            while (!records.atEnd() && records.peekId() == kContinue) parts.push_back(records.next());
            SstReader sst(std::move(parts));
            sst.read(book);
            const Record ext = records.next();
            need(ext.id == kExtSst, "the SST is not followed by EXTSST");
            checkExtSst(ext, sst, book.strings.size());
            extSstSeen = true;
        } else if (r.id == kExtSst) {
            // The EXTSST in its proper place was consumed together with the SST above, so one that
            // arrives here is out of place.
            need(false, "EXTSST without an SST");
        }
    }
    need(sstSeen && extSstSeen, "no shared string table");
    need(!bounds.empty(), "no worksheet");

    std::size_t cellTotal = 0;
    // Just past the globals' EOF. Each sheet must start exactly at this point and then moves it
    // past its own EOF, so sheets lie without gaps or overlaps in BOUNDSHEET order.
    std::size_t end = records.position();
    for (const Bound& bound : bounds) {
        if (bound.offset != end) fault("worksheet " + bound.name + " does not start where the previous substream ends");
        Records sheetRecords(stream, bound.offset);
        expectBof(sheetRecords.next(), 0x0010);
        XlsSheet sheet;
        sheet.name = bound.name;
        bool dimensions = false;
        for (;;) {
            const Record r = sheetRecords.next();
            if (r.id == kEof) break;
            need(r.id != kBof && r.id != kContinue, "unexpected BOF or CONTINUE in a worksheet");
            if (r.id == kDimensions) {
                need(!dimensions && r.payload.size() == 14, "bad or repeated DIMENSIONS");
                dimensions = true;
                // The begin values are inclusive and the end values exclusive. Equal values are
                // allowed and describe an empty range, in which no cell can pass the check below.
                sheet.rowBegin = u32At(r.payload, 0);
                sheet.rowEnd = u32At(r.payload, 4);
                sheet.columnBegin = u16At(r.payload, 8);
                sheet.columnEnd = u16At(r.payload, 10);
                need(sheet.rowBegin <= sheet.rowEnd && sheet.rowEnd <= 65536 && sheet.columnBegin <= sheet.columnEnd &&
                         sheet.columnEnd <= 256,
                     "DIMENSIONS out of range");
            } else if (r.id == kLabelSst) {
                need(dimensions, "a cell before DIMENSIONS");
                need(r.payload.size() == 10, "bad LABELSST size");
                const XlsCell cell{u16At(r.payload, 0), u16At(r.payload, 2), u32At(r.payload, 6)};
                const std::uint32_t xf = u16At(r.payload, 4);
                // The size test comes first and guards the lookup. A cell passes only if its XF
                // uses the text format, so that its content is not taken for a number or date.
                need(xf < xfFormats.size() && xfFormats[xf] == kTextFormat, "a cell not formatted as text");
                need(cell.stringIndex < book.strings.size(), "a cell's string index past the SST");
                need(cell.row >= sheet.rowBegin && cell.row < sheet.rowEnd && cell.column >= sheet.columnBegin &&
                         cell.column < sheet.columnEnd,
                     "a cell outside DIMENSIONS");
                if (!sheet.cells.empty()) {
                    const XlsCell& last = sheet.cells.back();
                    // Cells must go row by row with rising columns: after (3, 5) may come (3, 6)
                    // or (4, 0). As the order is strict, comparing with the last cell alone also
                    // rules out duplicates.
                    need(cell.row > last.row || (cell.row == last.row && cell.column > last.column),
                         "cells out of order or repeated");
                }
                sheet.cells.push_back(cell);
            }
        }
        need(dimensions, "a worksheet without DIMENSIONS");
        cellTotal += sheet.cells.size();
        book.sheets.push_back(std::move(sheet));
        end = sheetRecords.position();
    }
    // The SST's first count is of uses, not of distinct strings: one string shown in three cells
    // counts three times. It covers all sheets, so it can be checked only after the last one.
    need(cellTotal == book.sstCellCount, "the SST's cell count disagrees with the cells");
    // Zero bytes are allowed here, because a small workbook has to be padded to reach the 4096
    // bytes that Compound demands of the stream.
    for (std::size_t i = end; i < stream.size(); ++i) need(stream[i] == 0, "stray bytes after the last worksheet");
    return book;
}

}  // namespace karvelo::xlsread
