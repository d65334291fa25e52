// A PDF file written front to back through a byte sink: numbered objects in
// any order, streams compressed with zlib, then the cross-reference table
// and the trailer. The file's structure only; what the objects say is the
// caller's (pdf_objects.h for the document's own, pdf_syntax.h for how
// values are spelled).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/byte_sink.h"

namespace karvelo {

class PdfFile {
public:
    // Writes the header into `sink`, which must stay alive as long as this.
    explicit PdfFile(ByteSink& sink);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // A new object number, to refer to before the object is written.
    int reserve();
    // Writes object `number`, its body as given ("<< ... >>", "[...]", ...).
    void object(int number, std::string_view body);
    // Writes object `number` as a stream of `data`, compressed unless
    // `compress` is false; `dictionary` holds the entries besides /Length
    // and /Filter ("/Type /XObject ...", or empty).
    void stream(int number, std::string_view dictionary, std::string_view data, bool compress = true);
    // Writes the cross-reference table and the trailer. Every reserved
    // object must have been written.
    void finish(int catalog, int info);

    // For the caller's own measures: every object written so far.
    std::uint64_t size() const { return sink_.position(); }

private:
    struct Deflater;

    void begin(int number);

    ByteSink& sink_;
    std::vector<std::uint64_t> offsets_;  // by object number; 0 for object 0
    std::unique_ptr<Deflater> deflater_;  // one compressor for every stream, made once
    std::string compressed_;
};

}  // namespace karvelo
