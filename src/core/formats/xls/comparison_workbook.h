// The workbook of a comparison with the previous catalogue: sheet "新歌",
// the new songs as the detail export writes songs (its header, the nine
// columns); then "下架", the songs the previous catalogue had and the list
// lacks (their code alone where it was a code file); "变更", one row for
// each cell that changed (the code, the title now, the column, the cell
// before and now); and "编码重复", each row of a code that stands more than
// once in the list (its row number in the list, then its nine columns).
// Every sheet goes on as "NAME (2)", ... past 65,535 rows.
#pragma once

#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/formats/xls/song_workbook.h"

namespace karvelo {

struct CatalogueComparison;
struct PreviousCatalogue;
class SongList;

inline constexpr std::u16string_view kNewSongsSheet = u"新歌";
inline constexpr std::u16string_view kRemovedSongsSheet = u"下架";
inline constexpr std::u16string_view kChangedSongsSheet = u"变更";
inline constexpr std::u16string_view kRepeatedCodesSheet = u"编码重复";

// Writes the workbook, all or nothing, as writeSongWorkbook does; progress
// counts the rows of all sheets. Cut cells are named by their sheet.
Outcome writeComparisonWorkbook(const SongList& list, const PreviousCatalogue& previous,
                                const CatalogueComparison& comparison, const std::string& path,
                                const XlsRowProgress& progress = {}, std::vector<CutCell>* cuts = nullptr);

}  // namespace karvelo
