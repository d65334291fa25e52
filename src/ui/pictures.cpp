#include "ui/pictures.h"

namespace karvelo {

// The pictures are compiled in as PNG files, rendered at build time from
// their SVG drawings: NAME-SIDE.png.

QPixmap toolbarPicture(ToolbarPicture picture) {
    static const char* const names[] = {"import", "export_excel", "export_codes", "help", "about", "update", "exit"};
    return QPixmap(QStringLiteral(":/pictures/%1-32.png").arg(QLatin1String(names[static_cast<int>(picture)])));
}

QIcon applicationIcon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/pictures/karvelo-%1.png").arg(side), QSize(side, side));
    return icon;
}

}  // namespace karvelo
