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

PdfDocument::PdfDocument(ByteSink& sink, PdfDocumentInfo info)
    : info_(std::move(info)), file_(sink), shared_(reserve(file_)), pages_(file_, shared_.pageTree) {}

Outcome PdfDocument::finish(PdfFont& font, const std::string& path) {
    const std::vector<int> pages = pages_.finish();
    if (Outcome fonts = font.writeObjects(file_, shared_.font, path); !fonts) return fonts;
    std::string body;
    pdf::pageTree(body, pages, info_.pageWidth, info_.pageHeight, shared_.font);
    file_.object(shared_.pageTree, body);
    body.clear();
    pdf::catalog(body, shared_.pageTree, info_.language);
    file_.object(shared_.catalog, body);
    body.clear();
    pdf::info(body, info_.title, info_.producer);
    file_.object(shared_.info, body);
    file_.finish(shared_.catalog, shared_.info);
    return {};
}

}  // namespace karvelo
