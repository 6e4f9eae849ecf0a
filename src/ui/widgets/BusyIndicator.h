#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace quindle {

// An indeterminate progress indicator: a turning arc (ring) or a sliding segment on a track (bar).
// It animates only while visible, and stands still when the platform asks for reduced motion.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    enum class Shape { ring, bar };

    BusyIndicator(Shape shape, QSize size, QColor colour, qreal stroke = 4, QWidget* parent = nullptr);

    // The track behind the bar's segment; transparent by default.
    void setTrackColour(QColor colour) { _track = colour; }
    bool isAnimating() const { return _frames.isActive(); }

    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _paintRing(QPainter& painter, qreal phase);
    void _paintBar(QPainter& painter, qreal phase);

    Shape _shape;
    QSize _size;
    QColor _colour;
    QColor _track = Qt::transparent;
    qreal _stroke;
    QTimer _frames;
    QElapsedTimer _clock;
};

} // namespace quindle
