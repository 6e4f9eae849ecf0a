#pragma once

#include <QColor>

// The colours that carry meaning across the application. Screens name these, never a literal.
namespace quindle::colors {

inline const QColor brandBlue{0x00, 0x9F, 0xE3};
inline const QColor alertRed{0xFF, 0x47, 0x57};
inline const QColor mainText{0x10, 0x18, 0x28};
inline const QColor secondaryText{0x47, 0x54, 0x67};
inline const QColor border{0xE4, 0xE7, 0xEC};
inline const QColor pageBackground{0xFC, 0xFC, 0xFD};
inline const QColor white{0xFF, 0xFF, 0xFF};
inline const QColor connectedGreen{0x00, 0xC8, 0x96};
inline const QColor quietButton{0xF2, 0xF4, 0xF7};
inline const QColor fieldFill{0xF0, 0xF0, 0xF0};
inline const QColor hintOnWhite{0x98, 0xA2, 0xB3};
// The sphere of the globe: light stop first, then the edge.
inline const QColor globeBlueLight{0x2C, 0xB3, 0xEC};
inline const QColor globePaleLight{0xF7, 0xFC, 0xFF};
inline const QColor globePaleEdge{0xE4, 0xF4, 0xFC};

// `colour` at `opacity` (0 to 1).
inline QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

} // namespace quindle::colors
