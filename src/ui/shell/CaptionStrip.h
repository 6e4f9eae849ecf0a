#pragma once

#include "widgets/Icons.h"

#include <QPoint>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace quindle {

// The strip that stands in for the hidden system title bar: a drag area with the title, then the
// minimise, maximise-or-restore and close buttons.
class CaptionStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 32;

    explicit CaptionStrip(QWidget* window, QWidget* parent = nullptr);

    QToolButton* minimiseButton() const { return _minimise; }
    QToolButton* maximiseButton() const { return _maximise; }
    QToolButton* closeButton() const { return _close; }

    // The title is in the platform's default font, which has to be looked up among the system's
    // fonts: on Linux that waits for fontconfig to read its configuration, the longest single piece
    // of work before the first frame. So the strip starts without its title and shows it once the
    // window's first frame is out; the title's place does not depend on its size, so nothing moves.
    void showTitle();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* _button(const char* name, const QString& tip, Icon icon, bool danger);
    void _onMinimise();
    void _onMaximise();
    void _showWindowState();

    QWidget* _window;
    QLabel* _title;
    QToolButton* _minimise;
    QToolButton* _maximise;
    QToolButton* _close;
    // Where the press landed, relative to the window, while dragging without the system's help.
    std::optional<QPoint> _dragOffset;
};

} // namespace quindle
