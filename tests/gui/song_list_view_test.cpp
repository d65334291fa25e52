// The song list looks and behaves as Qt's tree view set up as a list of rows
// of one height (what the list was before it kept nothing per row): the same
// pixels, the same current row, selection and scroll positions after the
// same clicks, keys and scrolls, on whatever style the platform draws with.
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QHoverEvent>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <functional>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "gui_test_case.h"
#include "ui/song_list_view.h"

using namespace karvelo;
using karvelo::testing::GuiTestCase;

namespace {

// A catalogue of songs whose cells differ in length and script, one with
// every field empty but its code.
QByteArray catalogue(int songs) {
    QByteArray text;
    for (int i = 0; i < songs; ++i) {
        const std::string name = i % 7 == 3 ? "" : std::string(i % 5 + 1, 'x') + "月亮代表我的心" + std::to_string(i);
        text += karvelo::testing::songSearchLine({{1, std::to_string(10000000 + i)},
                                                  {3, name},
                                                  {8, i % 3 ? "邓丽君" : "A-Lin 黄丽玲 and a singer with a long name"}});
    }
    return text;
}

// The list as it was made before: Qt's tree view without branches.
std::unique_ptr<QTreeView> treeLike(const SongListView& list) {
    auto tree = std::make_unique<QTreeView>(list.parentWidget());
    tree->setGeometry(list.geometry());
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSortingEnabled(false);
    tree->setPalette(list.palette());
    tree->setModel(list.model());
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setMinimumSectionSize(0);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < list.header()->count(); ++c) header->resizeSection(c, list.header()->sectionSize(c));
    tree->lower();
    tree->show();
    return tree;
}

// What a user does to a view, done to each of the two in turn.
using Step = std::function<void(QAbstractItemView& view, QHeaderView& header)>;

Step click(int row, int column) {
    return [=](QAbstractItemView& view, QHeaderView& header) {
        const int height = view.visualRect(view.model()->index(0, 0)).height();
        const QPoint point(header.sectionViewportPosition(column) + 5, row * height + height / 2);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    };
}

Step keys(QList<Qt::Key> pressed) {
    return [=](QAbstractItemView& view, QHeaderView&) {
        view.setFocus();
        for (const Qt::Key key : pressed) QTest::keyClick(&view, key);
    };
}

Step wheel(int notches) {
    return [=](QAbstractItemView& view, QHeaderView&) {
        QWheelEvent event(QPointF(100, 100), view.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
}

Step resizeColumn(int column, int width) {
    return [=](QAbstractItemView&, QHeaderView& header) { header.resizeSection(column, width); };
}

Step scrollTo(int row, QAbstractItemView::ScrollHint hint) {
    return [=](QAbstractItemView& view, QHeaderView&) { view.scrollTo(view.model()->index(row, 1), hint); };
}

// The pointer over a row: hover events as the window system sends them to a
// view whose style asks for them.
Step hover(int row) {
    return [=](QAbstractItemView& view, QHeaderView&) {
        const int height = view.visualRect(view.model()->index(0, 0)).height();
        const QPointF point(50, row * height + height / 2);
        QHoverEvent enter(QEvent::HoverEnter, point, view.viewport()->mapToGlobal(point), QPointF(-1, -1));
        QApplication::sendEvent(view.viewport(), &enter);
        QHoverEvent move(QEvent::HoverMove, point, view.viewport()->mapToGlobal(point), point);
        QApplication::sendEvent(view.viewport(), &move);
    };
}

Step focusElsewhere() {
    return [](QAbstractItemView& view, QHeaderView&) { view.clearFocus(); };
}

QString describe(const QAbstractItemView& view) {
    const QModelIndex current = view.currentIndex();
    QStringList selected;
    for (const QModelIndex& index : view.selectionModel()->selectedRows()) selected << QString::number(index.row());
    return QStringLiteral("current %1,%2 selected [%3] rows %4/%5/%6 columns %7/%8/%9")
        .arg(current.row())
        .arg(current.column())
        .arg(selected.join(','))
        .arg(view.verticalScrollBar()->value())
        .arg(view.verticalScrollBar()->maximum())
        .arg(view.verticalScrollBar()->pageStep())
        .arg(view.horizontalScrollBar()->value())
        .arg(view.horizontalScrollBar()->maximum())
        .arg(view.horizontalScrollBar()->pageStep());
}

}  // namespace

class SongListViewTest : public GuiTestCase {
    Q_OBJECT
public:
    SongListViewTest() : GuiTestCase({.folder = true}) {}

private slots:
    void drawsAndBehavesAsTheTreeView_data();
    void drawsAndBehavesAsTheTreeView();
};

void SongListViewTest::drawsAndBehavesAsTheTreeView_data() {
    QTest::addColumn<int>("songs");
    QTest::addColumn<QList<Step>>("steps");
    using Hint = QAbstractItemView::ScrollHint;
    QTest::newRow("empty") << 0 << QList<Step>{};
    QTest::newRow("imported") << 80 << QList<Step>{};
    QTest::newRow("focused") << 80 << QList<Step>{keys({})};
    QTest::newRow("one song") << 1 << QList<Step>{click(0, 2)};
    QTest::newRow("clicked") << 80 << QList<Step>{click(3, 1)};
    QTest::newRow("clicked, then elsewhere") << 80 << QList<Step>{click(5, 4), focusElsewhere()};
    QTest::newRow("down and page down") << 80 << QList<Step>{click(2, 0), keys({Qt::Key_Down, Qt::Key_PageDown})};
    QTest::newRow("page down to the end") << 80
                                          << QList<Step>{keys({Qt::Key_Down, Qt::Key_PageDown, Qt::Key_PageDown,
                                                               Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown})};
    QTest::newRow("end, page up, up") << 80 << QList<Step>{keys({Qt::Key_End, Qt::Key_PageUp, Qt::Key_Up})};
    QTest::newRow("end, home") << 80 << QList<Step>{keys({Qt::Key_End, Qt::Key_Home})};
    QTest::newRow("right scrolls the columns")
        << 80 << QList<Step>{resizeColumn(0, 600), click(1, 0), keys({Qt::Key_Right, Qt::Key_Right})};
    QTest::newRow("right, then left") << 80
                                      << QList<Step>{resizeColumn(0, 600), click(1, 0),
                                                     keys({Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})};
    QTest::newRow("wheel") << 80 << QList<Step>{wheel(2), click(4, 3)};
    QTest::newRow("hovered") << 80 << QList<Step>{hover(4)};
    QTest::newRow("hovered, clicked") << 80 << QList<Step>{click(4, 1), hover(4)};
    QTest::newRow("narrow column") << 80 << QList<Step>{resizeColumn(0, 30), click(2, 0)};
    QTest::newRow("scrolled to a row at the bottom") << 80 << QList<Step>{scrollTo(50, Hint::PositionAtBottom)};
    QTest::newRow("scrolled to a row at the centre") << 80 << QList<Step>{scrollTo(50, Hint::PositionAtCenter)};
    QTest::newRow("scrolled to a row at the top") << 80 << QList<Step>{scrollTo(77, Hint::PositionAtTop)};
    QTest::newRow("scrolled back into view")
        << 80 << QList<Step>{keys({Qt::Key_End}), scrollTo(3, Hint::EnsureVisible)};
}

void SongListViewTest::drawsAndBehavesAsTheTreeView() {
    QFETCH(int, songs);
    QFETCH(QList<Step>, steps);
    if (songs > 0) run(Command::Import, write("songs.txt", catalogue(songs)));
    SongListView& list = *app->window().songView();
    QCOMPARE(list.model()->rowCount(), songs);
    const std::unique_ptr<QTreeView> tree = treeLike(list);
    QVERIFY(QTest::qWaitForWindowExposed(&app->window()));
    // The window's activation gives the list the focus, and with it a current
    // row when the songs came first: both views start without one, the window
    // already active, so that nothing arrives in the middle of the steps.
    QVERIFY(QTest::qWaitForWindowActive(&app->window()));
    list.clearFocus();  // each view gets the focus from the steps, the same way
    list.selectionModel()->clearCurrentIndex();
    // Nor does the pointer lie over either: the hover comes from the steps.
    QCursor::setPos(app->window().frameGeometry().bottomRight() + QPoint(40, 40));
    QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), QPointF(-1, -1));
    QApplication::sendEvent(list.viewport(), &leave);
    QApplication::processEvents();

    const auto act = [&](QAbstractItemView& view, QHeaderView& header) {
        view.raise();
        for (const Step& step : steps) {
            step(view, header);
            QApplication::processEvents();
        }
    };
    act(*tree, *tree->header());
    act(list, *list.header());

    QCOMPARE(describe(list), describe(*tree));
    QCOMPARE(list.header()->geometry(), tree->header()->geometry());
    QCOMPARE(list.viewport()->geometry(), tree->viewport()->geometry());
    for (int y = -5; y < list.viewport()->height() + 5; y += 7)
        for (int x = -5; x < list.viewport()->width() + 5; x += 61) {
            const QModelIndex index = list.indexAt(QPoint(x, y));
            QCOMPARE(index, tree->indexAt(QPoint(x, y)));
            if (index.isValid()) QCOMPARE(list.visualRect(index), tree->visualRect(index));
        }

    // Drawn with the focus where each view had it after the steps.
    const bool listFocused = list.hasFocus();
    const QImage listPicture = list.grab().toImage();
    if (listFocused) tree->setFocus();
    QApplication::processEvents();
    const QImage treePicture = tree->grab().toImage();
    if (listPicture != treePicture) {
        const QString name = QString::fromUtf8(QTest::currentDataTag()).replace(' ', '_');
        listPicture.save(dir->filePath(name + "-list.png"));
        treePicture.save(dir->filePath(name + "-tree.png"));
        dir->setAutoRemove(false);
        QFAIL(qPrintable(QStringLiteral("the list is drawn unlike the tree view: see %1").arg(dir->path())));
    }
}

QTEST_MAIN(SongListViewTest)
#include "song_list_view_test.moc"
