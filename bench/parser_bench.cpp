// Song-search parsing throughput on a generated catalogue of 28-field GBK
// lines (tools/make_catalogue.py writes the same kind of file for the
// whole-process comparisons).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "platform/text_codec.h"
#include "songs/song_search_file.h"

namespace {

std::string catalogue(int songs) {
    std::mt19937 random(7);
    const std::u16string common = u"爱你我的心情人生时光月亮星空雨夜风花海天梦想回忆永远朋友再见東瑋億";
    auto word = [&](int low, int high) {
        std::u16string w;
        const int n = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
        for (int i = 0; i < n; ++i) w += common[random() % common.size()];
        return karvelo::encodeGbk(w);
    };
    std::string text;
    for (int s = 1; s <= songs; ++s) {
        char code[16];
        std::snprintf(code, sizeof code, "%08d", s);
        std::string line = "0||" + std::string(code) + "||" + code + ".mpg||" + word(2, 7) + "||ABCD||4||" +
                           karvelo::gbkFromUtf8("流行||国语||") + word(2, 3);
        for (int f = 9; f < 25; ++f) line += "||" + std::to_string(random() % 10);
        line += karvelo::gbkFromUtf8("||高清||12||MV\r\n");
        text += line;
    }
    return text;
}

void BM_ParseSongSearchFile(benchmark::State& state) {
    const std::string text = catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        karvelo::SongSearchParse parse = karvelo::parseSongSearchFile(karvelo::ByteBuffer::copyOf(text));
        benchmark::DoNotOptimize(parse.songs.rowCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["songs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseSongSearchFile)->Arg(65535)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_CopyOnly(benchmark::State& state) {  // the floor: copying the bytes once
    const std::string text = catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(karvelo::ByteBuffer::copyOf(text).data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CopyOnly)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
