// The songbook's order of a generated catalogue: every song's keys made once,
// then the titles and the singer index sorted; and the longest wait between
// two calls of the progress callback, which a window answers its events in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// `longest_wait_ms`: the longest time without a progress call, from the
// start to the first call, between two, or from the last to the end.
void BM_OrderSongbookProgress(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
    const karvelo::SongSearchParse parse = karvelo::parseSongSearchText(text);
    double longest = 0;
    double calls = 0;
    for (auto _ : state) {
        Clock::time_point last = Clock::now();
        const auto waited = [&] {
            const Clock::time_point now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        };
        const karvelo::SongbookOrder order = karvelo::orderSongbook(parse.songs, [&](std::size_t, std::size_t) {
            waited();
            ++calls;
            return true;
        });
        waited();
        benchmark::DoNotOptimize(order.sections.data());
    }
    state.counters["longest_wait_ms"] = longest;
    state.counters["calls"] = calls / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OrderSongbookProgress)->Arg(1000000)->Arg(3000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
