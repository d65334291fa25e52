// Song-search parsing throughput on a generated catalogue.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "catalogue.h"
#include "core/base/large_block.h"
#include "core/catalogue/song_search_file.h"

namespace {

// Parses a catalogue already in memory, next to a plain copy of such bytes, with no file or window
// involved. Both build their text before the loop and report bytes processed, so their throughputs
// compare directly at 300,000 songs, the size they share.
void BM_ParseSongSearchFile(benchmark::State& state) {
    const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        karvelo::SongSearchParse parse = karvelo::parseSongSearchText(text);
        benchmark::DoNotOptimize(parse.songs.rowCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["songs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseSongSearchFile)->Arg(65535)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_CopyOnly(benchmark::State& state) {  // the floor: copying the bytes once
    const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new buffer each round puts its allocation into the floor too; resize comes first
        // because memcpy needs text.size() bytes to write to.
        karvelo::ByteBuffer copy;
        copy.resize(text.size());
        std::memcpy(copy.data(), text.data(), text.size());
        // Nothing else reads the copy, so without this the compiler could drop it.
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CopyOnly)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
