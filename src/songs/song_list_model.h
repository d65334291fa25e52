// The song list as the list view sees it: nine columns over SongList,
// decoding a cell from code page 936 only when the view asks for it.
#pragma once

#include <QAbstractTableModel>

#include "core/songs/song_list.h"

namespace karvelo {

class SongListModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SongListModel)
public:
    explicit SongListModel(SongList& songs, QObject* parent = nullptr);

    const SongList& songs() const { return songs_; }
    // Appends a parsed file's rows behind the rows already held, with one
    // insert notification. All rows arrive, or none.
    void append(SongList&& rows);
    void append(SongBatch&& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    SongList& songs_;
};

}  // namespace karvelo
