// The document's own dictionaries (PDF 1.7, 7.7): the catalog, the page tree,
// a page and the document information, one small writer each, appending the
// object's body to the string it is given, so that a test can check one
// dictionary's bytes.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace karvelo::pdf {

// Catalog: the document's root, its page tree and language; the viewer's
// title bar shows the document's title rather than the file's name.
void catalog(std::string& out, int pageTree, std::string_view language);
// Pages: the page tree, one level of `kids`; the size every page has and the
// one font (object `font`) every page's content draws with.
void pageTree(std::string& out, std::span<const int> kids, double width, double height, int font);
// Page: a page of the tree `parent`, drawn by the content stream `contents`.
void page(std::string& out, int parent, int contents);
// Info: the document's title and the program that made it.
void info(std::string& out, std::u16string_view title, std::string_view producer);

}  // namespace karvelo::pdf
