#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QWidget;

namespace quindle {

// Lets a frameless window be resized from its edges and corners, which the system no longer offers
// once its frame is hidden.
class WindowEdgeResizer : public QObject {
    Q_OBJECT
public:
    static constexpr int grip = 6;

    // Watches `window`'s native window, which must exist.
    explicit WindowEdgeResizer(QWidget* window);

    // The edges a press at `position` (inside a window of `size`) would drag.
    static Qt::Edges edgesAt(QPoint position, QSize size, int grip = WindowEdgeResizer::grip);
    // The same for `window`'s content: a press on something that takes clicks (a button, a field,
    // a list) in the strip along the edges is that control's, not a resize.
    static Qt::Edges edgesToDrag(const QWidget& window, QPoint position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _showCursorFor(Qt::Edges edges);

    QWidget* _window;
    bool _cursorSet = false;
};

} // namespace quindle
