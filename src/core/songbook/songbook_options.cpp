// The measures follow the first book's: its A4 page, its 9 pt lines. On
// other paper the page's parts keep their distances from the top and the
// bottom edge; in a larger type every measure of a line (its height, the
// headings', the codes' room) grows in proportion, and a column holds the
// lines that fit above the lowest baseline the first book had.
#include "core/songbook/songbook_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace karvelo {
namespace {

// The first book's page, whose top parts stand so far below its top edge.
constexpr double kFirstPageHeight = 841.89;
constexpr double kFirstTypeSize = 9;
constexpr double kLowestBaseline = 60;  // a column's and the contents' last line, above the footer
constexpr double kPointsPerMillimetre = 72 / 25.4;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A number in decimal digits, a point and more digits allowed; nothing else.
bool readNumber(std::string_view text, double& value) {
    if (text.empty() || text.size() > 16) return false;
    for (const char c : text)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

Failure refused(FailureKind kind, std::string_view option, std::string_view value) {
    return Failure{kind, std::string(option), std::string(value)};
}

}  // namespace

const PaperSize& paperSize(SongbookPaper paper) {
    for (const PaperSize& size : kPaperSizes)
        if (size.paper == paper) return size;
    return kPaperSizes[0];
}

SongbookGeometry songbookGeometry(const SongbookOptions& options, long widestCode) {
    SongbookGeometry g;
    const PaperSize& paper = paperSize(options.paper);
    g.pageWidth = paper.width;
    g.pageHeight = paper.height;
    g.margin = paper.margin;
    g.gutter = paper.gutter;
    g.columns = std::clamp(options.columns, kFewestColumns, kMostColumns);
    g.binding = std::clamp(options.bindingMargin, 0.0, kMostBindingMargin) * kPointsPerMillimetre;

    // From the top edge, as on the first page.
    const double down = kFirstPageHeight - g.pageHeight;
    for (double* fromTop : {&g.headerBaseline, &g.headerRule, &g.firstBaseline, &g.venueBaseline, &g.titleBaseline,
                            &g.dateBaseline, &g.countBaseline, &g.contentsTitleBaseline, &g.contentsTitleRule,
                            &g.contentsFirstBaseline, &g.contentsMoreBaseline})
        *fromTop -= down;

    // A line's measures in proportion to its type.
    const double scale = options.typeSize / kFirstTypeSize;
    g.songSize = options.typeSize;
    for (double* measure : {&g.lineHeight, &g.headingSize, &g.sectionSize, &g.singerSize, &g.codeRoom, &g.fieldGap,
                            &g.indexIndent, &g.headingLift, &g.headingRuleDrop, &g.contentsSize, &g.contentsStep})
        *measure *= scale;
    g.linesPerColumn = static_cast<int>(std::floor((g.firstBaseline - kLowestBaseline) / g.lineHeight + 1e-9)) + 1;
    g.contentsLastBaseline = kLowestBaseline;

    if (options.index == SongbookIndex::Compact) {
        // The codes' room: the widest code, at least codeRoom, at most what
        // the name leaves, even where that is less than codeRoom (the
        // narrowest columns; a wider code is then drawn smaller).
        const double codes = g.columnWidth() * (1 - g.compactNameShare);
        g.compactCodeRoom =
            std::clamp(static_cast<double>(widestCode) * g.songSize / 1000, std::min(g.codeRoom, codes), codes);
        g.compactCodes =
            std::max(1, static_cast<int>(std::floor((codes + g.fieldGap) / (g.compactCodeRoom + g.fieldGap))));
    }
    return g;
}

Outcome readPaper(std::string_view option, std::string_view value, SongbookPaper& paper) {
    for (const PaperSize& size : kPaperSizes)
        if (lower(value) == lower(size.name)) {
            paper = size.paper;
            return {};
        }
    return refused(FailureKind::SongbookPaperRefused, option, value);
}

Outcome readColumns(std::string_view option, std::string_view value, int& columns) {
    double number = 0;
    if (!readNumber(value, number) || number != std::floor(number) || number < kFewestColumns || number > kMostColumns)
        return refused(FailureKind::SongbookColumnsRefused, option, value);
    columns = static_cast<int>(number);
    return {};
}

Outcome readTypeSize(std::string_view option, std::string_view value, double& size) {
    double number = -1;
    readNumber(value, number);
    for (const TypeSize& offered : kTypeSizes)
        if (number == offered.points || value == offered.name) {
            size = offered.points;
            return {};
        }
    return refused(FailureKind::SongbookTypeSizeRefused, option, value);
}

Outcome readIndex(std::string_view option, std::string_view value, SongbookIndex& index) {
    const std::string word = lower(value);
    if (word == "full")
        index = SongbookIndex::Full;
    else if (word == "compact")
        index = SongbookIndex::Compact;
    else if (word == "none")
        index = SongbookIndex::None;
    else
        return refused(FailureKind::SongbookIndexRefused, option, value);
    return {};
}

Outcome readBindingMargin(std::string_view option, std::string_view value, double& millimetres) {
    double number = 0;
    if (!readNumber(value, number) || number > kMostBindingMargin)
        return refused(FailureKind::SongbookMarginRefused, option, value);
    millimetres = number;
    return {};
}

Outcome readLanguages(std::string_view option, std::string_view given, std::vector<std::string>& languages) {
    // The full-width comma a Chinese keyboard types counts as one.
    constexpr std::string_view kFullWidthComma = "，";
    std::string commas;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given.substr(i, kFullWidthComma.size()) == kFullWidthComma) {
            commas += ',';
            i += kFullWidthComma.size() - 1;
        } else {
            commas += given[i];
        }
    }
    const std::string_view value = commas;
    std::vector<std::string> names;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = value.find(',', from);
        std::string_view name =
            value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name.empty() || std::find(names.begin(), names.end(), name) != names.end())
            return refused(FailureKind::SongbookLanguagesRefused, option, given);
        names.emplace_back(name);
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    languages = std::move(names);
    return {};
}

}  // namespace karvelo
