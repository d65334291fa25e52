// The file dialog's own rules, apart from any window: the extension a typed
// name receives, the name a save dialog offers, and the filter Qt is given.
#include <QTest>

#include "platform/file_dialog_control.h"
#include "platform/qt_platform.h"

using namespace karvelo;

class FileDialogTest : public QObject {
    Q_OBJECT
private slots:
    void typedNames_data();
    void typedNames();
    void qtFilters_data();
    void qtFilters();
};

// clang-format off
void FileDialogTest::typedNames_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("defaultExtension");
    QTest::addColumn<QString>("held");       // the name the dialog holds from its last showing
    QTest::addColumn<QString>("typed");      // in a save dialog
    QTest::addColumn<QString>("extension");  // what a typed name without one receives
    QTest::addColumn<QString>("completed");
    QTest::addColumn<QString>("suggested");  // offered when the save dialog opens

    // The code export's dialog: its filter's extension wins over the default.
    QTest::newRow("single pattern") << "*.txt|*.txt" << "xls" << "" << "/d/codes" << "txt" << "/d/codes.txt" << "";
    QTest::newRow("typed with an extension") << "*.txt|*.txt" << "xls" << "" << "/d/codes.xls" << "txt"
                                             << "/d/codes.xls" << "";
    QTest::newRow("a name with a dot") << "*.txt|*.txt" << "xls" << "" << "/d/a.b" << "txt" << "/d/a.b" << "";
    QTest::newRow("nothing typed") << "*.txt|*.txt" << "xls" << "" << "" << "txt" << "" << "";
    QTest::newRow("spaces around the pattern") << "Text| *.txt " << "" << "" << "/d/a" << "txt" << "/d/a.txt" << "";
    // The detail export right after an import: never the song-search file.
    QTest::newRow("held .txt") << "*.xls|*.xls" << "xls" << "/d/songs.txt" << "/d/songs" << "xls" << "/d/songs.xls"
                               << "songs.xls";
    QTest::newRow("held .xls") << "*.xls|*.xls" << "xls" << "/d/songs.xls" << "/d/songs" << "xls" << "/d/songs.xls"
                               << "songs.xls";
    QTest::newRow("held .XLS") << "*.xls|*.xls" << "xls" << "/d/A.XLS" << "/d/a" << "xls" << "/d/a.xls" << "A.XLS";
    QTest::newRow("held two dots") << "*.xls|*.xls" << "xls" << "/d/a.b.TXT" << "/d/a" << "xls" << "/d/a.xls"
                                   << "a.b.xls";
    QTest::newRow("held without extension") << "*.xls|*.xls" << "xls" << "/d/noext" << "/d/a" << "xls" << "/d/a.xls"
                                            << "noext.xls";
    // Filters that name no single extension leave it to the default one.
    QTest::newRow("no filter") << "" << "xls" << "/d/a.txt" << "/d/a" << "xls" << "/d/a.xls" << "a.xls";
    QTest::newRow("two patterns") << "*.txt;*.csv|*.txt;*.csv" << "xls" << "" << "/d/a" << "xls" << "/d/a.xls" << "";
    QTest::newRow("a pattern and a name") << "Text|*.txt;songs.lst" << "xls" << "" << "/d/a" << "xls" << "/d/a.xls"
                                          << "";
    QTest::newRow("two entries") << "Text|*.txt|All|*.*" << "xls" << "" << "/d/a" << "xls" << "/d/a.xls" << "";
    QTest::newRow("bare dot") << "*.|*." << "xls" << "" << "/d/a" << "xls" << "/d/a.xls" << "";
    QTest::newRow("not a pattern") << "Text|songs.txt" << "xls" << "" << "/d/a" << "xls" << "/d/a.xls" << "";
    QTest::newRow("any extension, no default") << "*.*|*.*" << "" << "/d/a.txt" << "/d/a" << "" << "/d/a" << "a.txt";
}
// clang-format on

void FileDialogTest::typedNames() {
    QFETCH(QString, filter);
    QFETCH(QString, defaultExtension);
    QFETCH(QString, held);
    QFETCH(QString, typed);
    QFETCH(QString, extension);
    QFETCH(QString, completed);
    QFETCH(QString, suggested);
    FileDialogControl dialog;
    dialog.mode = FileDialogMode::Save;
    dialog.filter = filter;
    dialog.defaultExtension = defaultExtension;
    dialog.fileName = held;
    QCOMPARE(dialog.extensionForTypedName(), extension);
    QCOMPARE(dialog.completedFileName(typed), completed);
    QCOMPARE(dialog.suggestedSaveName(), suggested);
}

// clang-format off
void FileDialogTest::qtFilters_data() {
    QTest::addColumn<QString>("designed");
    QTest::addColumn<QString>("qt");
    QTest::newRow("one entry") << "*.txt|*.txt" << "*.txt (*.txt)";
    QTest::newRow("none") << "" << "";
    QTest::newRow("two entries") << "Text|*.txt|All|*.*" << "Text (*.txt);;All (*.*)";
    QTest::newRow("two patterns") << "Songs|*.txt;*.lst" << "Songs (*.txt *.lst)";
    QTest::newRow("a description without pattern") << "Text|*.txt|Odd" << "Text (*.txt)";
    QTest::newRow("a description alone") << "Text" << "";
}
// clang-format on

void FileDialogTest::qtFilters() {
    QFETCH(QString, designed);
    QFETCH(QString, qt);
    QCOMPARE(qtFilterFrom(designed), qt);
}

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
