// Work that takes long in the window: a cell of megabytes shows its start only
// while both exports read it whole, and the busy cursor shows while the
// import or an export works, and never over a message box.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "app/application.h"
#include "core/base/text_codec.h"
#include "gui_test_case.h"
#include "platform/gbk_text.h"
#include "ui/song_list_view.h"
#include "xls_reader.h"

using namespace karvelo;
using karvelo::testing::GuiTestCase;

namespace {

QByteArray song(const QByteArray& code, const QByteArray& name) {
    QByteArrayList fields = {"0", code, "f.mpg", name};
    for (int i = 4; i < 28; ++i) fields << "x";
    return fields.join("||");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ResponsivenessTest : public GuiTestCase {
    Q_OBJECT
public:
    ResponsivenessTest() : GuiTestCase({.folder = true, .modelChecked = true}) {}

private slots:
    void shownTextIsTheStartOfTheWholeText_data();
    void shownTextIsTheStartOfTheWholeText();
    void longCellShowsItsStartAndExportsWhole();
    void busyCursorWhileCommandsWork_data();
    void busyCursorWhileCommandsWork();
};

// However the bytes fall at the cut, the shown text is the whole text's start.
void ResponsivenessTest::shownTextIsTheStartOfTheWholeText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("limit");
    const QByteArray chinese = QByteArray::fromStdString(gbkFromUtf8("爱你的心情"));
    QTest::newRow("empty") << QByteArray() << 4;
    QTest::newRow("as long as the limit") << QByteArray("abcd") << 4;
    QTest::newRow("one more") << QByteArray("abcde") << 4;
    QTest::newRow("double bytes, as long as the limit") << chinese << 5;
    QTest::newRow("double bytes, cut") << chinese.repeated(3) << 7;
    QTest::newRow("a double byte right at the cut") << "abc" + chinese << 4;
    QTest::newRow("a lead byte before an invalid trail at the cut") << QByteArray("abc\x81\x30xyz") << 4;
    QTest::newRow("a lead byte before a lead byte") << QByteArray("ab\x81\x81\x81\x40") << 3;
    QTest::newRow("a lone lead byte at the end") << QByteArray("abc\x81") << 4;
    QTest::newRow("a lone lead byte past the cut") << QByteArray("abcd\x81") << 4;
    QTest::newRow("euro sign and 0xFF") << QByteArray("\x80\xff\x80\xff\x80") << 3;
    QTest::newRow("limit 0") << QByteArray("a") << 0;
}

void ResponsivenessTest::shownTextIsTheStartOfTheWholeText() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, limit);
    const std::string_view gbk(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const QString whole = textFromGbk(gbk);
    const QString expected = whole.size() <= limit ? whole : whole.left(limit) + QStringLiteral("…");
    QCOMPARE(shownTextFromGbk(gbk, limit), expected);
}

void ResponsivenessTest::longCellShowsItsStartAndExportsWhole() {
    // 10 MB of a name (GBK, two bytes a character) and a code of 100,000 digits.
    const QByteArray name = QByteArray::fromStdString(gbkFromUtf8("爱你的心情")).repeated(1'000'000);
    const QByteArray code = QByteArray("0123456789").repeated(10'000);
    run(Command::Import, write("long.txt", song(code, name) + "\r\n" + song("2", "n")));
    QCOMPARE(app->songModel().rowCount(), 2);

    const QString wholeName = QString::fromStdU16String(decodeGbk(name.toStdString()));
    const qsizetype shown = SongListModel::kMaxShownCharacters;
    const QString cutName = wholeName.left(shown) + QStringLiteral("…");
    const QModelIndex nameCell = app->songModel().index(0, static_cast<int>(SongColumn::Name));
    const QModelIndex codeCell = app->songModel().index(0, static_cast<int>(SongColumn::Code));
    QCOMPARE(nameCell.data(Qt::DisplayRole).toString(), cutName);
    QCOMPARE(nameCell.data(Qt::ToolTipRole).toString(), cutName);
    QCOMPARE(codeCell.data().toString(), QString::fromLatin1(code.left(shown)) + QStringLiteral("…"));
    QCOMPARE(app->songModel().index(1, static_cast<int>(SongColumn::Name)).data().toString(), QStringLiteral("n"));
    QCOMPARE(app->songs().cell(0, SongColumn::Name).size(), static_cast<std::size_t>(name.size()));
    // The list paints the row as any other.
    SongListView* view = app->window().songView();
    view->viewport()->repaint();

    // The code file: every digit.
    const QString codes = dir->filePath("codes.txt");
    run(Command::CodeExport, codes);
    QCOMPARE(readAll(codes), code + "\r\n2\r\n");

    // The workbook: as much of each as a cell holds.
    const QString xls = dir->filePath("long.xls");
    run(Command::DetailExport, xls);
    const QByteArray bytes = readAll(xls);
    const xlsread::XlsWorkbook book = xlsread::readXlsWorkbook(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(book.sheets.size(), 1u);
    std::u16string nameInBook, codeInBook;
    for (const xlsread::XlsCell& cell : book.sheets[0].cells) {
        if (cell.row != 1) continue;
        if (cell.column == static_cast<std::uint32_t>(SongColumn::Name)) nameInBook = book.strings.at(cell.stringIndex);
        if (cell.column == static_cast<std::uint32_t>(SongColumn::Code)) codeInBook = book.strings.at(cell.stringIndex);
    }
    QCOMPARE(QString::fromStdU16String(nameInBook), wholeName.left(32767));
    QCOMPARE(QString::fromStdU16String(codeInBook), QString::fromLatin1(code.left(32767)));
}

void ResponsivenessTest::busyCursorWhileCommandsWork_data() {
    QTest::addColumn<Command>("command");
    QTest::addColumn<bool>("fails");
    QTest::newRow("import") << Command::Import << false;
    QTest::newRow("import of a missing file") << Command::Import << true;
    QTest::newRow("detail export") << Command::DetailExport << false;
    QTest::newRow("detail export into a missing folder") << Command::DetailExport << true;
    QTest::newRow("code export") << Command::CodeExport << false;
    QTest::newRow("code export into a missing folder") << Command::CodeExport << true;
}

void ResponsivenessTest::busyCursorWhileCommandsWork() {
    QFETCH(Command, command);
    QFETCH(bool, fails);
    QByteArray songs;
    for (int i = 1; i <= 50; ++i) songs += song(QByteArray::number(i), "n") + "\r\n";
    const QString catalogue = write("songs.txt", songs);
    if (command != Command::Import) run(Command::Import, catalogue);
    platform->busyChanges.clear();

    // What the platform showed at each event round and message box.
    std::vector<int> depthInRounds;
    std::vector<int> depthAtMessages;
    platform->onEvents = [&] { depthInRounds.push_back(platform->busyDepth); };
    platform->onMessage = [&](const auto&) { depthAtMessages.push_back(platform->busyDepth); };

    const QString missing = dir->filePath("missing/songs");
    QString target = catalogue;
    if (command == Command::DetailExport) target = dir->filePath("songs.xls");
    if (command == Command::CodeExport) target = dir->filePath("codes.txt");
    run(command, fails ? missing : target);

    QCOMPARE(platform->busyChanges, (std::vector<bool>{true, false}));
    QCOMPARE(platform->busyDepth, 0);
    // The exports let events run while they work: the cursor stays busy
    // through every round. (A code export whose file cannot be made fails
    // before its first row, and so before any round.)
    if (command == Command::DetailExport || (command == Command::CodeExport && !fails)) {
        QVERIFY(!depthInRounds.empty());
        QVERIFY(std::all_of(depthInRounds.begin(), depthInRounds.end(), [](int d) { return d == 1; }));
    }
    // A message box waits for the user, not for work.
    const bool message = command == Command::DetailExport || (command == Command::Import && fails);
    QCOMPARE(depthAtMessages.size(), message ? 1u : 0u);
    QVERIFY(std::all_of(depthAtMessages.begin(), depthAtMessages.end(), [](int d) { return d == 0; }));

    // A cancelled dialog starts no work.
    platform->busyChanges.clear();
    run(command, std::nullopt);
    QVERIFY(platform->busyChanges.empty());
}

QTEST_MAIN(ResponsivenessTest)
#include "responsiveness_test.moc"
