#include "ui/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace karvelo {
namespace {

QPixmap render(const QString& resource, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

}  // namespace

QPixmap toolbarPicture(ToolbarPicture picture) {
    static const char* const names[] = {"import",  "export_excel", "export_codes", "help",
                                        "about",   "update",       "exit"};
    return render(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(names[static_cast<int>(picture)])),
                  32);
}

QIcon applicationIcon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64}) icon.addPixmap(render(QStringLiteral(":/pictures/karvelo.svg"), side));
    return icon;
}

}  // namespace karvelo
