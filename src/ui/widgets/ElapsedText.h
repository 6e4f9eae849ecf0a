#pragma once

#include "theme/TextStyle.h"

#include <QColor>
#include <QDateTime>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quindle {

struct ElapsedTextTimings {
    std::chrono::milliseconds tick{1000};
};

// The time since `start` as "m:ss" or "h:mm:ss", rebuilt every second while shown. Qt 6.4 has no
// way to ask a font for tabular figures, so the text is laid out by hand: every digit gets the
// width of the widest digit of the font, and the text no longer shifts as the seconds change.
class ElapsedText : public QLabel {
    Q_OBJECT
public:
    ElapsedText(QDateTime start, const TextStyle& style, QWidget* parent = nullptr, ElapsedTextTimings timings = {});

    void setStart(QDateTime start);
    const QDateTime& start() const { return _start; }
    // Whether the one-second timer is running; it only does while the text is shown.
    bool isTicking() const { return _timer.isActive(); }
    // Paints its own backdrop in this colour (the plain colour it sits on), so that a tick repaints
    // the text alone: a see-through text has every widget under it painted again, each second.
    void setBackdrop(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _rebuild();
    qreal _digitWidth() const;
    qreal _advance(QChar character) const;
    qreal _textWidth() const;

    QDateTime _start;
    QTimer _timer;
    std::optional<QColor> _backdrop;
};

} // namespace quindle
