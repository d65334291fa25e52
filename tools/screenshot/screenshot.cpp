// Renders Karvelo's windows to PNG files so that their layout can be looked at
// without a desktop: karvelo_screenshot [folder]. Runs on any Qt platform,
// offscreen included; on an X desktop it takes the screen's own pixels, so
// the window manager's frame and title bar are in the picture. The program is
// driven through the scripted platform; the banner picture really travels
// over HTTP from a server on 127.0.0.1.
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstdio>
#include <string>

#include "app/application.h"
#include "app/qt_startup.h"
#include "core/base/text_codec.h"
#include "fake_platform.h"
#include "local_http_server.h"
#include "mixed_platform.h"
#include "online/info_commands.h"
#include "online/web_addresses.h"
#include "platform/qt_platform.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "ui/song_list_view.h"

#ifdef Q_OS_WIN
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace karvelo;
using karvelo::testing::FakePlatform;
using karvelo::testing::HttpAnswer;
using karvelo::testing::LocalHttpServer;
using karvelo::testing::MixedPlatform;

namespace {

QString outputFolder;
int failures = 0;

void save(QWidget& window, const char* name) {
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "%s was never shown\n", name);
    QCoreApplication::processEvents();
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The window manager frames a window a little after it shows.
        static_cast<void>(QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 2000));
        QTest::qWait(300);
        const QRect frame = window.frameGeometry();
        picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        picture = window.grab();
    }
    const QString path = QDir(outputFolder).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (picture.save(path)) {
        std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    } else {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++failures;
    }
}

// A news picture of the banner's size, as the maker might publish it.
QByteArray newsPicture() {
    QImage image(252, 57, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 252, 57);
    gradient.setColorAt(0, QColor(200, 30, 60));
    gradient.setColorAt(1, QColor(250, 150, 40));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("本周新歌 已上架"));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// The program on the scripted platform. What a picture needs of the platform
// is scripted before startWithSongs().
struct Program {
    FakePlatform platform;
    QTemporaryDir folder;  // where the file dialogs are answered
    Application app{platform};

    // The next file dialog chooses this file in the folder.
    void answerNextDialog(const char* name) {
        platform.dialogAnswers.push_back(folder.filePath(QString::fromUtf8(name)));
    }
    // Starts the program and imports three songs.
    void startWithSongs();
};

void Program::startWithSongs() {
    app.start();
    const std::array<const char16_t*, 9> songs[] = {
        {u"月亮代表我的心", u"邓丽君", u"国语", u"怀旧", u"0", u"10000001.mpg", u"高清", u"MV", u"10000001"},
        {u"海阔天空", u"Beyond", u"粤语", u"摇滚", u"0", u"10000002.mpg", u"高清", u"演唱会", u"10000002"},
        {u"后来", u"刘若英", u"国语", u"流行", u"-2", u"10000003.mpg", u"标清", u"MV", u"10000003"},
    };
    SongBatch batch;
    for (const auto& song : songs) {
        std::array<std::string, 9> bytes;
        std::array<std::string_view, 9> cells;
        for (std::size_t i = 0; i < 9; ++i) {
            bytes[i] = encodeGbk(song[i]);
            cells[i] = bytes[i];
        }
        batch.addRow(cells);
    }
    app.songModel().append(std::move(batch));
}

void mainWindow() {
    Program program;
    program.startWithSongs();
    save(program.app.window(), "main_window");
}

// A song clicked in the list: the selected row and the focus frame around it.
void mainWindowWithSelectedSong() {
    Program program;
    program.startWithSongs();
    SongListView& list = *program.app.window().songView();
    const QRect row = list.visualRect(list.model()->index(2, 1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
    save(program.app.window(), "main_window_selected_song");
}

void mainWindowWithCodePanel() {
    Program program;
    program.answerNextDialog("codes.txt");
    program.startWithSongs();
    program.app.commands().dispatch(Command::CodeExport);
    save(program.app.window(), "main_window_code_panel");
}

void helpWindow() {
    Program program;
    program.startWithSongs();
    program.platform.onModal = [](QDialog& window) { save(window, "help_window"); };
    program.app.commands().dispatch(Command::Help);
}

// The help window open over the main window, which the user has moved: the
// screen's area of both, as the user sees them (on a desktop).
void helpOverMainWindow() {
    Program program;
    program.startWithSongs();
    MainWindow& main = program.app.window();
    main.move(main.screen()->availableGeometry().topLeft() + QPoint(40, 40));
    QTest::qWait(300);
    program.platform.onModal = [&main](QDialog& window) {
        static_cast<void>(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(500);  // placed over its owner
        const QRect area = main.frameGeometry().united(window.frameGeometry());
        const QPixmap picture = QGuiApplication::platformName() == QLatin1String("offscreen")
                                    ? main.grab()
                                    : main.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = QDir(outputFolder).filePath(QStringLiteral("help_over_main_window.png"));
        if (picture.save(path)) std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    };
    program.app.commands().dispatch(Command::Help);
}

// The window 新歌对比 over the main window: two new songs against a previous
// file that had the first, and the same list against itself (no new song).
void comparisonWindows() {
    for (const bool fresh : {true, false}) {
        Program program;
        program.startWithSongs();
        QFile previous(program.folder.filePath(QStringLiteral("上一次.txt")));
        QByteArray codes = "10000001\r\n";
        if (!fresh) codes += "10000002\r\n10000003\r\n";
        if (!previous.open(QIODevice::WriteOnly) || previous.write(codes) != codes.size()) ++failures;
        previous.close();
        program.answerNextDialog("上一次.txt");
        program.platform.onModal = [fresh](QDialog& window) {
            save(window, fresh ? "comparison_window" : "comparison_no_new_songs");
        };
        program.app.commands().dispatch(Command::Compare);
    }
}

// The dialog 歌本设置 over the main window, as "导出歌本" opens it.
void songbookSettings() {
    Program program;
    program.startWithSongs();
    bool saved = false;
    program.platform.onModal = [&](QDialog& window) {
        save(window, "songbook_settings");
        saved = true;
    };
    program.app.commands().dispatch(Command::Songbook);
    if (!saved) {
        std::fprintf(stderr, "the songbook's settings never showed\n");
        ++failures;
    }
}

void saveNextModal(const char* name);

// The workbook export's failure message for a workbook that is still open in
// the spreadsheet program (on Windows: held open without sharing; elsewhere a
// folder that does not exist stands in).
void failureMessage() {
    MixedPlatform platform({.messages = true});
    Application app(platform);
    app.start();
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("新歌明细.xls"));
#ifdef Q_OS_WIN
    QFile held(target);
    held.open(QIODevice::WriteOnly);
    held.close();
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(target).utf16()),
                                      GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    platform.fake.dialogAnswers.push_back(target);
#else
    platform.fake.dialogAnswers.push_back(folder.filePath(QStringLiteral("不存在/新歌明细.xls")));
#endif
    saveNextModal("failure_message");
    app.commands().dispatch(Command::DetailExport);
#ifdef Q_OS_WIN
    CloseHandle(handle);
#endif
}

void mainWindowWithBanner() {
    HttpAnswer jpeg;
    jpeg.headers = "Content-Type: image/jpeg\r\n";
    jpeg.body = newsPicture();
    LocalHttpServer server({{"/download/news.jpg", jpeg}});
    QtPlatform network;
    const QByteArray picture = karvelo::testing::getAndWait(network, server.url("/download/news.jpg"));
    if (picture.isEmpty()) {
        std::fprintf(stderr, "the banner picture did not arrive\n");
        ++failures;
    }
    Program program;
    program.platform.connection = ConnectionState::Online;
    program.platform.httpBodies[newsPictureAddress()] = picture;
    program.platform.holdHttpGets = true;
    program.startWithSongs();  // the usage note shows from here until five seconds after the picture came
    // While the picture is still coming, the window as it takes input meanwhile.
    save(program.app.window(), "main_window_fetching");
    program.platform.endHeldHttpGet();
    save(program.app.window(), "main_window_banner");
}

// The detail export's progress window 进度窗口, caught part of the way through.
void progressWindow() {
    Program program;
    program.answerNextDialog("songs.xls");
    program.startWithSongs();
    bool saved = false;
    program.platform.onEvents = [&] {
        if (saved) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<ProgressWindow*>(window);
            if (progress && progress->isVisible() && progress->bar()->value() >= 2) {
                saved = true;
                save(*progress, "progress_window");
            }
        }
    };
    program.app.commands().dispatch(Command::DetailExport);
    if (!saved) {
        std::fprintf(stderr, "the progress window never showed\n");
        ++failures;
    }
}

// Saves whichever modal box or dialog opens next, then closes it (a
// question answered No); with several names, the boxes that follow it too,
// one after the other.
void saveNextModals(QStringList names) {
    if (names.isEmpty()) return;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, names, last = QPointer<QWidget>()]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last) return;
        last = modal;
        save(*modal, qPrintable(names.takeFirst()));
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        if (names.isEmpty()) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(50);
}

void saveNextModal(const char* name) { saveNextModals({QString::fromUtf8(name)}); }

// What the window says when a file or an export does not go as asked, in
// the message boxes the user sees: a file imported twice, a file without a
// song, a UTF-8 file with broken bytes, the catalogue as the export's target,
// cells cut to fit, and a workbook that no program opens.
void importAndExportMessages() {
    MixedPlatform platform({.messages = true});
    Application app(platform);
    app.start();
    QTemporaryDir folder;
    const auto file = [&](const char* name, const QByteArray& bytes) {
        QFile out(folder.filePath(QString::fromUtf8(name)));
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) ++failures;
        return out.fileName();
    };
    const auto line = [](const std::string& name, const char* code) {
        QByteArrayList fields;
        for (int f = 0; f < 28; ++f) fields << "0";
        fields[1] = code;
        fields[3] = QByteArray::fromStdString(name);
        return fields.join("||") + "\r\n";
    };
    const auto run = [&](Command command, const QString& answer, const QStringList& shots) {
        platform.fake.dialogAnswers.push_back(answer);
        saveNextModals(shots);
        app.commands().dispatch(command);
    };
    const QString songs =
        file("新歌.txt", line(gbkFromUtf8("月亮代表我的心"), "10000001") + line(std::string(40000, 'a'), "10000002"));
    run(Command::Import, songs, {});
    run(Command::Import, songs, {QStringLiteral("import_again_question")});
    run(Command::Import, file("空.txt", "||\r\n"), {QStringLiteral("import_no_songs")});
    run(Command::Import, file("半个字.txt", line("\xE7\x94\x9C\xE8\x9C", "10000003") + line("甜蜜蜜", "10000004")),
        {QStringLiteral("import_broken_utf8")});
    run(Command::DetailExport, songs, {QStringLiteral("export_to_the_catalogue")});
    platform.fake.fileOpens = false;
    run(Command::DetailExport, folder.filePath(QStringLiteral("新歌明细.xls")),
        {QStringLiteral("export_cells_cut"), QStringLiteral("export_not_opened")});
}

// The platform's own boxes, in Qt's own words: the About box and the import's
// open dialog.
void platformBoxes() {
    QtPlatform platform;
    saveNextModal("about_box");
    showAboutBox(platform, nullptr);
    FileDialogControl dialog;
    dialog.filter = QStringLiteral("*.txt|*.txt");
    dialog.defaultExtension = QStringLiteral("xls");
    dialog.initialDirectory = QDir::tempPath();
    saveNextModal("open_dialog");
    platform.showFileDialog(dialog, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    installQtChineseTranslation();  // as the program does
    outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screens");
    if (!QDir().mkpath(outputFolder)) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(outputFolder));
        return 1;
    }
    mainWindow();
    mainWindowWithSelectedSong();
    mainWindowWithCodePanel();
    helpWindow();
    helpOverMainWindow();
    comparisonWindows();
    songbookSettings();
    failureMessage();
    importAndExportMessages();
    mainWindowWithBanner();
    progressWindow();
    platformBoxes();
    return failures == 0 ? 0 : 1;
}
