#pragma once

#include "theme/TextStyle.h"

namespace quindle {

// The heading of the browser sign-in screen: the brand display style, 30 pixels unless told.
TextStyle _heading(int pixelSize = 30);
// `base` in white at 80 % opacity, the secondary text on blue.
TextStyle _style(const TextStyle& base);
// Plain text of `pixelSize` with `lineHeight` (the font's own line spacing unless given), before
// _style colours it.
TextStyle plainText(int pixelSize, qreal lineHeight = 0);

} // namespace quindle
