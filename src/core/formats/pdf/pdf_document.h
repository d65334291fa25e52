// A document of pages of one size drawn in one embedded font: the file's
// skeleton around them. The catalog, the page tree, the font and the
// document information are reserved first, so that every page can name
// them; the pages are written as they come (PdfPages); finish() writes the
// font, the page tree, the catalog and the information, then the
// cross-reference table.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/failure.h"
#include "core/formats/pdf/pdf_file.h"
#include "core/formats/pdf/pdf_pages.h"

namespace karvelo {

class ByteSink;
class PdfFont;

struct PdfDocumentInfo {
    std::u16string title;
    std::string producer;            // the program, with its version
    std::string language = "zh-CN";  // BCP 47, for readers that speak the text
    double pageWidth = 0;            // points
    double pageHeight = 0;
};

class PdfDocument {
public:
    // Writes the header into `sink`, which must stay alive as long as this.
    PdfDocument(ByteSink& sink, PdfDocumentInfo info);
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The next page's content stream; gives back room for the page after
    // (PdfPages::add).
    std::string addPage(std::string content) { return pages_.add(std::move(content)); }
    // After the last page: `font`'s objects and the document's own, then the
    // cross-reference table. A failure of the font's subsetter is the
    // document's at `path`.
    Outcome finish(PdfFont& font, const std::string& path);

private:
    struct Shared {
        int catalog, pageTree, font, info;
    };
    static Shared reserve(PdfFile& file);

    PdfDocumentInfo info_;
    PdfFile file_;
    Shared shared_;
    PdfPages pages_;
};

}  // namespace karvelo
