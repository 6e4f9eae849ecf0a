#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace quindle {

// Country flags (4:3, from the flag-icons set compiled in), rendered on first use and kept per code,
// size, corner radius and device pixel ratio, so painting a list of flags costs a lookup. Only the
// most recently used are kept: more than any screen shows at once, far fewer than a long list
// scrolled from end to end has shown.
class FlagCache {
public:
    static constexpr int keptFlags = 64;

    // Whether a flag exists for the code: an assigned ISO 3166-1 two-letter code, in any case.
    static bool has(const QString& countryCode);
    // The flag covering a box of `size` logical pixels (cut at the sides or top and bottom as the
    // box's shape asks), with corners rounded by `radius`. A null pixmap for an empty or unknown code.
    static QPixmap flag(const QString& countryCode, QSize size, qreal devicePixelRatio = 1.0, qreal radius = 0);
};

} // namespace quindle
