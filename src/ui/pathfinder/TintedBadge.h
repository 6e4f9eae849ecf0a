#pragma once

#include "widgets/Icons.h"

#include <QColor>
#include <QWidget>

namespace quindle {

// An icon in the accent colour on a round patch of the same colour, faintly tinted.
class TintedBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr double tintOpacity = 0.12;

    TintedBadge(int diameter, int iconSize, Icon icon, QColor accent, QWidget* parent = nullptr);

    void setIcon(Icon icon, QColor accent);
    Icon icon() const { return _icon; }
    QColor accent() const { return _accent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _iconSize;
    Icon _icon;
    QColor _accent;
};

} // namespace quindle
