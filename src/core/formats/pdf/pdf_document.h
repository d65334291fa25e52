// A document of pages of one size drawn in one embedded font: the file's
// skeleton around them. The catalog, the page tree, the font, the document
// information and the pages' own objects are reserved first, so that every
// page can name them and link to any other; the pages are written as they
// come (PdfPages); finish() writes the font, the page tree, the outline, the
// catalog and the information, then the cross-reference table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// An item of the document's outline (its bookmarks): its title, the page
// (from 1) and the place on it (its top) it leads to, and its own items,
// shown closed.
struct PdfOutlineItem {
    std::u16string title;
    int page = 1;
    double top = 0;
    std::vector<PdfOutlineItem> items;
};

class PdfDocument {
public:
    // Writes the header into `sink`, which must stay alive as long as this;
    // the document will have `pageCount` pages.
    PdfDocument(ByteSink& sink, PdfDocumentInfo info, int pageCount);
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // The next page's content stream and its links; gives back room for the
    // page after (PdfPages::add).
    std::string addPage(std::string content, std::vector<PdfLink> links = {}) {
        return pages_.add(std::move(content), std::move(links));
    }
    // After the last page: `font`'s objects and the document's own, the
    // outline where there is one (shown when the document opens), then the
    // cross-reference table. A failure of the font's subsetter is the
    // document's at `path`.
    Outcome finish(PdfFont& font, const std::string& path, const std::vector<PdfOutlineItem>& outline = {});

private:
    struct Shared {
        int catalog, pageTree, font, info;
    };
    static Shared reserve(PdfFile& file);
    // Items and their own items, under `parent`; how many there are, open.
    void writeItems(const std::vector<PdfOutlineItem>& items, int parent, std::vector<int>& numbers);

    PdfDocumentInfo info_;
    PdfFile file_;
    Shared shared_;
    PdfPages pages_;
};

}  // namespace karvelo
