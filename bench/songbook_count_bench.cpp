// The count of a songbook's pages that the dialog 歌本设置 shows as its
// choices change: the order made once (the draft, not timed here), then the
// layout's first pass for one choice after another (paper, columns, type,
// index, languages), as many counts as the iterations.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue.h"
#include "core/base/file_io.h"
#include "core/catalogue/song_search_file.h"
#include "core/songbook/songbook_file.h"

namespace {

void BM_SongbookPageCount(benchmark::State& state) {
    const std::string text = karvelo::bench::catalogue(static_cast<int>(state.range(0)));
    const karvelo::SongSearchParse parse = karvelo::parseSongSearchText(text);
    std::string font;
    std::unique_ptr<karvelo::SongbookDraft> draft;
    if (!karvelo::findSongbookFont(karvelo::runningProgramFolder(), "book.pdf", font) ||
        !karvelo::SongbookDraft::make(parse.songs, font, "book.pdf", {}, draft)) {
        state.SkipWithError("no draft");
        return;
    }
    std::vector<karvelo::SongbookOptions> choices;
    for (const karvelo::PaperSize& paper : karvelo::kPaperSizes)
        for (int columns = karvelo::kFewestColumns; columns <= karvelo::kMostColumns; ++columns)
            for (const auto index :
                 {karvelo::SongbookIndex::Full, karvelo::SongbookIndex::Compact, karvelo::SongbookIndex::None}) {
                karvelo::SongbookOptions options;
                options.paper = paper.paper;
                options.columns = columns;
                options.index = index;
                options.typeSize = karvelo::kTypeSizes[choices.size() % 3].points;
                if (choices.size() % 4 == 3) options.languages = {draft->languages().back().name};
                choices.push_back(options);
            }
    std::size_t next = 0;
    int pages = 0;
    for (auto _ : state) {
        if (!draft->countPages(choices[next++ % choices.size()], pages)) state.SkipWithError("not counted");
        benchmark::DoNotOptimize(pages);
    }
    state.counters["songs"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_SongbookPageCount)->Arg(65535)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
