/*
 * Spells PDF dictionary bodies as text at the end of the caller's string. Nothing here clears that
 * string, so a caller reusing one buffer empties it between objects, as PdfPages::write does.
 * Objects refer to one another by number alone, so a body may name an object written later. Links
 * and outline items both spell their target through destination().
 */
#include "core/formats/pdf/pdf_objects.h"

#include "core/formats/pdf/pdf_content.h"
#include "core/formats/pdf/pdf_syntax.h"

namespace karvelo::pdf {

void catalog(std::string& out, int pageTree, std::string_view language, int outlines) {
    out += "<< /Type /Catalog /Pages ";
    appendPdfReference(out, pageTree);
    // Object 0 is never a usable object in a PDF, so 0 is free to mean no outline.
    if (outlines != 0) {
        out += " /Outlines ";
        appendPdfReference(out, outlines);
        out += " /PageMode /UseOutlines";
    }
    // One label range from page index 0 in decimal style: index 0 shows as 1, index 11 as 12.
    out += " /PageLabels << /Nums [0 << /S /D >>] >> /Lang ";
    appendPdfLiteralString(out, language);
    out += " /ViewerPreferences << /DisplayDocTitle true >> >>";
}

void pageTree(std::string& out, std::span<const int> kids, double width, double height, int font) {
    out += "<< /Type /Pages /Count ";
    // The size of `kids` is the page count only while each kid is itself a page; nested tree nodes
    // would need their leaves counted.
    appendPdfInteger(out, kids.size());
    // Pages inherit the size and resources from this node, which is why page() writes neither.
    out += " /MediaBox [0 0 ";
    appendPdfNumber(out, width);
    out += ' ';
    appendPdfNumber(out, height);
    out += "] /Resources << /Font << /";
    out += kPdfFontResource;
    out += ' ';
    appendPdfReference(out, font);
    out += " >> >> /Kids [\n";
    for (const int kid : kids) {
        appendPdfReference(out, kid);
        out += '\n';
    }
    out += "] >>";
}

void page(std::string& out, int parent, int contents, std::span<const int> annotations) {
    out += "<< /Type /Page /Parent ";
    appendPdfReference(out, parent);
    out += " /Contents ";
    appendPdfReference(out, contents);
    if (!annotations.empty()) {
        out += " /Annots [";
        for (std::size_t i = 0; i < annotations.size(); ++i) {
            if (i > 0) out += ' ';
            appendPdfReference(out, annotations[i]);
        }
        out += ']';
    }
    out += " >>";
}

void destination(std::string& out, int page, double top) {
    out += '[';
    appendPdfReference(out, page);
    out += " /XYZ null ";
    appendPdfNumber(out, top);
    out += " null]";
}

void link(std::string& out, double x1, double y1, double x2, double y2, int page, double top) {
    out += "<< /Type /Annot /Subtype /Link /Rect [";
    const double corners[] = {x1, y1, x2, y2};
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) out += ' ';
        appendPdfNumber(out, corners[i]);
    }
    out += "] /Border [0 0 0] /Dest ";
    destination(out, page, top);
    out += " >>";
}

void outlines(std::string& out, int first, int last, int count) {
    out += "<< /Type /Outlines /First ";
    appendPdfReference(out, first);
    out += " /Last ";
    appendPdfReference(out, last);
    out += " /Count ";
    // `count` must not be negative: the cast would turn -1 into 18446744073709551615.
    appendPdfInteger(out, static_cast<std::uint64_t>(count));
    out += " >>";
}

void outlineItem(std::string& out, std::u16string_view title, int parent, int previous, int next, int first, int last,
                 int count, int page, double top) {
    out += "<< /Title ";
    out += pdfTextString(title);
    out += " /Parent ";
    appendPdfReference(out, parent);
    // Leaves the whole entry out for 0, so a first sibling has no /Prev and a childless item no
    // /First or /Last.
    const auto entry = [&](std::string_view key, int object) {
        if (object == 0) return;
        out += key;
        appendPdfReference(out, object);
    };
    entry(" /Prev ", previous);
    entry(" /Next ", next);
    entry(" /First ", first);
    entry(" /Last ", last);
    if (first != 0) {
        // The minus sign is written as text because the number after it is unsigned: a `count` of
        // 3 gives "/Count -3". Without children `count` is ignored.
        out += " /Count -";  // shown closed
        appendPdfInteger(out, static_cast<std::uint64_t>(count));
    }
    out += " /Dest ";
    destination(out, page, top);
    out += " >>";
}

void info(std::string& out, std::u16string_view title, std::string_view producer) {
    out += "<< /Title ";
    out += pdfTextString(title);
    out += " /Producer ";
    appendPdfLiteralString(out, producer);
    out += " >>";
}

}  // namespace karvelo::pdf
