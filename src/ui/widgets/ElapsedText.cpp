/*
 * Shows a running time whose digits keep their places. The timer calls _rebuild, which works the
 * text out from the start time and the current time instead of counting ticks, so a late tick adds
 * no lasting error. Size hint and painting both measure through _advance and must go on doing so,
 * or the text would not fit the room asked for. Showing starts the timer and hiding stops it.
 */
#include "ElapsedText.h"

#include "core/Clock.h"
#include "core/ElapsedTime.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace quindle {

ElapsedText::ElapsedText(QDateTime start, const TextStyle& style, QWidget* parent, ElapsedTextTimings timings)
    : QLabel(parent)
    , _start(std::move(start))
{
    applyTextStyle(this, style);
    setTextFormat(Qt::PlainText);
    setObjectName(QStringLiteral("elapsedText"));
    setWordWrap(false);
    _timer.setInterval(timings.tick);
    // A coarse timer may fire late enough to skip a second on the display.
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &ElapsedText::_rebuild);
    _rebuild();
}

void ElapsedText::setStart(QDateTime start)
{
    _start = std::move(start);
    _rebuild();
}

void ElapsedText::setBackdrop(const QColor& colour)
{
    _backdrop = colour;
    // Promises Qt that the widget fills all its pixels itself, which paintEvent does once a
    // backdrop is set. The colour must therefore be opaque.
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();
}

void ElapsedText::_rebuild()
{
    const QString text = elapsedText(_start, localNow());
    if (text == this->text())
        return;
    // Digits share one width, so a new length is what changes the room needed: "9:59" to "10:00"
    // does, "9:58" to "9:59" does not.
    const bool wider = text.size() != this->text().size();
    setText(text);
    if (wider)
        updateGeometry();
}

qreal ElapsedText::_digitWidth() const
{
    // Measured afresh from the current font, so a font change leaves no stale width behind.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

qreal ElapsedText::_advance(QChar character) const
{
    return character.isDigit() ? _digitWidth() : QFontMetricsF(font()).horizontalAdvance(character);
}

qreal ElapsedText::_textWidth() const
{
    qreal width = 0;
    for (QChar character : text())
        width += _advance(character);
    return width;
}

QSize ElapsedText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    // Rounded up, so that a text 41.2 wide gets 42 pixels and is not cut.
    return QSize(static_cast<int>(std::ceil(_textWidth())) + margins.left() + margins.right(),
                 static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

QSize ElapsedText::minimumSizeHint() const
{
    return sizeHint();
}

void ElapsedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (_backdrop)
        painter.fillRect(rect(), *_backdrop);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font());
    const QRectF area = contentsRect();
    // For a text 40 wide in an area of 100, x starts 30 in when centred, 60 in when right-aligned,
    // and otherwise at the left edge.
    qreal x = area.left();
    if (alignment() & Qt::AlignHCenter)
        x += (area.width() - _textWidth()) / 2;
    else if (alignment() & Qt::AlignRight)
        x += area.width() - _textWidth();
    // drawText takes the baseline, not the top: with height 30, font height 20 and ascent 16 it
    // lies at 5 + 16 = 21.
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    for (QChar character : text()) {
        const qreal cell = _advance(character);
        // Each glyph sits in the middle of its cell, so narrow digits such as 1 stay centred.
        const qreal glyph = metrics.horizontalAdvance(character);
        painter.drawText(QPointF(x + (cell - glyph) / 2, baseline), QString(character));
        x += cell;
    }
}

void ElapsedText::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // The text went stale while hidden, and the first tick comes a full interval later.
    _rebuild();
    _timer.start();
}

void ElapsedText::hideEvent(QHideEvent* event)
{
    _timer.stop();
    QLabel::hideEvent(event);
}

} // namespace quindle
