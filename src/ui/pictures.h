// The program's pictures: the application icon and the toolbar's seven
// 32 x 32 pictures, drawn as SVG and compiled into the executable as PNG
// files rendered at build time.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace karvelo {

enum class ToolbarPicture { Import, ExportExcel, ExportCodes, Help, About, Update, Exit };

QPixmap toolbarPicture(ToolbarPicture picture);
QIcon applicationIcon();

}  // namespace karvelo
