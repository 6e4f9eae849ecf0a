#include "OnBlueTheme.h"

#include "theme/Colors.h"
#include "theme/Fonts.h"

namespace quindle {

namespace {

// Appended to the base sheet, so these rules win over the base theme's for the same selectors. The
// buttons on blue are 54 px high, their 2 px border included (see the base sheet). The disabled
// filled button is white at 60 % over the brand blue, written as the opaque colour that makes: a
// translucent border over a translucent fill would show a seam.
const char* const onBlueSheet = R"(
QPushButton[role="filled"] {
    background: white; color: #009FE3; border: 2px solid white; border-radius: 12px;
    min-height: 50px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="filled"]:hover { background: #E6F5FC; border-color: #E6F5FC; }
QPushButton[role="filled"]:pressed { background: #D2EEFA; border-color: #D2EEFA; }
QPushButton[role="filled"]:disabled { background: #99D9F4; border-color: #99D9F4; color: #009FE3; }
QPushButton[role="outlined"] {
    background: transparent; color: white; border: 2px solid rgba(255, 255, 255, 0.7);
    border-radius: 12px; min-height: 50px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="outlined"]:hover { background: rgba(255, 255, 255, 0.12); border-color: white; }
QPushButton[role="outlined"]:pressed { background: rgba(255, 255, 255, 0.2); border-color: white; }
QPushButton[role="outlined"]:disabled { color: rgba(255, 255, 255, 0.6); border-color: rgba(255, 255, 255, 0.4); }
QPushButton[role="text"] { color: white; }
QPushButton[role="text"]:hover { background: rgba(255, 255, 255, 0.12); }
QPushButton[role="text"]:pressed { background: rgba(255, 255, 255, 0.2); }
QProgressBar { background: rgba(255, 255, 255, 0.25); border: none; border-radius: 2px; }
QProgressBar::chunk { background: white; border-radius: 2px; }
QLineEdit, QLineEdit:hover, QLineEdit:focus {
    background: white; color: #101828; border: none; border-radius: 14px;
    padding: 16px 18px; selection-background-color: #009FE3;
}
QLineEdit:hover { background: #F2F9FD; }
)";

} // namespace

Theme onBlueTheme(const Theme& base)
{
    Theme theme = base;
    QPalette& palette = theme.palette;
    palette.setColor(QPalette::Window, colors::brandBlue);
    palette.setColor(QPalette::WindowText, colors::white);
    palette.setColor(QPalette::Base, colors::white);
    palette.setColor(QPalette::Text, colors::mainText);
    palette.setColor(QPalette::PlaceholderText, colors::hintOnWhite);
    palette.setColor(QPalette::Highlight, colors::brandBlue);
    palette.setColor(QPalette::HighlightedText, colors::white);
    palette.setColor(QPalette::Link, colors::white);
    theme.styleSheet += QString::fromLatin1(onBlueSheet);
    theme.filledButtonShadow.reset();
    theme.fullWidthButtons = true;
    theme.focusRing = colors::withOpacity(colors::white, 0.9);
    theme.fieldRadius = 14;
    return theme;
}

TextStyle bodyOnBlue()
{
    return TextStyle::make(16, QFont::Normal, colors::withOpacity(colors::white, 0.9), 1.45);
}

TextStyle brandDisplayStyle(int pixelSize)
{
    TextStyle style = TextStyle::make(pixelSize, QFont::DemiBold, colors::white, 1.05, instrumentSansFamily());
    style.font.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    return style;
}

TextStyle taglineStyle()
{
    return TextStyle::make(17, QFont::Normal, colors::withOpacity(colors::white, 0.88), 1.3, instrumentSansFamily());
}

} // namespace quindle
