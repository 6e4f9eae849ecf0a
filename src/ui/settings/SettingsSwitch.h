#pragma once

#include <QAbstractButton>

namespace quindle {

// The on/off switch of a toggle row. It shows the value it is given and does not flip itself: a
// press (click, Space) asks for the other value through toggleRequested, and the owner decides.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int trackWidth = 44;
    static constexpr int trackHeight = 26;

    explicit SettingsSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    // Drawn at this opacity, with its row.
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    qreal _opacity = 1;
};

} // namespace quindle
