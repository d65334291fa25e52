// The song list as the list view sees it: nine columns over SongList,
// decoding a cell from code page 936 only when the view asks for it, and only
// as much of it as a column can show.
#pragma once

#include <QAbstractTableModel>

#include "core/catalogue/song_list.h"

namespace karvelo {

class SongListModel final : public QAbstractTableModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SongListModel)
public:
    explicit SongListModel(SongList& songs, QObject* parent = nullptr);

    // The most characters a cell shows, and its tooltip: far more than the
    // widest column can hold. A longer text shows its start and "…"; the
    // list's data, which both exports read, stays whole. Qt's view lays out
    // the whole text of a cell each time it measures or paints it, which for
    // a title of ten million characters took half a minute.
    static constexpr qsizetype kMaxShownCharacters = 1024;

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
