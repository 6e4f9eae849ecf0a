#include "FindProtocolRow.h"

#include "SettingsPresentation.h"

namespace quindle {

namespace {
constexpr qreal lockedOpacity = 0.6;
} // namespace

_FindProtocolRow::_FindProtocolRow(QWidget* parent)
    : _SettingsRow(Icon::explore, settings::texts::pathfinder, Icon::chevronRight, parent)
{
    setObjectName(QStringLiteral("findProtocolRow"));
    setSubtitle(settings::finderSubtitle(false));
}

void _FindProtocolRow::setLocked(bool locked)
{
    if (!_activity.setLocked(locked))
        return;
    setSubtitle(settings::finderSubtitle(locked));
    setTrailingIcon(locked ? Icon::lock : Icon::chevronRight);
    setOpacity(locked ? lockedOpacity : 1.0);
    setCursor(locked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    _syncEnabled();
}

} // namespace quindle
