/*
 * Shows a SongList held by reference as a flat table. Both append() overloads end in the one that
 * takes a SongList, which wraps the change in an insert notification; rows added to the list
 * directly would go unnoticed by the views.
 */
#include "ui/song_list_model.h"

#include "platform/gbk_text.h"

namespace karvelo {

SongListModel::SongListModel(SongList& songs, QObject* parent) : QAbstractTableModel(parent), songs_(songs) {}

void SongListModel::append(SongList&& rows) {
    const std::size_t added = rows.rowCount();
    if (added == 0) return;
    songs_.reserveForAppend(rows);  // after this, appending cannot fail
    const int first = static_cast<int>(songs_.rowCount());
    // The last row is inclusive: 3 rows behind 10 are announced as 10 to 12.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(added) - 1);
    songs_.append(std::move(rows));
    endInsertRows();
}

void SongListModel::append(SongBatch&& rows) {
    SongList list;
    list.append(std::move(rows));
    append(std::move(list));
}

// Cells have no children, so a valid parent has no rows.
int SongListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(songs_.rowCount());
}

int SongListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kSongColumnCount; }

QVariant SongListModel::data(const QModelIndex& index, int role) const {
    // Refuses stale or foreign indexes before the row number reaches the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return shownTextFromGbk(songs_.cell(static_cast<std::size_t>(index.row()), index.column()), kMaxShownCharacters);
}

QVariant SongListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kSongColumnCount) return {};
    if (role == Qt::DisplayRole) {
        const std::string_view title = kSongColumns[static_cast<std::size_t>(section)].listTitle;
        return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

}  // namespace karvelo
