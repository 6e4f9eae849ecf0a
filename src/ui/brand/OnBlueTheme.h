#pragma once

#include "theme/AppTheme.h"
#include "theme/TextStyle.h"

namespace quindle {

// A copy of `base` restyled for controls on the brand blue: white filled buttons with blue
// labels, white outlines, white fields without border lines.
Theme onBlueTheme(const Theme& base);

// Body text on the blue screens.
TextStyle bodyOnBlue();
// The product name's display style (InstrumentSans, white, weight 600); other screens use it at
// other sizes.
TextStyle brandDisplayStyle(int pixelSize = 42);
// The tagline under the product name.
TextStyle taglineStyle();

} // namespace quindle
