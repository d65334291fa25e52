// The window's code export, from the click on "导出8位编码" to the written
// file. BM_CodeExportRowWork replaces the 1 ms pause with nothing: per song
// both boxes and the progress line, plus, with events, a repaint and event
// round. BM_CodeExportRealPause runs the program's own pause, which repaints
// while it waits, and reports what each row costs beyond the 1 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>

#include "app/application.h"
#include "catalogue.h"
#include "core/catalogue/song_search_file.h"
#include "fake_platform.h"
#include "qt_benchmark_main.h"
#include "real_events_platform.h"
#include "ui/code_export_panel.h"
#include "ui/controls.h"

namespace {

using karvelo::FileDialogControl;
using karvelo::MessageIcon;
using karvelo::bench::RealEventsPlatform;
using karvelo::testing::FakePlatform;

struct Took {
    double wall = 0;  // seconds
    double cpu = 0;   // seconds of the process's processor time
};

// One export of `songs` rows on a fresh window (the boxes keep what earlier
// exports wrote, so every run starts from empty ones).
Took exportOnce(karvelo::Platform& platform, FakePlatform& fake, const std::string& catalogue, const QString& target,
                benchmark::State& state) {
    karvelo::Application app(platform);
    app.start();
    app.songModel().append(karvelo::parseSongSearchText(catalogue).songs);
    QApplication::processEvents();
    fake.dialogAnswers.push_back(target);

    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpuStart = std::clock();
    app.commands().dispatch(karvelo::Command::CodeExport);
    const std::clock_t cpuEnd = std::clock();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!app.window().codeExportPanel()->progressLine()->text().endsWith(QStringLiteral("全部操作完毕")))
        state.SkipWithError("export did not finish");
    return {wall.count(), static_cast<double>(cpuEnd - cpuStart) / CLOCKS_PER_SEC};
}

void report(benchmark::State& state, double songs, const Took& total, double pauseSeconds) {
    const double rows = songs * static_cast<double>(state.iterations());
    state.counters["songs"] = songs;
    state.counters["us_per_row"] = (total.wall - pauseSeconds) * 1e6 / rows;
    state.counters["cpu_us_per_row"] = total.cpu * 1e6 / rows;
}

FakePlatform& scriptOf(FakePlatform& platform) { return platform; }
FakePlatform& scriptOf(RealEventsPlatform& platform) { return platform.fake; }

// Each iteration exports `songs` rows on a fresh platform of type P, set up
// by `setUp`; the counters leave out `pauseSeconds` per iteration.
template <typename P, typename SetUp>
void measureExports(benchmark::State& state, int songs, double pauseSeconds, SetUp setUp) {
    const std::string catalogue = karvelo::bench::catalogue(songs);
    QTemporaryDir dir;
    Took total;
    for (auto _ : state) {
        P platform;
        setUp(platform);
        const Took took = exportOnce(platform, scriptOf(platform), catalogue, dir.filePath("codes.txt"), state);
        state.SetIterationTime(took.wall);
        total.wall += took.wall;
        total.cpu += took.cpu;
    }
    report(state, songs, total, pauseSeconds * static_cast<double>(state.iterations()));
}

void BM_CodeExportRowWork(benchmark::State& state) {
    const bool events = state.range(1) != 0;
    measureExports<FakePlatform>(state, static_cast<int>(state.range(0)), 0,
                                 [events](FakePlatform& platform) { platform.realEvents = events; });
}
BENCHMARK(BM_CodeExportRowWork)
    ->ArgNames({"songs", "events"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_CodeExportRealPause(benchmark::State& state) {
    const auto songs = static_cast<int>(state.range(0));
    measureExports<RealEventsPlatform>(state, songs, songs * 1e-3, [](RealEventsPlatform&) {});
}
BENCHMARK(BM_CodeExportRealPause)
    ->ArgNames({"songs"})
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

KARVELO_QT_BENCHMARK_MAIN()
