#pragma once

#include "SettingsRowLook.h"
#include "SettingsSwitch.h"

#include <QWidget>

namespace quindle {

class BusyIndicator;

// A row with a switch at its right end. A click on the row is a click on the switch.
class _SettingsToggleRow : public QWidget {
    Q_OBJECT
public:
    _SettingsToggleRow(Icon icon, const QString& title, QWidget* parent = nullptr);

    SettingsSwitch* toggle() const { return _switch; }
    const QString& title() const { return _text.title; }
    const std::optional<QString>& subtitle() const { return _text.subtitle; }
    void setSubtitle(const std::optional<QString>& subtitle);
    void setOn(bool on);
    bool isOn() const { return _switch->isOn(); }
    // Unavailable: dimmed to `dimmedOpacity` and not clickable.
    void setAvailable(bool available, qreal dimmedOpacity = 0.5);
    bool isAvailable() const { return !_activity.isLocked(); }
    qreal opacity() const { return _opacity; }
    // A change is under way: the switch holds still and a spinner turns beside it.
    void setWorking(bool working);
    bool isWorking() const { return _activity.isWorking(); }
    // Another change is under way elsewhere: no clicks meanwhile, without looking unavailable.
    void setHeld(bool held);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _syncSwitch();

    RowText _text;
    SettingsSwitch* _switch;
    BusyIndicator* _spinner;
    // Locked stands for unavailable.
    RowActivity _activity;
    qreal _opacity = 1;
};

} // namespace quindle
