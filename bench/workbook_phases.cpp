// The detail export's steps timed inside one process, as karvelo-batch --xls
// takes them: the song-search file read, the cells into the string table,
// the plan, the file written, and the commit (flush to the disk, rename).
// Whole processes side by side are bench/compare's; this tells where one's
// time goes. Run each in a fresh process, several times, and take medians:
//
//     workbook_phases SONGFILE OUT.xls [RUNS [THREADS]]
//
// prints one line a run: milliseconds of each step and of the whole. THREADS
// (1 or 2) fills the string table on that many threads; by default the
// export chooses as it does by the song count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/byte_sink.h"
#include "core/base/file_io.h"
#include "core/catalogue/song_search_file.h"
#include "core/formats/xls/biff8_workbook.h"
#include "core/formats/xls/song_workbook.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point& last) {
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: workbook_phases SONGFILE OUT.xls [RUNS [THREADS]]\n");
        return 2;
    }
    const std::string path = argv[2];
    const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
    const int threads = argc > 4 ? std::atoi(argv[4]) : 0;
    std::printf("import_ms cells_ms plan_ms write_ms commit_ms total_ms\n");
    for (int run = 0; run < runs; ++run) {
        Clock::time_point last = Clock::now();
        const Clock::time_point start = last;
        karvelo::SongSearchRead read = karvelo::readSongSearchFile(argv[1]);
        if (read.failure) return 1;
        const double import = millisecondsSince(last);

        karvelo::Biff8Workbook book(karvelo::kSongWorkbookHeader);
        std::vector<karvelo::CutCell> cuts;
        if (!karvelo::addSongRows(book, read.parse.songs, path, {}, &cuts, threads)) return 1;
        const double cells = millisecondsSince(last);

        const auto plan = book.plan();
        if (!plan) return 1;
        const double planned = millisecondsSince(last);

        karvelo::AtomicFileWriter file(path);
        if (!file.open()) return 1;
        karvelo::ByteSink sink([&file](std::string_view bytes) { return file.write(bytes); });
        if (!book.write(sink, *plan)) return 1;
        const double written = millisecondsSince(last);
        if (!file.commit()) return 1;
        const double committed = millisecondsSince(last);
        std::printf("%.2f %.2f %.2f %.2f %.2f %.2f\n", import, cells, planned, written, committed,
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return 0;
}
