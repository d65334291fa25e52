// The window 新歌对比: what a comparison with the previous catalogue found
// (新歌 N 首 下架 M 首 变更 K 首 编码重复 D 个), the new songs in a list drawn
// as the main window's, and the buttons that export them. Owned by the main
// window, fixed in size and centred on it; it keeps nothing of its own but
// the counts it shows, and says what the buttons are for by its signals.
#pragma once

#include <QDialog>
#include <QSize>

#include <cstddef>

class QAbstractItemModel;
class QPushButton;

namespace karvelo {

class FitLabel;
class SongListView;

struct ComparisonCounts {
    std::size_t newSongs = 0;
    std::size_t removed = 0;
    std::size_t changed = 0;
    std::size_t repeatedCodes = 0;
};

class ComparisonWindow final : public QDialog {
    Q_OBJECT
public:
    // `newSongs` holds the new songs; it outlives the window.
    ComparisonWindow(QWidget* owner, QAbstractItemModel& newSongs, const ComparisonCounts& counts);

    static const QSize kOuterSize;
    // "新歌 N 首  下架 M 首  变更 K 首  编码重复 D 个".
    static QString countsText(const ComparisonCounts& counts);

    FitLabel* countsLabel() const { return counts_; }
    SongListView* songView() const { return songView_; }
    FitLabel* noNewSongsLabel() const { return noNewSongs_; }
    QPushButton* codesButton() const { return codes_; }
    QPushButton* detailButton() const { return detail_; }
    QPushButton* songbookButton() const { return songbook_; }
    QPushButton* closeButton() const { return close_; }

signals:
    void exportCodesClicked();
    void exportDetailClicked();
    void exportSongbookClicked();

private:
    FitLabel* counts_;
    SongListView* songView_;
    FitLabel* noNewSongs_;
    QPushButton* codes_;
    QPushButton* detail_;
    QPushButton* songbook_;
    QPushButton* close_;
};

}  // namespace karvelo
