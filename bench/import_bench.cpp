// The window's import of a large catalogue, measured from the click on
// "导入8位编码" until the list has been scrolled to its last row and painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/application.h"
#include "catalogue.h"
#include "core/catalogue/song_search_file.h"
#include "fake_platform.h"
#include "qt_benchmark_main.h"
#include "ui/song_list_view.h"

namespace {

// Two benchmarks write the generated catalogue to a temporary file before their timed loops start.
// One sends the import command through a fresh application whose file dialog gets a scripted
// answer. The other calls readSongSearchFile directly with no window, so at 1,000,000 songs the
// two times can be set side by side.
QString writeCatalogue(const QTemporaryDir& dir, int songs) {
    const QString path = dir.filePath(QStringLiteral("songs.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    const std::string text = karvelo::bench::catalogue(songs);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

void BM_ImportIntoList(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeCatalogue(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Every round builds a new application off the clock, so its list starts empty and the row
        // count below can equal the song count exactly.
        state.PauseTiming();
        karvelo::testing::FakePlatform platform;
        karvelo::Application app(platform);
        app.start();
        QApplication::processEvents();
        // The answer has to be queued before the dispatch, which takes it in place of a user's
        // choice.
        platform.dialogAnswers.push_back(path);
        state.ResumeTiming();

        app.commands().dispatch(karvelo::Command::Import);
        karvelo::SongListView* view = app.window().songView();
        view->scrollToBottom();
        // repaint() paints before it returns, whereas update() would only schedule it, so the last
        // rows are drawn on the clock.
        view->viewport()->repaint();
        QApplication::processEvents();

        state.PauseTiming();
        if (view->model()->rowCount() != state.range(0)) state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
    state.counters["songs"] = static_cast<double>(state.range(0));
}
void BM_ReadFileOnly(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeCatalogue(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto r = karvelo::readSongSearchFile(path.toStdString());
        benchmark::DoNotOptimize(r.parse.songs.rowCount());
    }
}
BENCHMARK(BM_ReadFileOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportIntoList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

KARVELO_QT_BENCHMARK_MAIN()
