// The file's skeleton: header, objects at recorded offsets, the
// cross-reference table of fixed 20-byte entries, the trailer.
#include "core/formats/pdf/pdf_file.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "core/formats/pdf/pdf_libraries.h"
#include "core/formats/pdf/pdf_syntax.h"

namespace karvelo {
namespace {

// Pages are compressed as they are written, one after another, in the zlib
// format FlateDecode reads, by libdeflate: level 1 is the fastest.
constexpr int kCompressionLevel = 1;

}  // namespace

// The compressor keeps its tables between streams: made once, not for every page.
struct PdfFile::Deflater {
    // Throws when the libraries cannot be loaded. A failed compressor allocation leaves a null
    // pointer instead, which stream() reports once it has to compress.
    Deflater() {
        std::string why;
        lib = pdf::libraries(&why);
        if (!lib) throw std::runtime_error(why);
        compressor = lib->libdeflate_alloc_compressor(kCompressionLevel);
    }
    ~Deflater() {
        if (compressor) lib->libdeflate_free_compressor(compressor);
    }
    const pdf::Libraries* lib = nullptr;
    libdeflate_compressor* compressor = nullptr;
};

// Defined here, where Deflater is complete, because unique_ptr needs the full type to delete it.
PdfFile::~PdfFile() = default;

PdfFile::PdfFile(ByteSink& sink) : sink_(sink), deflater_(std::make_unique<Deflater>()) {
    // The index in offsets_ is the object number. Entry 0 is the head of the free list, so
    // reserve() starts at 1 and 0 can mean "no object".
    offsets_.push_back(0);
    // The second line's bytes above 127 tell transfer programs the file is binary.
    sink_.put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::reserve() {
    // Offset 0 marks a number as reserved but not yet written; the header comes first, so no
    // object starts there.
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

void PdfFile::begin(int number) {
    if (number <= 0 || static_cast<std::size_t>(number) >= offsets_.size() || offsets_[number] != 0)
        throw std::logic_error("写入了未预留或重复的 PDF 对象");
    // Taken before the object's head goes out, since the table must point at the number itself. In
    // a fresh sink the 15-byte header puts the first object at offset 15.
    offsets_[number] = sink_.position();
    std::string head;
    appendPdfInteger(head, static_cast<std::uint64_t>(number));
    head += " 0 obj\n";
    sink_.put(head);
}

void PdfFile::object(int number, std::string_view body) {
    begin(number);
    sink_.put(body);
    sink_.put("\nendobj\n");
}

// The dictionary's entries come without their << >>, which are added here. The data is compressed
// into compressed_, whose room is reused by the next call, before the head is written, because
// /Length must give the bytes as stored.
void PdfFile::stream(int number, std::string_view dictionary, std::string_view data, bool compress) {
    begin(number);
    std::string_view bytes = data;
    if (compress) {
        libdeflate_compressor* compressor = deflater_->compressor;
        if (compressor == nullptr) throw std::bad_alloc();
        const pdf::Libraries& lib = *deflater_->lib;
        compressed_.resize(lib.libdeflate_zlib_compress_bound(compressor, data.size()));
        // libdeflate returns 0 when the output does not fit, which the bound above rules out for a
        // valid call.
        const std::size_t size =
            lib.libdeflate_zlib_compress(compressor, data.data(), data.size(), compressed_.data(), compressed_.size());
        if (size == 0) throw std::runtime_error("PDF 流无法压缩");
        bytes = std::string_view(compressed_.data(), size);
    }
    std::string head = "<< ";
    if (!dictionary.empty()) {
        head += dictionary;
        head += ' ';
    }
    if (compress) head += "/Filter /FlateDecode ";
    head += "/Length ";
    appendPdfInteger(head, bytes.size());
    head += " >>\nstream\n";
    sink_.put(head);
    sink_.put(bytes);
    sink_.put("\nendstream\nendobj\n");
}

void PdfFile::finish(int catalog, int info) {
    // The start of the table, kept for startxref, so it is read before "xref" is put.
    const std::uint64_t table = sink_.position();
    std::string out = "xref\n0 ";
    // Counts entry 0 too: four reserved objects give "0 5" here and /Size 5 in the trailer.
    appendPdfInteger(out, offsets_.size());
    out += "\n0000000000 65535 f\r\n";
    sink_.put(out);
    char entry[32];
    for (std::size_t n = 1; n < offsets_.size(); ++n) {
        // Every reserved number must have been written by now. The table's head is already out
        // when this throws, so the output is then unfinished.
        if (offsets_[n] == 0) throw std::logic_error("预留的 PDF 对象没有写入");
        // Ten digits, five digits, the letter, two spaces and CR LF make 20 bytes: offset 15
        // becomes "0000000015 00000 n".
        std::snprintf(entry, sizeof entry, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offsets_[n]));
        sink_.put(std::string_view(entry, 20));
    }
    out = "trailer\n<< /Size ";
    appendPdfInteger(out, offsets_.size());
    out += " /Root ";
    appendPdfReference(out, catalog);
    out += " /Info ";
    appendPdfReference(out, info);
    out += " >>\nstartxref\n";
    appendPdfInteger(out, table);
    out += "\n%%EOF\n";
    sink_.put(out);
}

}  // namespace karvelo
