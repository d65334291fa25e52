// Renders the program's SVG pictures to PNG files at build time, so that the
// program itself needs no SVG support at run time (Debian has no Qt Svg for
// Windows): render_pictures OUTPUT_FOLDER SIDE[,SIDE...] SVG... writes
// NAME-SIDE.png for every picture and side.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: render_pictures OUTPUT_FOLDER SIDE[,SIDE...] SVG...\n");
        return 2;
    }
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(qtArgc, qtArgv);
    const QDir output(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    const QStringList sides = QString::fromLatin1(argv[2]).split(QLatin1Char(','));
    for (int i = 3; i < argc; ++i) {
        const QString source = QString::fromLocal8Bit(argv[i]);
        QSvgRenderer renderer(source);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "not a picture: %s\n", argv[i]);
            return 1;
        }
        for (const QString& sideText : sides) {
            const int side = sideText.toInt();
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString name = QStringLiteral("%1-%2.png").arg(QFileInfo(source).completeBaseName()).arg(side);
            if (!image.save(output.filePath(name))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(output.filePath(name)));
                return 1;
            }
        }
    }
    return 0;
}
