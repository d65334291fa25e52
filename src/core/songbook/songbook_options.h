// What a venue chooses for its songbook: which languages in which order, the
// singer index (full, compact or none), the paper, the columns, the body's
// type size, a binding margin on the inner edge and the venue's name. The
// default is the book as it was always printed (A4, two columns, 9 pt, the
// full index, every language). The window's dialog and the batch tool's
// options make the same value; the measures the layout works with follow
// from it (songbookGeometry).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/failure.h"
#include "core/songbook/songbook_geometry.h"

namespace karvelo {

enum class SongbookPaper { A4, A5, B5 };

// The singer index: each song on a line under its singer (full), each
// singer's codes beside the name (compact, a fraction of the pages), or none.
enum class SongbookIndex { Full, Compact, None };

struct SongbookOptions {
    SongbookPaper paper = SongbookPaper::A4;
    int columns = 2;      // kFewestColumns to kMostColumns
    double typeSize = 9;  // the songs' lines, in points: one of kTypeSizes
    SongbookIndex index = SongbookIndex::Full;
    // The languages printed, in this order (UTF-8, as the book names them or
    // any spelling that reads alike: 國語 for 国语); empty: every language,
    // in the usual order (songbook_scope.h).
    std::vector<std::string> languages;
    double bindingMargin = 0;  // millimetres, added to the inner edge: the left of odd pages, the right of even ones
    std::string venue;         // UTF-8; on the first page and in every running header; empty: none
    bool operator==(const SongbookOptions&) const = default;
};

inline constexpr int kFewestColumns = 1;
inline constexpr int kMostColumns = 3;
inline constexpr double kMostBindingMargin = 20;  // millimetres

// The type sizes offered, in points, with their Chinese names.
struct TypeSize {
    double points;
    std::string_view name;  // UTF-8
};
inline constexpr TypeSize kTypeSizes[] = {{9, "小五"}, {10.5, "五号"}, {12, "小四"}};

// The papers offered: the name the batch tool takes and its size in points.
struct PaperSize {
    SongbookPaper paper;
    std::string_view name;
    double width, height;
    double margin, gutter;  // the outer margins (left and right), between two columns
};
inline constexpr PaperSize kPaperSizes[] = {
    {SongbookPaper::A4, "A4", 595.28, 841.89, 40, 20},
    {SongbookPaper::A5, "A5", 419.53, 595.28, 28, 14},
    {SongbookPaper::B5, "B5", 515.91, 728.50, 35, 17},
};

const PaperSize& paperSize(SongbookPaper paper);

// The book's measures for these options; a compact index's codes a line
// follow from the codes' room, which the book's widest code sets
// (widestCode(), thousandths of the type size).
SongbookGeometry songbookGeometry(const SongbookOptions& options, long widestCode = 0);

// The batch tool's option values read, a value out of its range refused
// with a failure naming the option and the value: paper A4, A5 or B5 (any
// case), columns 1 to 3, a type size of kTypeSizes by its points or its
// name, index full, compact or none, a binding margin of 0 to 20 mm, and a
// list of languages separated by commas, none empty, none named twice.
Outcome readPaper(std::string_view option, std::string_view value, SongbookPaper& paper);
Outcome readColumns(std::string_view option, std::string_view value, int& columns);
Outcome readTypeSize(std::string_view option, std::string_view value, double& size);
Outcome readIndex(std::string_view option, std::string_view value, SongbookIndex& index);
Outcome readBindingMargin(std::string_view option, std::string_view value, double& millimetres);
Outcome readLanguages(std::string_view option, std::string_view value, std::vector<std::string>& languages);

}  // namespace karvelo
