#pragma once

#include "theme/Colors.h"
#include "widgets/Icons.h"

#include <QColor>
#include <QString>

#include <optional>

class QFont;
class QPainter;
class QRect;
class QWidget;

namespace quindle {

class BusyIndicator;

// What every row draws on its left: the icon in a tinted badge, the title and, below it, the
// subtitle cut to one line.
struct RowText {
    Icon icon = Icon::info;
    QString title;
    std::optional<QString> subtitle;
};

// The measures and colours the settings rows share, and their common painting.
namespace rowlook {

constexpr int rowHeight = 68;
constexpr int sidePadding = 16;
constexpr int badgeSize = 36;
constexpr int textGap = 14;
constexpr int trailingGap = 12;
constexpr int trailingIconSize = 22;
constexpr int spinnerSize = 18;
// Left edge of the row's texts, where the dividers of a card begin too.
constexpr int textLeft = sidePadding + badgeSize + textGap;
// The narrowest a row's texts may become.
constexpr int minimumTextWidth = 80;
// A row's preferred width.
constexpr int preferredWidth = 360;

inline const QColor hoverFill{0xF9, 0xFA, 0xFB};
inline const QColor pressedFill = colors::quietButton;
inline const QColor focusRing = colors::withOpacity(colors::brandBlue, 0.55);

// Icon badge, title and subtitle, laid out in `row` up to `right`.
void paintRowText(QPainter& painter, const QRect& row, int right, const RowText& text);
// The soft highlight of a row under the mouse or pressed; inset so that it stays inside the card.
void paintRowBackground(QPainter& painter, const QRect& row, bool hovered, bool pressed, bool focused);
// The spinner a row shows while its change runs; hidden until then.
BusyIndicator* rowSpinner(const char* name, QWidget* parent);

} // namespace rowlook

// Whether a row's control takes input: not while it is locked (or unavailable), while its own change
// runs, or while another change holds every row. Each setter says whether anything changed.
class RowActivity {
public:
    bool setLocked(bool locked) { return assign(_locked, locked); }
    bool setWorking(bool working) { return assign(_working, working); }
    bool setHeld(bool held) { return assign(_held, held); }

    bool isLocked() const { return _locked; }
    bool isWorking() const { return _working; }
    bool isHeld() const { return _held; }
    bool takesInput() const { return !_locked && !_working && !_held; }

private:
    static bool assign(bool& field, bool value)
    {
        if (field == value)
            return false;
        field = value;
        return true;
    }

    bool _locked = false;
    bool _working = false;
    bool _held = false;
};

} // namespace quindle
