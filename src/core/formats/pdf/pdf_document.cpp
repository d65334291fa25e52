/*
 * Hands out object numbers first and writes the bodies later, so objects can refer to each other
 * in whatever order they reach the sink. The constructor takes the shared numbers, pages pass
 * through pages_ as they come, and finish() writes the rest. It can succeed only once, since file_
 * rejects an object written twice.
 */
#include "core/formats/pdf/pdf_document.h"

#include <utility>
#include <vector>

#include "core/formats/pdf/pdf_font.h"
#include "core/formats/pdf/pdf_objects.h"

namespace karvelo {

PdfDocument::Shared PdfDocument::reserve(PdfFile& file) {
    Shared shared{};
    shared.catalog = file.reserve();
    shared.pageTree = file.reserve();
    shared.font = file.reserve();
    shared.info = file.reserve();
    return shared;
}

// Relies on the members' declaration order: reserve() needs a built file_, and pages_ needs the
// number in shared_.
PdfDocument::PdfDocument(ByteSink& sink, PdfDocumentInfo info, int pageCount)
    : info_(std::move(info)), file_(sink), shared_(reserve(file_)), pages_(file_, shared_.pageTree, pageCount) {}

// Siblings are all numbered before one is written, so each can name the next; children are written
// before their parent, which names their first and last. If items 10 and 11 are reserved and the
// first has children 12 to 14, item 10 gets previous 0, next 11, first 12, last 14, count 3.
void PdfDocument::writeItems(const std::vector<PdfOutlineItem>& items, int parent, std::vector<int>& numbers) {
    numbers.clear();
    for (std::size_t i = 0; i < items.size(); ++i) numbers.push_back(file_.reserve());
    std::vector<int> inner;
    std::string body;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const PdfOutlineItem& item = items[i];
        writeItems(item.items, numbers[i], inner);
        body.clear();
        pdf::outlineItem(body, item.title, parent, i > 0 ? numbers[i - 1] : 0,
                         i + 1 < items.size() ? numbers[i + 1] : 0, inner.empty() ? 0 : inner.front(),
                         inner.empty() ? 0 : inner.back(), static_cast<int>(inner.size()), pages_.pageObject(item.page),
                         item.top);
        file_.object(numbers[i], body);
    }
}

Outcome PdfDocument::finish(PdfFont& font, const std::string& path, const std::vector<PdfOutlineItem>& outline) {
    const std::vector<int> pages = pages_.finish();
    // A failure here returns before the cross-reference table, leaving the sink with an incomplete
    // file.
    if (Outcome fonts = font.writeObjects(file_, shared_.font, path); !fonts) return fonts;
    std::string body;
    pdf::pageTree(body, pages, info_.pageWidth, info_.pageHeight, shared_.font);
    file_.object(shared_.pageTree, body);
    int outlines = 0;
    if (!outline.empty()) {
        // The items of the top level shown, theirs closed.
        outlines = file_.reserve();
        std::vector<int> top;
        writeItems(outline, outlines, top);
        body.clear();
        pdf::outlines(body, top.front(), top.back(), static_cast<int>(top.size()));
        file_.object(outlines, body);
    }
    body.clear();
    pdf::catalog(body, shared_.pageTree, info_.language, outlines);
    file_.object(shared_.catalog, body);
    body.clear();
    pdf::info(body, info_.title, info_.producer);
    file_.object(shared_.info, body);
    file_.finish(shared_.catalog, shared_.info);
    return {};
}

}  // namespace karvelo
