#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace quindle {

// The line icons of the screens (Material Design icons, outlined but for the rail's filled gear,
// compiled in). Each is drawn in one colour, the colour the caller asks for.
enum class Icon {
    search,
    shield,
    timer,
    lock,
    lockOpen,
    description,
    contentCopy,
    check,
    close,
    chevronRight,
    favorite,
    favoriteBorder,
    swapHoriz,
    tv,
    explore,
    checkCircle,
    errorOutline,
    radioUnchecked,
    cancel,
    gppMaybe,
    gppGood,
    publicGlobe,
    warningAmber,
    security,
    bolt,
    menuBook,
    logout,
    deleteOutline,
    openInNew,
    expandMore,
    info,
    accountCircle,
    workspacePremium,
    powerSettings,
    autorenew,
    language,
    arrowBack,
    remove,
    cropDin,
    filterNone,
    settingsFilled,
};

// Where paintIcon puts the icon in its box.
enum class IconPlacement {
    // Centred on whole pixels, as rendered for its size.
    snapped,
    // Exactly centred, a fraction of a pixel included. The icons' 2-unit strokes lie on odd lines of
    // their 24-unit grid, so at half that size (12 pixels, or 24 on a 2x screen) they cover whole
    // pixels only when the box sits half a pixel off the grid; snapped, each line is smeared over two.
    exact,
};

// The icon at `size` logical pixels for a screen of `devicePixelRatio`, in `colour`. Rendered once
// per icon, colour, size and ratio.
QPixmap iconPixmap(Icon icon, const QColor& colour, int size, qreal devicePixelRatio = 1.0);
// The same as a QIcon for buttons and actions, sharp up to a ratio of 2.
QIcon iconFor(Icon icon, const QColor& colour, int size);
// Draws the icon into `box` at the painter's device pixel ratio.
void paintIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour,
               IconPlacement placement = IconPlacement::snapped);

} // namespace quindle
