/*
 * Builds a fixed-size form for the options of a printed songbook, filled from the choices handed
 * in, and reads it back into a new set. The controls hold the state: nothing is written to the
 * caller's choices, and choices() reads every value afresh from the widgets. Changes to the ticks,
 * the order, the boxes or the margin lead to recount(), which passes that result to the page
 * counter and decides whether the OK button may be pressed. A language row carries an index into
 * names_, which stays as first filled while the rows are moved about.
 */
#include "ui/songbook_settings_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "ui/controls.h"
#include "ui/window_geometry.h"

namespace karvelo {

// The fixed coordinates in the constructor have to fit inside this size less the frame. The lowest
// buttons end at 346 + 28 = 374, which leaves 46 pixels of the height for the title bar and the
// borders.
const QSize SongbookSettingsDialog::kOuterSize(500, 420);

namespace {

// The venue's name as a page prints it: a line of the first page.
constexpr int kLongestVenue = 40;

FitLabel* addLabel(QWidget* window, const char* name, const QString& caption, QRect geometry) {
    auto* label = named(new FitLabel(caption, window), name);
    label->setGeometry(geometry);
    return label;
}

QComboBox* addChoice(QWidget* window, const char* name, const QStringList& items, int chosen, QRect geometry) {
    auto* box = named(new QComboBox(window), name);
    box->addItems(items);
    box->setCurrentIndex(chosen);
    box->setGeometry(geometry);
    return box;
}

// The box positions are tied to the order of the captions given to index_ in the constructor and
// to the comparisons in choices(), so all three change together. A value outside the enumerators
// falls back to the full index.
int indexOf(SongbookIndex index) {
    switch (index) {
        case SongbookIndex::Full:
            return 0;
        case SongbookIndex::Compact:
            return 1;
        case SongbookIndex::None:
            return 2;
    }
    return 0;
}

}  // namespace

SongbookSettingsDialog::SongbookSettingsDialog(QWidget* owner, const std::vector<SongbookLanguage>& languages,
                                               const SongbookChoices& choices, PageCounter countPages)
    : QDialog(owner, Qt::Dialog | kTitleBarWithCloseBox), countPages_(std::move(countPages)) {
    setUpDesignedWindow(*this, "歌本设置窗口", QStringLiteral("歌本设置"), kOuterSize, Centring::OnOwner);
    QFont windowFont = font();
    windowFont.setPixelSize(12);  // the size the main window's controls were laid out with
    setFont(windowFont);
    const SongbookOptions& options = choices.options;

    // The languages: those chosen before, in their order, then the others
    // in the usual order, each ticked unless it was left out.
    addLabel(this, "标签_语种", QStringLiteral("语种（勾选要印的，可调整先后）"), QRect(12, 10, 250, 20));
    languages_ = named(new QListWidget(this), "列表框_语种");
    languages_->setGeometry(12, 34, 250, 268);
    std::vector<SongbookLanguage> rows = languages;
    // A language's rank is its place among those chosen before; one not among them gets the list's
    // size and so sorts behind them all. With A, B, C in the usual order and C, A chosen, the
    // ranks are 1, 2 and 0, and the rows become C, A, B.
    const auto rank = [&](const SongbookLanguage& l) {
        const auto at = std::find(options.languages.begin(), options.languages.end(), l.name);
        return at == options.languages.end() ? options.languages.size() : at - options.languages.begin();
    };
    // The sort must be stable: the languages not chosen before share one rank, and only stability
    // keeps them in the usual order.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    for (const SongbookLanguage& language : rows) {
        auto* item = new QListWidgetItem(
            QStringLiteral("%1（%2 首）").arg(QString::fromStdString(language.name)).arg(language.songs), languages_);
        // The row's text also holds the song count, so the name is found through this index
        // instead. It is taken before the push_back and thus points at the name added next; it
        // travels with the item when move() changes its row.
        item->setData(Qt::UserRole, static_cast<int>(names_.size()));
        names_.push_back(language.name);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool leftOut =
            std::find(choices.leftOut.begin(), choices.leftOut.end(), language.name) != choices.leftOut.end();
        item->setCheckState(leftOut ? Qt::Unchecked : Qt::Checked);
    }
    languages_->setCurrentRow(0);
    up_ = addButton(this, "按钮_上移", QStringLiteral("上移"), QRect(12, 310, 80, 28));
    down_ = addButton(this, "按钮_下移", QStringLiteral("下移"), QRect(100, 310, 80, 28));

    // The book's form, a row each.
    const int labelX = 280, boxX = 350, boxWidth = 132, step = 36;
    int y = 34;
    // Places a row's label, returns the rectangle for its control and steps y down, so the order
    // of the calls is the order on screen. The first control sits at y 34 with its label at 37,
    // the second at 70; after six rows y is 250, from which the page label is placed.
    const auto row = [&](const char* label, const QString& caption) {
        addLabel(this, label, caption, QRect(labelX, y + 3, boxX - labelX - 4, 20));
        const QRect box(boxX, y, boxWidth, 26);
        y += step;
        return box;
    };
    // The position in kPaperSizes serves as the box index here and in choices(), so the captions
    // below must keep the table's order. A paper that is not in the table selects the first entry.
    int paper = 0;
    for (std::size_t p = 0; p < std::size(kPaperSizes); ++p)
        if (kPaperSizes[p].paper == options.paper) paper = static_cast<int>(p);
    paper_ = addChoice(this, "组合框_纸张", {QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("B5（JIS）")},
                       paper, row("标签_纸张", QStringLiteral("纸张")));
    // The first caption stands for kFewestColumns: the box holds the distance from it, and
    // choices() adds it back.
    columns_ = addChoice(this, "组合框_栏数", {QStringLiteral("1 栏"), QStringLiteral("2 栏"), QStringLiteral("3 栏")},
                         options.columns - kFewestColumns, row("标签_栏数", QStringLiteral("每页")));
    QStringList sizes;
    int size = 0;
    // Captions are made from the table itself, so box index and table index agree by construction.
    // A type size that matches no entry leaves the first one selected.
    for (std::size_t s = 0; s < std::size(kTypeSizes); ++s) {
        sizes << QStringLiteral("%1 磅（%2）")
                     .arg(kTypeSizes[s].points)
                     .arg(QString::fromUtf8(kTypeSizes[s].name.data(),
                                            static_cast<qsizetype>(kTypeSizes[s].name.size())));
        if (kTypeSizes[s].points == options.typeSize) size = static_cast<int>(s);
    }
    size_ = addChoice(this, "组合框_字号", sizes, size, row("标签_字号", QStringLiteral("字号")));
    index_ = addChoice(this, "组合框_索引",
                       {QStringLiteral("完整"), QStringLiteral("紧凑（只印编码）"), QStringLiteral("不印")},
                       indexOf(options.index), row("标签_索引", QStringLiteral("歌手索引")));
    binding_ = named(new QSpinBox(this), "数值框_装订边距");
    binding_->setRange(0, static_cast<int>(kMostBindingMargin));
    binding_->setSuffix(QStringLiteral(" 毫米"));
    // The box takes whole millimetres only: a margin of 7.5 is shown as 8, and choices() then
    // returns 8. Values beyond the range are brought to its nearer end by setValue().
    binding_->setValue(static_cast<int>(std::lround(options.bindingMargin)));
    binding_->setGeometry(row("标签_装订边距", QStringLiteral("装订边距")));
    venue_ = named(new QLineEdit(QString::fromStdString(options.venue), this), "文本框_场所名称");
    venue_->setMaxLength(kLongestVenue);
    venue_->setPlaceholderText(QStringLiteral("不印"));
    venue_->setGeometry(row("标签_场所名称", QStringLiteral("场所名称")));

    pages_ = addLabel(this, "标签_页数", QString(), QRect(labelX, y + 12, boxX + boxWidth - labelX, 30));
    QFont pagesFont = windowFont;
    pagesFont.setPixelSize(18);
    pages_->setFont(pagesFont);
    pages_->setAlignment(Qt::AlignCenter);

    ok_ = addButton(this, "按钮_确定", QStringLiteral("确定"), QRect(300, 346, 88, 28));
    cancel_ = addButton(this, "按钮_取消", QStringLiteral("取消"), QRect(396, 346, 88, 28));
    ok_->setDefault(true);

    connect(up_, &QPushButton::clicked, this, [this] { move(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { move(1); });
    // The signals are connected only once every control exists and is filled. recount() reads them
    // all through choices(), and the member pointers have no value before they are assigned, so a
    // signal during the filling would reach unset ones. The one call at the end gives the first
    // count.
    connect(languages_, &QListWidget::itemChanged, this, [this] { recount(); });
    for (QComboBox* box : {paper_, columns_, size_, index_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { recount(); });
    connect(binding_, &QSpinBox::valueChanged, this, [this] { recount(); });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    recount();
}

// Walks the rows from top to bottom, so both the ticked languages and those left out come back in
// the order shown.
SongbookChoices SongbookSettingsDialog::choices() const {
    SongbookChoices made;
    SongbookOptions& options = made.options;
    for (int row = 0; row < languages_->count(); ++row) {
        const QListWidgetItem* item = languages_->item(row);
        const std::string& name = names_[static_cast<std::size_t>(item->data(Qt::UserRole).toInt())];
        (item->checkState() == Qt::Checked ? options.languages : made.leftOut).push_back(name);
    }
    // currentIndex() is -1 when a box has no selection; the clamp keeps the table access in
    // bounds, here and for the type size.
    options.paper =
        kPaperSizes[std::clamp(paper_->currentIndex(), 0, static_cast<int>(std::size(kPaperSizes)) - 1)].paper;
    options.columns = kFewestColumns + columns_->currentIndex();
    options.typeSize =
        kTypeSizes[std::clamp(size_->currentIndex(), 0, static_cast<int>(std::size(kTypeSizes)) - 1)].points;
    options.index = index_->currentIndex() == 1   ? SongbookIndex::Compact
                    : index_->currentIndex() == 2 ? SongbookIndex::None
                                                  : SongbookIndex::Full;
    options.bindingMargin = binding_->value();
    // A name of nothing but spaces becomes empty, the same as a field left blank.
    options.venue = venue_->text().trimmed().toStdString();
    return made;
}

// Moves the current row by one place, -1 up and 1 down. Without a current row, or at the end it
// would leave, nothing happens: in a list of three, row 2 moved by 1 gives 3 and returns.
void SongbookSettingsDialog::move(int by) {
    const int row = languages_->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= languages_->count()) return;
    // takeItem() hands the item over to this function, and insertItem() gives it back to the list;
    // between the two nothing else owns it.
    QListWidgetItem* item = languages_->takeItem(row);
    languages_->insertItem(to, item);
    // Taking the item out shifts the current row, so it is set again, and repeated presses carry
    // the same language along.
    languages_->setCurrentRow(to);
    // itemChanged reports changes to an item's data, not its removal or insertion, so a new order
    // has to be counted explicitly.
    recount();
}

void SongbookSettingsDialog::recount() {
    const SongbookChoices now = choices();
    // A book needs at least one language: without one the counter is not asked, and the OK button
    // stays disabled until a row is ticked.
    if (now.options.languages.empty()) {
        pages_->setText(QStringLiteral("请至少选一种语种"));
        ok_->setEnabled(false);
        return;
    }
    // Calling an empty std::function would throw, so a missing counter is treated like one that
    // cannot tell. Either way the label goes blank but the choices can still be accepted.
    const std::optional<int> pages = countPages_ ? countPages_(now.options) : std::nullopt;
    pages_->setText(pages ? QStringLiteral("约 %1 页").arg(*pages) : QString());
    ok_->setEnabled(true);
}

}  // namespace karvelo
