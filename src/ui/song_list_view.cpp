/*
 * Shows a flat model as rows of one common height under a header, and paints the cells itself
 * through the item delegate. The vertical scroll bar counts rows and the horizontal one pixels: a
 * cell's place follows from the top row, the cached row height and the header's sections. Changes
 * to the rows, the font or the style drop the cached height, and the header and scroll bars are
 * then laid out again from a fresh one. Painting visits only the rows in the area to be redrawn,
 * so its cost does not grow with the list. The last function sets a view up with the song list's
 * fixed columns.
 */
#include "ui/song_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "core/catalogue/song_columns.h"

namespace karvelo {

SongListView::SongListView(QWidget* parent) : QAbstractItemView(parent) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    // topRow() reads the scroll bar's value as a row number, and the arithmetic of the whole view
    // rests on that. Scrolling by pixel would break it.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setAttribute(Qt::WA_MacShowFocusRect);
    // Styles that draw the row under the mouse (Windows') need hover events;
    // the others draw nothing for them.
    viewport()->setAttribute(Qt::WA_Hover);

    header_ = new QHeaderView(Qt::Horizontal, this);
    header_->setSectionsMovable(true);
    header_->setFirstSectionMovable(false);
    header_->setStretchLastSection(true);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A changed column alters the horizontal scroll range as well as the cells, so both the
    // geometry and the picture are renewed.
    const auto relayout = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(header_, &QHeaderView::sectionResized, this, relayout);
    connect(header_, &QHeaderView::sectionMoved, this, relayout);
    connect(header_, &QHeaderView::sectionCountChanged, this, relayout);
    connect(header_, &QHeaderView::sectionHandleDoubleClicked, this, &SongListView::resizeColumnToContents);
    connect(header_, &QHeaderView::geometriesChanged, this, &SongListView::updateGeometries);
}

void SongListView::setModel(QAbstractItemModel* newModel) {
    if (newModel == model()) return;
    // Drops the connections made below for the earlier model, so that its later changes no longer
    // lay out this view.
    if (model()) disconnect(model(), nullptr, this, nullptr);
    updatingGeometries_ = true;  // the header's signals come before the view has the model
    // The header must have the model before the base class gets it: the base class then makes a
    // selection model and passes it to setSelectionModel(), and the header accepts only one that
    // works on its own model.
    header_->setModel(newModel);
    updatingGeometries_ = false;
    QAbstractItemView::setModel(newModel);
    if (newModel) {
        // The base class offers no virtual function to override for rows already removed, so the
        // signal is used; insertions come through rowsInserted().
        connect(newModel, &QAbstractItemModel::rowsRemoved, this, &SongListView::layoutChanged);
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &SongListView::layoutChanged);
    }
    layoutChanged();
}

void SongListView::setSelectionModel(QItemSelectionModel* selectionModel) {
    QAbstractItemView::setSelectionModel(selectionModel);
    // Header and rows share one selection model, so the header can show the sections that belong
    // to the selection.
    header_->setSelectionModel(selectionModel);
}

int SongListView::rowCount() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int SongListView::topRow() const { return verticalScrollBar()->value(); }

// A row out of range gives an invalid index, so callers may pass the -1 of an empty list. The
// column is left to the model to check.
QModelIndex SongListView::cell(int row, int column) const {
    if (!model() || row < 0 || row >= rowCount()) return {};
    return model()->index(row, column, rootIndex());
}

// Measured once, on the first row, as the tallest cell among the shown columns, and taken for
// every row. A negative rowHeight_ means not yet measured; 0 means there was nothing to measure,
// and callers must not divide by it.
int SongListView::rowHeight() const {
    if (rowHeight_ >= 0) return rowHeight_;
    rowHeight_ = 0;
    if (rowCount() == 0) return rowHeight_;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect.setWidth(-1);
    // The header may not have its sections yet, in which case the model's column count stands in.
    const int columns = header_->count() ? header_->count() : model()->columnCount(rootIndex());
    for (int column = 0; column < columns; ++column) {
        if (header_->isSectionHidden(column)) continue;
        const QModelIndex index = cell(0, column);
        rowHeight_ = std::max(rowHeight_, itemDelegateForIndex(index)->sizeHint(option, index).height());
    }
    return rowHeight_;
}

// Call after any change in the number or order of rows. The height goes first, because
// updateGeometries() needs it: the 0 cached for an empty list would otherwise stay after the first
// rows arrive, and nothing would be painted.
void SongListView::layoutChanged() {
    rowHeight_ = -1;
    if (hover_.isValid() && hover_.row() >= rowCount()) hover_ = QPersistentModelIndex();
    updateGeometries();
    viewport()->update();
}

void SongListView::doItemsLayout() {
    rowHeight_ = -1;
    QAbstractItemView::doItemsLayout();
}

void SongListView::reset() {
    // Both values describe the rows before the reset, so they go before the base class starts to
    // lay out the new ones.
    hover_ = QPersistentModelIndex();
    rowHeight_ = -1;
    QAbstractItemView::reset();
}

void SongListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent == rootIndex()) layoutChanged();
}

void SongListView::changeEvent(QEvent* event) {
    // Cleared before the base class handles the event, so that a layout it starts already measures
    // with the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) rowHeight_ = -1;
    QAbstractItemView::changeEvent(event);
}

int SongListView::rowAt(int y) const {
    const int height = rowHeight();
    if (height <= 0) return -1;
    // Integer division rounds towards zero, which would put a point just above the viewport into
    // the top row. With 20 pixel rows, y = -1 becomes -20 and gives one row up; y = -20 becomes
    // -39 and still gives one; y = -21 becomes -40 and gives two.
    if (y < 0) y -= height - 1;
    const int row = topRow() + y / height;
    return row >= 0 && row < rowCount() ? row : -1;
}

QModelIndex SongListView::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    const int column = header_->logicalIndexAt(point.x());
    // A point below the last row or beside the last column belongs to no cell.
    if (row < 0 || column < 0) return {};
    return cell(row, column);
}

QRect SongListView::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return {};
    const int height = rowHeight();
    // Rows above the top one get a negative y. With top row 10 and 20 pixel rows, row 12 lies at y
    // 40 and row 9 at y -20.
    return QRect(header_->sectionViewportPosition(index.column()), (index.row() - topRow()) * height,
                 header_->sectionSize(index.column()), height);
}

int SongListView::horizontalOffset() const { return header_->offset(); }

// In pixels, unlike the scroll bar's value, which counts rows.
int SongListView::verticalOffset() const { return topRow() * rowHeight(); }

bool SongListView::isIndexHidden(const QModelIndex& index) const { return header_->isSectionHidden(index.column()); }

void SongListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return;
    // The ranges may be out of date, for example just after rows were added, and setValue() would
    // then stop at the old maximum.
    updateScrollBars();
    const int row = index.row();
    const int top = topRow();
    // The page step counts whole rows only, so a row cut off at the bottom is not taken as in view
    // and is scrolled up.
    const int bottom = top + verticalScrollBar()->pageStep();
    const int height = rowHeight();
    if (hint == EnsureVisible && row >= top && row < bottom) {
        // already in view
    } else if (hint == PositionAtTop || (hint == EnsureVisible && row < top)) {
        verticalScrollBar()->setValue(row);
    } else if (height > 0) {
        // As many rows above it as the viewport holds below its top (at the
        // bottom), or about half of them (at the centre).
        const int room = hint == PositionAtCenter ? viewport()->height() / 2 + height - 1 : viewport()->height();
        // With a viewport of 300 pixels and 20 pixel rows, row 50 at the bottom has 300 / 20 - 1 =
        // 14 rows above it, so row 36 comes to the top. At the centre the room is 169, which
        // leaves 7 rows above it and row 43 at the top.
        const int above = room > height ? room / height - 1 : 0;
        verticalScrollBar()->setValue(std::max(0, row - above));
    }

    const int width = viewport()->width();
    const int offset = header_->offset();
    const int position = header_->sectionPosition(index.column());
    const int cellWidth = header_->sectionSize(index.column());
    // A cell wider than the viewport shows its start; a narrower one moves only as far as needed
    // to be whole. The scroll bar limits values outside its range.
    if (hint == PositionAtCenter)
        horizontalScrollBar()->setValue(position - (width - cellWidth) / 2);
    else if (position - offset < 0 || cellWidth > width)
        horizontalScrollBar()->setValue(position);
    else if (position - offset + cellWidth > width)
        horizontalScrollBar()->setValue(position - width + cellWidth);
}

QModelIndex SongListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int rows = rowCount();
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        // With no current cell, any cursor key goes to the first row, in the leftmost column in
        // visual order that is not hidden.
        int visual = 0;
        while (visual < header_->count() && header_->isSectionHidden(header_->logicalIndex(visual))) ++visual;
        return rows > 0 && visual < header_->count() ? cell(0, header_->logicalIndex(visual)) : QModelIndex();
    }
    // The arrows mean directions on the screen, so they change places when the layout runs from
    // right to left.
    if (isRightToLeft()) {
        if (cursorAction == MoveLeft)
            cursorAction = MoveRight;
        else if (cursorAction == MoveRight)
            cursorAction = MoveLeft;
    }
    const int row = current.row();
    const int column = current.column();
    const int height = std::max(rowHeight(), 1);
    switch (cursorAction) {
        case MoveNext:
        case MoveDown:
            return cell(std::min(row + 1, rows - 1), column);
        case MovePrevious:
        case MoveUp:
            return cell(std::max(row - 1, 0), column);
        case MovePageUp:  // a viewport's height up, or the first row
            // Rounds up where the way down rounds down: with 310 pixels and 20 pixel rows, Page Up
            // moves 16 rows and Page Down 15.
            return cell(std::max(row - (viewport()->height() + height - 1) / height, 0), column);
        case MovePageDown:  // a viewport's height down, or the last row
            return cell(std::min(row + viewport()->height() / height, rows - 1), column);
        case MoveHome:
            return cell(0, column);
        case MoveEnd:
            return cell(rows - 1, column);
        case MoveLeft:
        case MoveRight: {
            // A row is selected whole: the arrows scroll the columns instead.
            QScrollBar* bar = horizontalScrollBar();
            const int step = cursorAction == MoveLeft ? -bar->singleStep() : bar->singleStep();
            // The current cell stays as it is. The new value reaches the header through
            // scrollContentsBy().
            bar->setValue(bar->value() + step);
            updateGeometries();
            viewport()->update();
            break;
        }
    }
    return current;
}

void SongListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel() || rect.isNull()) return;
    const QRect area = rect.normalized();
    // In a right-to-left layout the first column is at the right, so the corners are swapped to
    // keep the range running from lower to higher columns.
    QModelIndex topLeft = indexAt(isRightToLeft() ? area.topRight() : area.topLeft());
    QModelIndex bottomRight = indexAt(isRightToLeft() ? area.bottomLeft() : area.bottomRight());
    if (!topLeft.isValid() && !bottomRight.isValid()) {
        // A rectangle with both corners off the cells selects nothing, and clears the selection
        // only if the command asks for it.
        if (command & QItemSelectionModel::Clear) selectionModel()->clear();
        return;
    }
    const int rows = rowCount();
    // One corner off the cells stands for the end of the list on its side: a rectangle that begins
    // on row 3 and ends below the last row selects from row 3 to the last.
    if (!topLeft.isValid()) topLeft = cell(0, 0);
    if (!bottomRight.isValid()) bottomRight = cell(rows - 1, header_->logicalIndex(header_->count() - 1));
    const auto enabled = [](const QModelIndex& index) { return index.flags() & Qt::ItemIsEnabled; };
    if (!enabled(topLeft) || !enabled(bottomRight)) return;
    selectionModel()->select(QItemSelection(topLeft, bottomRight), command);
}

QRegion SongListView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    const QRect viewportRect = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        // A range is handled as one block per column, not row by row. Rows 3 to 7 under top row 2,
        // at 20 pixels each, give y 20 and a height of 100.
        const int top = (range.top() - topRow()) * rowHeight();
        const int height = range.height() * rowHeight();
        // Each column gets its own rectangle, because columns next to each other in the model may
        // stand apart in the header.
        for (int column = range.left(); column <= range.right(); ++column) {
            if (header_->isSectionHidden(column)) continue;
            const QRect rect(header_->sectionViewportPosition(column), top, header_->sectionSize(column), height);
            if (viewportRect.intersects(rect)) region += rect;
        }
    }
    return region;
}

// Gives -1 for an empty list. Otherwise it is the widest cell among the rows measured, so a wider
// cell far from the view may be missed unless the header's precision is negative, which measures
// every row.
int SongListView::sizeHintForColumn(int column) const {
    const int rows = rowCount();
    if (rows == 0) return -1;
    ensurePolished();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The rows in view and those around them, as many as the header's
    // precision allows, so that a million rows are not all measured.
    const int precision = header_->resizeContentsPrecision();
    const int shown = std::max(1, viewport()->height() / std::max(rowHeight(), 1));
    int first = topRow();
    int last = std::min(rows, first + shown);
    if (precision < 0) {
        first = 0;
        last = rows;
    } else if (precision > last - first) {
        // The missing rows are split above and below the view. With a precision of 1000 and rows
        // 100 to 114 in view, 985 are missing: 492 go above, cut off at row 0, and 493 below, so
        // rows 0 to 607 are measured.
        const int extra = precision - (last - first);
        first = std::max(0, first - extra / 2);
        last = std::min(rows, last + (extra - extra / 2));
    }
    int width = 0;
    for (int row = first; row < last; ++row) {
        const QModelIndex index = cell(row, column);
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return width;
}

void SongListView::resizeColumnToContents(int column) {
    if (column < 0 || column >= header_->count()) return;
    const int contents = sizeHintForColumn(column);
    const int title = header_->isHidden() ? 0 : header_->sectionSizeHint(column);
    // An empty list's -1 loses to the title's width here, so the column still fits its title.
    header_->resizeSection(column, std::max(contents, title));
}

void SongListView::updateGeometries() {
    if (updatingGeometries_ || !header_) return;  // no header yet while the view is being made
    // Setting the margins resizes the viewport, and the header reports its own changes; both lead
    // back here. The flag ends that recursion.
    updatingGeometries_ = true;
    int height = 0;
    if (!header_->isHidden())
        height = std::min(std::max(header_->minimumHeight(), header_->sizeHint().height()), header_->maximumHeight());
    // The header is no part of the viewport: the top margin keeps a strip free, and the header is
    // then laid into it, just above the viewport and as wide.
    setViewportMargins(0, height, 0, 0);
    const QRect area = viewport()->geometry();
    header_->setGeometry(area.left(), area.top() - height, area.width(), height);
    // The function is protected in the header's class, but it is a slot, so it can be called by
    // name.
    QMetaObject::invokeMethod(header_, "updateGeometries");
    updateScrollBars();
    updatingGeometries_ = false;
    QAbstractItemView::updateGeometries();
}

void SongListView::updateScrollBars() {
    QSize size = viewport()->size();
    if (!size.isValid()) size = QSize(0, 0);
    const int rows = rowCount();
    const int height = rowHeight();
    int rowsInView = height > 0 ? size.height() / height : rows;
    // A viewport lower than one row still counts as showing one, so that the page step is not 0
    // and the last row can be reached.
    if (rows > 0) rowsInView = std::max(1, rowsInView);
    QScrollBar* vertical = verticalScrollBar();
    // With 100 rows and 15 in view the top row runs from 0 to 85. If all rows fit, the maximum is
    // below the minimum and Qt leaves 0 as the only value.
    vertical->setRange(0, rows - rowsInView);
    vertical->setPageStep(rowsInView);
    vertical->setSingleStep(1);

    int columnsInView = 0;
    // Counts the columns that fit whole, from the last one backwards; the number only serves the
    // step of the horizontal bar below.
    for (int visual = header_->count() - 1, width = 0; visual >= 0; --visual) {
        width += header_->sectionSize(header_->logicalIndex(visual));
        if (width > size.width()) break;
        ++columnsInView;
    }
    if (header_->count() > 0) columnsInView = std::max(1, columnsInView);
    const int length = header_->length();
    const QSize largest = maximumViewportSize();
    // If everything fits once both scroll bars are gone, the size without them is used. Otherwise
    // the room taken by one bar could keep the other one needed, and neither would go.
    if (largest.width() >= length && vertical->maximum() <= 0) size = largest;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(size.width());
    horizontal->setRange(0, std::max(length - size.width(), 0));
    // With 600 pixels and 4 whole columns in view, one step is 120 pixels; it is at least 2.
    horizontal->setSingleStep(std::max(size.width() / (columnsInView + 1), 2));
}

void SongListView::scrollContentsBy(int dx, int) {
    // Cells take their x from the header, so moving its offset moves titles and cells together.
    // Vertical scrolling needs nothing here, as topRow() reads the bar.
    if (dx) header_->setOffset(horizontalScrollBar()->value());
    // A few rows in view: painting them again is as cheap as moving them.
    viewport()->update();
}

bool SongListView::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave: {
            const QModelIndex now = event->type() == QEvent::HoverLeave
                                        ? QModelIndex()
                                        : indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            // An invalid index has row -1, so entering and leaving the list count as a change of
            // row, while a move within one row repaints nothing.
            if (now.row() != hover_.row()) {
                // The whole row shows the mouse: repaint the rows left and entered.
                const int height = rowHeight();
                for (const int row : {hover_.isValid() ? hover_.row() : -1, now.isValid() ? now.row() : -1})
                    if (row >= 0) viewport()->update(0, (row - topRow()) * height, viewport()->width(), height);
            }
            hover_ = now;
            break;
        }
        default:
            break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void SongListView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const int rows = rowCount();
    const int height = rowHeight();
    if (rows == 0 || height <= 0 || header_->count() == 0 || !itemDelegate()) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QRect area = event->rect();
    // A damaged area that begins at y 45 under top row 10, with 20 pixel rows, starts with row 12.
    // Below the last row rowAt() gives -1, and the top row is taken instead.
    const int first = std::max(rowAt(std::max(area.top(), 0)), topRow());
    if (first < 0) return;
    // The shown columns in their visual order, the same for every row.
    QList<int> columns;
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int logical = header_->logicalIndex(visual);
        if (!header_->isSectionHidden(logical)) columns.append(logical);
    }
    for (int row = first; row < rows; ++row) {
        const int y = (row - topRow()) * height;
        if (y > area.bottom()) break;
        option.rect = QRect(0, y, viewport()->width(), height);
        // The state tells the style whether another row follows below.
        option.state = state | (row + 1 < rows ? QStyle::State_Sibling : QStyle::State_None);
        drawRow(painter, option, row, columns);
    }
}

// One row as the tree view draws it: each column's cell with its place in the
// row (for styles that draw a selected row as one piece), the row's hover on
// every cell, and one focus frame around the whole current row.
void SongListView::drawRow(QPainter& painter, const QStyleOptionViewItem& rowOption, int row,
                           const QList<int>& columns) const {
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    const bool hoverRow = hover_.isValid() && hover_.row() == row;
    const bool enabled = rowOption.state & QStyle::State_Enabled;
    bool currentRowHasFocus = false;

    QStyleOptionViewItem option = rowOption;
    option.showDecorationSelected = true;  // the whole row is selected
    for (qsizetype place = 0; place < columns.size(); ++place) {
        const int column = columns[place];
        const QModelIndex index = cell(row, column);
        if (!index.isValid()) continue;
        // Starts afresh for each cell, or the selected or disabled state of one would carry over
        // to the next.
        option.state = rowOption.state;
        if (columns.size() == 1)
            option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        else if (place == 0)
            option.viewItemPosition = QStyleOptionViewItem::Beginning;
        else if (place + 1 == columns.size())
            option.viewItemPosition = QStyleOptionViewItem::End;
        else
            option.viewItemPosition = QStyleOptionViewItem::Middle;
        if (selectionModel() && selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
        // The frame depends on the current cell being among the shown columns: with that cell in a
        // hidden column, the row gets none.
        if (focused && index == current) currentRowHasFocus = true;
        option.state.setFlag(QStyle::State_MouseOver, hoverRow);
        if (enabled) {
            QPalette::ColorGroup group = QPalette::Inactive;
            if (!(index.flags() & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (option.state & QStyle::State_Active) {
                group = QPalette::Active;
            }
            option.palette.setCurrentColorGroup(group);
        }
        const QStyle::State cellState = option.state;
        // The row's background is drawn without the selection; the delegate gets the full state
        // back below and paints the selected cell itself.
        option.state &= ~QStyle::State_Selected;
        option.rect = QRect(header_->sectionViewportPosition(column), rowOption.rect.y(), header_->sectionSize(column),
                            rowOption.rect.height());
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        option.state = cellState;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }

    if (currentRowHasFocus) {
        QStyleOptionFocusRect frame;
        // Copies only the part that all style options share, such as state, palette and direction;
        // the frame's own fields stay as constructed.
        frame.QStyleOption::operator=(rowOption);
        // Some styles draw a focus frame only when this state is set.
        frame.state |= QStyle::State_KeyboardFocusChange;
        const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
        const bool selected = selectionModel() && selectionModel()->isSelected(cell(row, 0));
        frame.backgroundColor = rowOption.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        // Spans all columns, also those scrolled out of view, so the frame's ends scroll with
        // them; visualRect() mirrors it for right-to-left layouts.
        const QRect rect(-header_->offset(), rowOption.rect.y(), header_->length(), rowOption.rect.height());
        frame.rect = style()->visualRect(layoutDirection(), viewport()->rect(), rect);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter);
    }
}

// The model must be set before the widths, since the header has no sections to resize until then.
// Widths are given by model column, which equals the place on the screen because sections cannot
// be moved.
void showSongColumns(SongListView& view, QAbstractItemModel& model) {
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, Qt::white);
    view.setPalette(palette);
    view.setModel(&model);
    QHeaderView* header = view.header();
    // Replaces the default of the view's constructor; a stretched last column would not keep its
    // listed width.
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    // Lets a column be as narrow as its listed width says, where a style's own minimum would widen
    // it.
    header->setMinimumSectionSize(0);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (const SongColumnInfo& column : kSongColumns)
        header->resizeSection(static_cast<int>(column.column), column.listWidth);
}

}  // namespace karvelo
