// The document's own dictionaries (PDF 1.7, 7.7): the catalog, the page tree,
// a page and the document information, and what a reader finds its way by
// (12.3): the outline's items and links on a page; one small writer each,
// appending the object's body to the string it is given, so that a test can
// check one dictionary's bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace karvelo::pdf {

// Catalog: the document's root, its page tree and language; the viewer's
// title bar shows the document's title rather than the file's name. With an
// outline (`outlines` not 0) the viewer opens with it shown. The pages are
// labelled with their numbers from 1, as the pages print them.
void catalog(std::string& out, int pageTree, std::string_view language, int outlines = 0);
// Pages: the page tree, one level of `kids`; the size every page has and the
// one font (object `font`) every page's content draws with.
void pageTree(std::string& out, std::span<const int> kids, double width, double height, int font);
// Page: a page of the tree `parent`, drawn by the content stream `contents`,
// with the annotations `annotations` (links).
void page(std::string& out, int parent, int contents, std::span<const int> annotations = {});
// A destination: page object `page` with its top at `top`, the reader's
// zoom and left edge kept ([page /XYZ null top null]).
void destination(std::string& out, int page, double top);
// Annot: a link over the rectangle (x1, y1)–(x2, y2), without a border, to
// page object `page` at `top`.
void link(std::string& out, double x1, double y1, double x2, double y2, int page, double top);
// Outlines: the outline's root, its first and last item and how many are
// shown open.
void outlines(std::string& out, int first, int last, int count);
// An outline item titled `title` under `parent`, between `previous` and
// `next` (0: none), its items `first` to `last` (0: none) shown closed
// (`count` of them), leading to page object `page` at `top`.
void outlineItem(std::string& out, std::u16string_view title, int parent, int previous, int next, int first, int last,
                 int count, int page, double top);
// Info: the document's title and the program that made it.
void info(std::string& out, std::u16string_view title, std::string_view producer);

}  // namespace karvelo::pdf
