#pragma once

#include <QSize>
#include <QWidget>

namespace quindle {

class CaptionStrip;
class Navigator;

// The application's one window: frameless, with the caption strip above the current screen.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize startSize{900, 700};

    // Takes `navigator` as its content.
    explicit AppWindow(Navigator* navigator, QWidget* parent = nullptr);

    CaptionStrip* caption() const { return _caption; }
    Navigator* navigator() const { return _navigator; }

    // Back to a normal window at the start size, centred on its screen; sizes are not remembered
    // between runs.
    void applyStartGeometry();

    bool hasPainted() const { return _painted; }

Q_SIGNALS:
    // Once, when the window has painted its first frame.
    void firstFramePainted();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CaptionStrip* _caption;
    Navigator* _navigator;
    bool _edgesReady = false;
    bool _painted = false;
};

} // namespace quindle
