#pragma once

#include "SettingsRowLook.h"

#include <QAbstractButton>

namespace quindle {

class BusyIndicator;

// A row that is one button: clicking it anywhere, or Space or Enter while it has the focus, runs its
// action. At its right end it shows an icon, or a spinner while its action runs.
class _SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    _SettingsRow(Icon icon, const QString& title, Icon trailing, QWidget* parent = nullptr);

    const QString& title() const { return _text.title; }
    const std::optional<QString>& subtitle() const { return _text.subtitle; }
    void setSubtitle(const std::optional<QString>& subtitle);
    Icon trailingIcon() const { return _trailing; }
    void setTrailingIcon(Icon icon);
    qreal opacity() const { return _opacity; }
    void setOpacity(qreal opacity);
    // Its action is under way: a spinner stands in for the trailing icon.
    void setWorking(bool working);
    bool isWorking() const { return _activity.isWorking(); }
    // Another change is under way elsewhere: no clicks meanwhile, without looking locked.
    void setHeld(bool held);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Takes clicks only while neither locked, working nor held.
    void _syncEnabled() { setEnabled(_activity.takesInput()); }

    RowActivity _activity;

private:
    RowText _text;
    Icon _trailing;
    qreal _opacity = 1;
    BusyIndicator* _spinner;
};

} // namespace quindle
