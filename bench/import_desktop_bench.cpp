// The import as the user sees it, on a real window system: from the moment the
// open dialog accepts the file (the user's Enter) to the first frame of the
// song list showing the new rows, drawn by the X server. Run it on a desktop:
//
//     scripts/desktop build/bin/import_desktop_bench
//
// The dialog is Qt's own, shown over the main window by the program's real
// platform; a timer types the file's name into it and accepts it once the
// window system shows it. The frame counts as drawn when the list's viewport
// has painted with rows in the model, the window has been handed to the
// window system and a round trip to the X server has come back.
// "answered" adds the first mouse move the window handles after that frame:
// the pointer is moved once the frame is out, so it shows whether the window
// is free again or still busy with the new rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <optional>
#include <string>

#include "app/application.h"
#include "catalogue.h"
#include "mixed_platform.h"
#include "platform/qt_platform.h"
#include "qt_benchmark_main.h"
#include "ui/song_list_view.h"

namespace {

using karvelo::FileDialogControl;
using karvelo::MessageIcon;

// The program's real dialogs, events and cursor; the scripted platform for
// the rest (no network, no browser).
class DesktopPlatform final : public karvelo::testing::MixedPlatform {
public:
    DesktopPlatform() : MixedPlatform({.fileDialogs = true, .events = true}) {}
};

// Notes the first paint of the list with rows, then the first mouse move the
// window takes after that frame has gone out.
class FrameWatch final : public QObject {
public:
    FrameWatch(karvelo::SongListView& view, QEventLoop& loop) : view_(view), loop_(loop) {
        view.viewport()->installEventFilter(this);
        qApp->installEventFilter(this);
    }
    QElapsedTimer clock;  // started when the dialog accepts
    std::optional<qint64> frameNs;
    std::optional<qint64> answerNs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!frameNs && !painted_ && watched == view_.viewport() && event->type() == QEvent::Paint && clock.isValid() &&
            view_.model()->rowCount() > 0) {
            painted_ = true;
            // Runs once the paint and the flush of the window's picture that
            // follows it are done.
            QTimer::singleShot(0, this, [this] {
                QGuiApplication::sync();
                frameNs = clock.nsecsElapsed();
                // The pointer moves within the list; the window answers when
                // it takes the move.
                const QPoint centre = view_.viewport()->mapToGlobal(view_.viewport()->rect().center());
                QCursor::setPos(centre + QPoint(moves_ % 2 ? 7 : -7, 0));
                ++moves_;
                QGuiApplication::sync();
            });
        }
        if (frameNs && !answerNs && event->type() == QEvent::MouseMove) {
            answerNs = clock.nsecsElapsed();
            loop_.quit();
        }
        return false;
    }

private:
    karvelo::SongListView& view_;
    QEventLoop& loop_;
    bool painted_ = false;
    static inline int moves_ = 0;  // each move lands elsewhere than the last
};

QString writeFile(const QTemporaryDir& dir, const std::string& text) {
    const QString path = dir.filePath(QStringLiteral("songs.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

// A catalogue of `songs` songs; with longName, its first song's name is that
// many bytes long.
std::string catalogueText(int songs, std::size_t longName) {
    std::string text = karvelo::bench::catalogue(songs);
    if (longName == 0) return text;
    // Field 3 of the first line is the name.
    std::size_t at = 0;
    for (int separators = 0; separators < 3; ++separators) at = text.find("||", at) + 2;
    const std::size_t end = text.find("||", at);
    const std::string gbk = karvelo::gbkFromUtf8("爱你的心情");
    std::string name;
    while (name.size() < longName) name += gbk;
    name.resize(longName);
    return text.replace(at, end - at, name);
}

void BM_ImportOnDesktop(benchmark::State& state, int songs, std::size_t longName) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, catalogueText(songs, longName));
    for (auto _ : state) {
        DesktopPlatform platform;
        karvelo::Application app(platform);
        app.start();
        QWidget& window = app.window();
        // Shown, framed and painted by the window manager before the dialog opens.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
        window.activateWindow();

        QEventLoop loop;
        FrameWatch watch(*app.window().songView(), loop);
        // Types the name into the dialog once the window system shows it and
        // accepts it as Enter would.
        QTimer typist;
        typist.setInterval(20);
        QObject::connect(&typist, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->windowHandle() || !dialog->windowHandle()->isExposed()) return;
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (name && name->text() != path) {
                name->setText(path);
                return;  // shown with the name typed, as the user sees it before Enter
            }
            typist.stop();
            watch.clock.start();
            QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);  // what Enter calls
        });
        typist.start();
        app.commands().dispatch(karvelo::Command::Import);
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        if (!watch.answerNs) loop.exec();

        if (!watch.frameNs || !watch.answerNs || app.songModel().rowCount() != songs) {
            state.SkipWithError("the rows never showed");
            break;
        }
        state.SetIterationTime(static_cast<double>(*watch.frameNs) / 1e9);
        state.counters["answered_ms"] = static_cast<double>(*watch.answerNs) / 1e6;
    }
    state.counters["songs"] = songs;
    state.SetLabel(QGuiApplication::platformName().toStdString());
}

// Each run is a fresh program; --benchmark_repetitions=N gives the median of N.
BENCHMARK_CAPTURE(BM_ImportOnDesktop, songs_65535, 65535, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportOnDesktop, songs_1000000, 1000000, 0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// 29 short songs and one with a name of 10 or 50 MB.
BENCHMARK_CAPTURE(BM_ImportOnDesktop, name_of_10MB, 30, 10'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ImportOnDesktop, name_of_50MB, 30, 50'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

KARVELO_QT_BENCHMARK_MAIN()
