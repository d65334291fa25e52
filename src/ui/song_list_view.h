// The song list's view: a flat list of rows of one height under a header, drawn
// row by row as Qt's tree view draws a list without branches (the same style
// options, whole-row selection, hover and focus frame), so it looks and
// behaves as that view does on every style. Unlike the tree view it keeps
// nothing per row: a million songs arrive with one insert notification and
// are on screen in the time the visible rows take to paint, where the tree
// view first builds an item for every row.
#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>

class QHeaderView;

namespace karvelo {

class SongListView final : public QAbstractItemView {
    Q_OBJECT
public:
    explicit SongListView(QWidget* parent = nullptr);

    QHeaderView* header() const { return header_; }
    // The height of every row, measured on the first row as the tree view
    // measures its rows when they all have one height.
    int rowHeight() const;

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;

public slots:
    void resizeColumnToContents(int column);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    int sizeHintForColumn(int column) const override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    int rowCount() const;
    int topRow() const;
    // The row at a height of the viewport, or -1 where there is none.
    int rowAt(int y) const;
    QModelIndex cell(int row, int column) const;
    void layoutChanged();
    void updateScrollBars();
    void drawRow(QPainter& painter, const QStyleOptionViewItem& rowOption, int row, const QList<int>& columns) const;

    QHeaderView* header_ = nullptr;
    mutable int rowHeight_ = -1;  // -1: to be measured
    QPersistentModelIndex hover_;
    bool updatingGeometries_ = false;
};

// Shows the songs of `model` in `view` as the main window's list does: the
// nine columns at their widths under a header that neither moves nor sorts,
// white behind the rows, no editing.
void showSongColumns(SongListView& view, QAbstractItemModel& model);

}  // namespace karvelo
