#pragma once

#include "SettingsRow.h"

namespace quindle {

// The finder row: a chevron and its action while the tunnel is down; a padlock, dimmed and deaf to
// clicks while it is up or going down.
class _FindProtocolRow : public _SettingsRow {
    Q_OBJECT
public:
    explicit _FindProtocolRow(QWidget* parent = nullptr);
    void setLocked(bool locked);
    bool isLocked() const { return _activity.isLocked(); }
};

} // namespace quindle
