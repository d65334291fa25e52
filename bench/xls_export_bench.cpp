// The window's detail export, from the click on "导出明细Excel" to the success
// message: the workbook, the progress window stepping once per song and the
// window handling its events once per song, as the program does (only the
// dialogs and messages are scripted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/application.h"
#include "catalogue.h"
#include "core/catalogue/song_search_file.h"
#include "qt_benchmark_main.h"
#include "real_events_platform.h"

namespace {

void BM_DetailExport(benchmark::State& state) {
    QTemporaryDir dir;
    karvelo::bench::RealEventsPlatform platform;
    karvelo::testing::FakePlatform& script = platform.fake;
    karvelo::Application app(platform);
    app.start();
    const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
    app.songModel().append(karvelo::parseSongSearchText(text).songs);
    QApplication::processEvents();
    for (auto _ : state) {
        script.dialogAnswers.push_back(dir.filePath(QStringLiteral("songs.xls")));
        app.commands().dispatch(karvelo::Command::DetailExport);
        if (script.messages.empty() || script.messages.back().text != QStringLiteral("导出成功!"))
            state.SkipWithError("export failed");
    }
    state.counters["songs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DetailExport)->Arg(65535)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

KARVELO_QT_BENCHMARK_MAIN()
