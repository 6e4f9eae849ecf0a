#include "WindowEdgeResizer.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace quindle {

WindowEdgeResizer::WindowEdgeResizer(QWidget* window)
    : QObject(window)
    , _window(window)
{
    // The native window must already exist, as windowHandle() is null before that.
    _window->windowHandle()->installEventFilter(this);
}

// With a grip of 6 and a width of 100, x from 0 to 5 is the left edge and 94 to 99 the right. Near
// a corner two edges are combined.
Qt::Edges WindowEdgeResizer::edgesAt(QPoint position, QSize size, int grip)
{
    Qt::Edges edges;
    if (position.x() < grip)
        edges |= Qt::LeftEdge;
    if (position.x() >= size.width() - grip)
        edges |= Qt::RightEdge;
    if (position.y() < grip)
        edges |= Qt::TopEdge;
    if (position.y() >= size.height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

namespace {
// Buttons, and controls that a click focuses (fields, sliders); not the scroll areas, which cover
// whole pages and leave their edges to the window.
bool takesClicks(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget))
        return true;
    return (widget->focusPolicy() & Qt::ClickFocus) && !qobject_cast<const QAbstractScrollArea*>(widget);
}
} // namespace

Qt::Edges WindowEdgeResizer::edgesToDrag(const QWidget& window, QPoint position)
{
    const Qt::Edges edges = edgesAt(position, window.size());
    if (!edges)
        return edges;
    for (const QWidget* under = window.childAt(position); under && under != &window; under = under->parentWidget())
        if (under->isEnabled() && takesClicks(under))
            return {};
    return edges;
}

void WindowEdgeResizer::_showCursorFor(Qt::Edges edges)
{
    const bool diagonalDown = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
    const bool diagonalUp = edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (diagonalDown)
        shape = Qt::SizeFDiagCursor;
    else if (diagonalUp)
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;

    if (edges) {
        _window->setCursor(shape);
        _cursorSet = true;
    } else if (_cursorSet) {
        // Unset only if it was set here, so plain moves inside the window do not clear a cursor
        // set by others.
        _window->unsetCursor();
        _cursorSet = false;
    }
}

bool WindowEdgeResizer::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if ((type != QEvent::MouseMove && type != QEvent::MouseButtonPress) || _window->isMaximized())
        return QObject::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::Edges edges = edgesToDrag(*_window, mouse->position().toPoint());
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton)
        _showCursorFor(edges);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges)
        return _window->windowHandle()->startSystemResize(edges);
    return QObject::eventFilter(watched, event);
}

} // namespace quindle
