#include "core/formats/pdf/pdf_objects.h"

#include "core/formats/pdf/pdf_content.h"
#include "core/formats/pdf/pdf_syntax.h"

namespace karvelo::pdf {

void catalog(std::string& out, int pageTree, std::string_view language) {
    out += "<< /Type /Catalog /Pages ";
    appendPdfReference(out, pageTree);
    out += " /Lang ";
    appendPdfLiteralString(out, language);
    out += " /ViewerPreferences << /DisplayDocTitle true >> >>";
}

void pageTree(std::string& out, std::span<const int> kids, double width, double height, int font) {
    out += "<< /Type /Pages /Count ";
    appendPdfInteger(out, kids.size());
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

void page(std::string& out, int parent, int contents) {
    out += "<< /Type /Page /Parent ";
    appendPdfReference(out, parent);
    out += " /Contents ";
    appendPdfReference(out, contents);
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
