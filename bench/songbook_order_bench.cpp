// The songbook's order of a generated catalogue: every song's keys made once,
// then the titles and the singer index sorted.
#include <benchmark/benchmark.h>

#include <string>

#include "catalogue.h"
#include "core/catalogue/song_search_file.h"
#include "core/songbook/songbook_order.h"

namespace {

void BM_OrderSongbook(benchmark::State& state) {
    const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
    const karvelo::SongSearchParse parse = karvelo::parseSongSearchText(text);
    for (auto _ : state) {
        const karvelo::SongbookOrder order = karvelo::orderSongbook(parse.songs);
        benchmark::DoNotOptimize(order.sections.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
    state.counters["songs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_OrderSongbook)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
