// Karvelo: imports a karaoke system's song-search file and exports its songs
// as an .xls workbook or as a file of song codes. The command line is ignored,
// by the program and by Qt.
#include <QApplication>

#include "app/application.h"
#include "app/qt_startup.h"
#include "core/base/interrupt_cleanup.h"
#include "platform/qt_platform.h"
#include "platform/running_mark.h"

int main(int argc, char* argv[]) {
    // Ctrl+C, a kill or a closed session during an export leaves no temporary
    // file beside the target, whichever thread the signal comes to.
    karvelo::removeTemporaryFilesOnInterrupt();
    const karvelo::RunningMark running;  // from first to last: the installer and uninstaller look for it
    karvelo::QtArguments qtArguments(argc, argv);
    QApplication app(qtArguments.count(), qtArguments.values());
    QApplication::setApplicationName(QStringLiteral("KarveloV1.3"));
    QApplication::setApplicationVersion(QStringLiteral(KARVELO_VERSION));
    karvelo::installQtChineseTranslation();
    karvelo::keepQtSettingsUnwritten();
    karvelo::QtPlatform platform;
    karvelo::Application karvelo(platform);
    karvelo.start();
    QApplication::exec();
    return 0;  // every way out ends with status 0
}
