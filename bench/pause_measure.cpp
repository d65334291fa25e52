// The program's 1 ms pause, measured as the window's code export uses it,
// on whatever platform Qt runs on (Linux, or Windows under Wine):
//   pause_measure [PAUSES [ROWS]]
// prints the time of PAUSES pauses of 1 ms (default 1,000: minimum, median,
// maximum and the total), then the window's code export of ROWS songs
// (default 65,535) from the click to the written file. Plain Qt, no
// benchmark library, so that the Windows build has it too.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/application.h"
#include "catalogue.h"
#include "core/catalogue/song_search_file.h"
#include "real_events_platform.h"
#include "ui/code_export_panel.h"
#include "ui/controls.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int pauses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int rows = argc > 2 ? std::max(1, std::atoi(argv[2])) : 65535;

    karvelo::QtPlatform platform;
    std::vector<double> took;
    took.reserve(static_cast<std::size_t>(pauses));
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < pauses; ++i) {
        QElapsedTimer one;
        one.start();
        platform.pause(1);
        took.push_back(static_cast<double>(one.nsecsElapsed()) / 1e6);
    }
    const double total = static_cast<double>(all.nsecsElapsed()) / 1e9;
    std::sort(took.begin(), took.end());
    std::printf("%d pauses of 1 ms: %.3f s in all; each min %.3f ms, median %.3f ms, max %.3f ms\n", pauses, total,
                took.front(), took[took.size() / 2], took.back());

    karvelo::bench::RealEventsPlatform events;
    karvelo::Application app(events);
    app.start();
    app.songModel().append(karvelo::parseSongSearchText(karvelo::bench::catalogue(rows)).songs);
    QApplication::processEvents();
    QTemporaryDir dir;
    events.fake.dialogAnswers.push_back(dir.filePath(QStringLiteral("codes.txt")));
    QElapsedTimer exportTime;
    exportTime.start();
    app.commands().dispatch(karvelo::Command::CodeExport);
    const double seconds = static_cast<double>(exportTime.nsecsElapsed()) / 1e9;
    const bool done = app.window().codeExportPanel()->progressLine()->text().endsWith(QStringLiteral("全部操作完毕"));
    std::printf("code export of %d rows in the window: %.2f s (%.3f ms a row)%s\n", rows, seconds, seconds * 1e3 / rows,
                done ? "" : " -- did not finish");
    return done ? 0 : 1;
}
