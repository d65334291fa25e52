// The window's import of a large catalogue, measured from the click on
// "导入8位编码" until the list has been scrolled to its last row and painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>

#include "app/application.h"
#include "catalogue.h"
#include "fake_platform.h"
#include "songs/song_search_file.h"

namespace {

void BM_ImportIntoList(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("songs.txt"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    for (auto _ : state) {
        state.PauseTiming();
        karvelo::testing::FakePlatform platform;
        karvelo::Application app(platform);
        app.start();
        QApplication::processEvents();
        platform.dialogAnswers.push_back(path);
        state.ResumeTiming();

        app.commands().dispatch(QStringLiteral("导入8位编码"));
        QTreeView* view = app.window().songView();
        view->scrollToBottom();
        view->viewport()->repaint();
        QApplication::processEvents();

        state.PauseTiming();
        if (view->model()->rowCount() != state.range(0)) state.SkipWithError("rows missing");
        state.ResumeTiming();
    }
    state.counters["songs"] = static_cast<double>(state.range(0));
}
void BM_ParseOnly(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("songs.txt"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
        file.write(text.data(), static_cast<qint64>(text.size()));
    }
    for (auto _ : state) {
        auto r = karvelo::readSongSearchFile(path.toStdString());
        benchmark::DoNotOptimize(r.parse.songs.rowCount());
    }
}
BENCHMARK(BM_ParseOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportIntoList)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
