// What main() tells Qt before any window exists: Qt's own texts in Chinese
// from the translation built into the program, whatever the system's language
// (this test also runs with LANG=C), and no arguments for Qt to read.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <optional>

#include "app/application.h"
#include "app/qt_startup.h"
#include "platform/file_dialog_control.h"
#include "platform/qt_platform.h"

using namespace karvelo;

namespace {

// The first visible top-level widget of a type, as the user would find it.
template <typename T>
T* openWindow() {
    // Hidden windows are skipped, so a dialog that has been closed but not yet destroyed is not
    // mistaken for the open one. With nothing visible of type T the result is null, which callers
    // check before use.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

// The texts the user reads in a file dialog: title, labels and buttons.
QStringList dialogTexts(const QFileDialog& dialog) {
    // The window title goes in first, and fileDialogsReadChinese relies on that when it takes
    // texts.first() as the title.
    QStringList texts{dialog.windowTitle()};
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    // Buttons that show only an icon have no text, so their tool tip stands in for it. Otherwise
    // such a button would add just an empty string to the list.
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        texts << (button->text().isEmpty() ? button->toolTip() : button->text());
    return texts;
}

}  // namespace

// Qt Test runs initTestCase before the other slots, and the translation and settings switch it
// puts in place hold for the whole process, so the later tests build on them. Tests that open a
// modal window queue a zero timer first: the call that opens the window blocks in its own event
// loop, and the timer fires inside that loop to read the window and close it.
class QtStartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void standardButtonsReadChinese();
    void aboutBoxButtonReadsChinese();
    void fileDialogsReadChinese_data();
    void fileDialogsReadChinese();
    void qtIsGivenOnlyTheProgramName_data();
    void qtIsGivenOnlyTheProgramName();
    void fileDialogLeavesNoSettings();
};

void QtStartupTest::initTestCase() {
    // Comes before any dialog is opened; fileDialogLeavesNoSettings checks the effect at the end.
    keepQtSettingsUnwritten();
    QVERIFY(installQtChineseTranslation());
    QVERIFY(installQtChineseTranslation());  // a second call changes nothing
}

void QtStartupTest::standardButtonsReadChinese() {
    // Asks the translator directly, without a widget, so a failure here points at the translation
    // and not at how a button picks its text.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Open |
                         QDialogButtonBox::Save);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
    QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
}

// "关于" on the Qt platform, as the user sees it.
void QtStartupTest::aboutBoxButtonReadsChinese() {
    QtPlatform qt;
    Application app(qt);  // not started: no connection check, no network
    QString button;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = openWindow<QMessageBox>();
        QVERIFY(box);
        button = box->button(QMessageBox::Ok)->text();
        // The click ends the box's event loop and lets dispatch return, so the text has to be read
        // before it.
        box->button(QMessageBox::Ok)->click();
    });
    app.commands().dispatch(Command::About);
    QCOMPARE(button, QStringLiteral("确定"));
}

void QtStartupTest::fileDialogsReadChinese_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");  // empty: the platform's own
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("accept");
    QTest::newRow("import") << int(FileDialogMode::Open) << ""
                            << "打开"
                            << "打开(&O)";
    // Title and button differ here: an empty title in save mode gives 另存为 on the window, while the
    // accept button reads 保存(&S).
    QTest::newRow("save, the platform's title") << int(FileDialogMode::Save) << ""
                                                << "另存为"
                                                << "保存(&S)";
    QTest::newRow("workbook") << int(FileDialogMode::Save) << "明细导出"
                              << "明细导出"
                              << "保存(&S)";
    QTest::newRow("codes") << int(FileDialogMode::Save) << "编码导出"
                           << "编码导出"
                           << "保存(&S)";
}

void QtStartupTest::fileDialogsReadChinese() {
#ifdef Q_OS_WIN
    QSKIP("Windows shows its own file dialogs, in the system's language");
#endif
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    QFETCH(QString, accept);
    QtPlatform qt;
    FileDialogControl control;
    control.mode = static_cast<FileDialogMode>(mode);
    control.title = title;
    control.filter = QStringLiteral("*.txt|*.txt");
    QStringList texts;
    // Queued before showFileDialog, which does not return until the dialog is closed. The captured
    // locals are still alive when the lambda runs inside that call.
    QTimer::singleShot(0, [&] {
        QFileDialog* dialog = openWindow<QFileDialog>();
        QVERIFY(dialog);
        texts = dialogTexts(*dialog);
        dialog->reject();
    });
    QVERIFY(!qt.showFileDialog(control, nullptr));
    // Stays empty if the timer found no dialog, and first() must not be called on an empty list.
    QVERIFY(!texts.isEmpty());
    QCOMPARE(texts.first(), shownTitle);
    // The list is searched for whole entries, so the mnemonic and the full-width colon have to
    // match exactly. The English loop below also catches an untranslated text standing beside a
    // translated one.
    for (const char* chinese : {"查找范围：", "文件名称(&N)：", "文件类型：", "取消", "后退", "新建文件夹"})
        QVERIFY2(texts.contains(QString::fromUtf8(chinese)), chinese);
    QVERIFY(texts.contains(accept));
    for (const char* english : {"Open", "Save As", "&Open", "&Save", "Look in:", "File &name:", "File name:",
                                "Files of type:", "Cancel", "Back", "Create New Folder"})
        QVERIFY2(!texts.contains(QString::fromLatin1(english)), english);
}

void QtStartupTest::qtIsGivenOnlyTheProgramName_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("programName");
    QTest::newRow("Qt's options") << QStringList{"/opt/karvelo", "-qwindowtitle", "X",      "-reverse",
                                                 "-platform",    "offscreen",     "-style", "windows"}
                                  << QByteArray("/opt/karvelo");
    QTest::newRow("file names") << QStringList{"karvelo", "songs.txt", "--help"} << QByteArray("karvelo");
    // Here the count passed is 0 and argv holds only the null pointer, yet one name is still
    // expected, the fallback "karvelo".
    QTest::newRow("no name at all") << QStringList{} << QByteArray("karvelo");
}

void QtStartupTest::qtIsGivenOnlyTheProgramName() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, programName);
    // Owns the characters that argv points into, so it is filled completely before any pointer is
    // taken and outlives qtArguments.
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : bytes) argv.push_back(argument.data());
    // Ends the array with a null as main() receives it, and the count leaves it out: the first row
    // passes 8 with nine pointers, and 1 must come back.
    argv.push_back(nullptr);
    QtArguments qtArguments(static_cast<int>(bytes.size()), argv.data());
    QCOMPARE(qtArguments.count(), 1);
    QCOMPARE(QByteArray(qtArguments.values()[0]), programName);
    QCOMPARE(qtArguments.values()[1], nullptr);
}

// A file dialog shown and closed leaves the user's settings folder as it was:
// Qt would otherwise write its history into QtProject.conf there.
void QtStartupTest::fileDialogLeavesNoSettings() {
#ifdef Q_OS_WIN
    QSKIP("Windows shows its own file dialogs, and keeps Qt's settings in the registry");
#endif
    const QString conf =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/QtProject.conf");
    // Tells a missing file (nullopt) from an empty one, so a dialog that merely created the file
    // would fail the comparison too.
    const auto contents = [&conf] {
        QFile file(conf);
        return file.open(QIODevice::ReadOnly) ? std::optional<QByteArray>(file.readAll()) : std::nullopt;
    };
    const std::optional<QByteArray> before = contents();
    for (const FileDialogMode mode : {FileDialogMode::Open, FileDialogMode::Save}) {
        QtPlatform qt;
        FileDialogControl control;
        control.mode = mode;
        control.filter = QStringLiteral("*.txt|*.txt");
        control.initialDirectory = QDir::tempPath();
        QTimer::singleShot(0, [] {
            if (QFileDialog* dialog = openWindow<QFileDialog>()) dialog->reject();
        });
        QVERIFY(!qt.showFileDialog(control, nullptr));
    }
    QCOMPARE(contents(), before);
    // The comparison above shows only what has reached the disk by now, and QSettings may write
    // later. This checks that Qt's own settings cannot be written at all.
    QVERIFY(!QSettings(QSettings::UserScope, QStringLiteral("QtProject")).isWritable());
}

QTEST_MAIN(QtStartupTest)
#include "qt_startup_test.moc"
