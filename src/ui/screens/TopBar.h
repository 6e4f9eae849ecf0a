#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

namespace quindle {

// The bar at the top of a screen: an optional back arrow and an optional title, on a background
// that may be transparent.
class TopBar : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QColor background = Qt::transparent;
        QColor foreground = Qt::white;
        bool backButton = true;
        QString title;
    };

    static constexpr int barHeight = 56;

    explicit TopBar(Look look, QWidget* parent = nullptr);

    QToolButton* backButton() const { return _back; }

Q_SIGNALS:
    void backPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look _look;
    QToolButton* _back = nullptr;
};

} // namespace quindle
