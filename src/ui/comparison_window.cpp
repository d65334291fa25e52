/*
 * Builds the whole dialog in its constructor: the list shows the rows of `newSongs`, while the
 * caption, the empty-list notice and the export buttons follow `counts` as it was passed in. Both
 * must therefore describe the same comparison, since the model's rows are not counted here. The
 * export buttons only pass their clicks on as signals and leave the dialog open.
 */
#include "ui/comparison_window.h"

#include <QPushButton>

#include "ui/controls.h"
#include "ui/song_list_view.h"
#include "ui/window_geometry.h"

namespace karvelo {

const QSize ComparisonWindow::kOuterSize(780, 480);

QString ComparisonWindow::countsText(const ComparisonCounts& counts) {
    return QStringLiteral("新歌 %1 首    下架 %2 首    变更 %3 首    编码重复 %4 个")
        .arg(counts.newSongs)
        .arg(counts.removed)
        .arg(counts.changed)
        .arg(counts.repeatedCodes);
}

ComparisonWindow::ComparisonWindow(QWidget* owner, QAbstractItemModel& newSongs, const ComparisonCounts& counts)
    : QDialog(owner, Qt::Dialog | kTitleBarWithCloseBox) {
    // Over the main window, wherever the user has put it.
    setUpDesignedWindow(*this, "新歌对比窗口", QStringLiteral("新歌对比"), kOuterSize, Centring::OnOwner);
    // Set before the children exist, because a FitLabel takes the font it is constructed with as
    // its designed size and shrinks from there.
    QFont windowFont = font();
    windowFont.setPixelSize(12);  // the size the main window's controls were laid out with
    setFont(windowFont);

    counts_ = named(new FitLabel(countsText(counts), this), "标签_数目");
    counts_->setGeometry(10, 8, 600, 20);

    songView_ = named(new SongListView(this), "超级列表框_新歌");
    songView_->setGeometry(10, 34, 752, 356);
    showSongColumns(*songView_, newSongs);

    // Over the empty list, where there is nothing new.
    noNewSongs_ = named(new FitLabel(QStringLiteral("没有新歌"), this), "标签_没有新歌");
    // Centred on the list: 286 + 200 / 2 = 386 = 10 + 752 / 2. Created after the list, the label
    // is stacked above it.
    noNewSongs_->setGeometry(286, 190, 200, 24);
    noNewSongs_->setAlignment(Qt::AlignCenter);
    noNewSongs_->setVisible(counts.newSongs == 0);

    codes_ = addButton(this, "按钮_导出新歌编码", QStringLiteral("导出新歌编码"), QRect(10, 402, 110, 28));
    detail_ = addButton(this, "按钮_导出新歌明细", QStringLiteral("导出新歌明细"), QRect(128, 402, 110, 28));
    songbook_ = addButton(this, "按钮_导出新歌歌本", QStringLiteral("导出新歌歌本"), QRect(246, 402, 110, 28));
    // Ends flush with the list's right edge: 652 + 110 = 762 = 10 + 752.
    close_ = addButton(this, "按钮_关闭", QStringLiteral("关闭"), QRect(652, 402, 110, 28));
    for (QPushButton* button : {codes_, detail_, songbook_}) button->setEnabled(counts.newSongs > 0);

    connect(codes_, &QPushButton::clicked, this, &ComparisonWindow::exportCodesClicked);
    connect(detail_, &QPushButton::clicked, this, &ComparisonWindow::exportDetailClicked);
    connect(songbook_, &QPushButton::clicked, this, &ComparisonWindow::exportSongbookClicked);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace karvelo
