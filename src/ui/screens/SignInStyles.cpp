/*
 * Builds text styles as values: plainText starts out fully white, and passing its result through
 * _style swaps that colour for the translucent one.
 */
#include "SignInStyles.h"

#include "brand/OnBlueTheme.h"
#include "theme/Colors.h"

namespace quindle {

TextStyle _heading(int pixelSize)
{
    return brandDisplayStyle(pixelSize);
}

TextStyle _style(const TextStyle& base)
{
    return base.withColour(colors::withOpacity(colors::white, 0.8));
}

TextStyle plainText(int pixelSize, qreal lineHeight)
{
    return TextStyle::make(pixelSize, QFont::Normal, colors::white, lineHeight);
}

} // namespace quindle
