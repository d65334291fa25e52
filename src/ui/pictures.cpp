#include "ui/pictures.h"

#include <QString>

#include "ui/command_table.h"
#include "ui/drawn_pictures.h"

namespace karvelo {
namespace {

constexpr bool everyCommandHasADrawing() {
    for (const ToolbarCommand& row : kToolbarCommands) {
        bool drawn = false;
        for (const std::string_view name : kDrawnPictures) drawn = drawn || name == row.picture;
        if (!drawn) return false;
    }
    return true;
}
static_assert(everyCommandHasADrawing(), "every toolbar command's picture has its drawing in ui/pictures");

}  // namespace

// The pictures are compiled in as PNG files, rendered at build time from
// their SVG drawings: NAME-SIDE.png.

QPixmap toolbarPicture(std::string_view name) {
    return QPixmap(
        QStringLiteral(":/pictures/%1-32.png").arg(QLatin1String(name.data(), static_cast<qsizetype>(name.size()))));
}

QIcon applicationIcon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/pictures/karvelo-%1.png").arg(side), QSize(side, side));
    return icon;
}

}  // namespace karvelo
