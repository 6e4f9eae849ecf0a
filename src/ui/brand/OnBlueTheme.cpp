#include "OnBlueTheme.h"

#include "theme/Colors.h"
#include "theme/Fonts.h"

namespace quindle {

namespace {

// Appended to the base sheet, so these rules win over the base theme's for the same selectors.
const char* const onBlueSheet = R"(
QPushButton[role="filled"] {
    background: white; color: #009FE3; border: none; border-radius: 12px;
    min-height: 54px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="filled"]:hover { background: #F2FAFE; }
QPushButton[role="filled"]:pressed { background: #E1F3FC; }
QPushButton[role="filled"]:disabled { background: rgba(255, 255, 255, 0.6); color: #009FE3; }
QPushButton[role="outlined"] {
    background: transparent; color: white; border: 2px solid rgba(255, 255, 255, 0.7);
    border-radius: 12px; min-height: 54px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="outlined"]:pressed { background: rgba(255, 255, 255, 0.12); }
QPushButton[role="text"] { color: white; }
QPushButton[role="text"]:pressed { background: rgba(255, 255, 255, 0.12); }
QProgressBar { background: rgba(255, 255, 255, 0.25); border: none; border-radius: 2px; }
QProgressBar::chunk { background: white; border-radius: 2px; }
QLineEdit, QLineEdit:focus {
    background: white; color: #101828; border: none; border-radius: 14px;
    padding: 16px 18px; selection-background-color: #009FE3;
}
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
