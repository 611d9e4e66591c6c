#pragma once
// The home menu's shared geometry and look: tiles are square, 80 points per column on a phone and 160 on a
// tablet; the accent colour marks selected segments and tiles.
#include "platform/ui/Image.h"

namespace HomeMenu {

// 1 on a tablet, 0 on a phone (the default when the device cannot tell).
int userInterfaceIdiom();
// Tile columns across the screen.
int columns();
// The side of one square tile.
double tileWidth();
inline ui::Color accentColor() { return ui::Color::rgb(230, 66, 57); }
// The picture's shape in the colour; nothing without a picture.
ui::ImagePtr tinted(const ui::ImagePtr& image, const ui::Color& color);

}  // namespace HomeMenu
