// The program's pictures: the application icon and the toolbar's 32 x 32
// pictures, drawn as SVG and compiled into the executable as PNG files
// rendered at build time.
#pragma once

#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace karvelo {

// The toolbar picture drawn in ui/pictures/NAME.svg.
QPixmap toolbarPicture(std::string_view name);
QIcon applicationIcon();

}  // namespace karvelo
