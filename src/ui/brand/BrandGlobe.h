#pragma once

#include "GeoPoint.h"
#include "GlobeInk.h"
#include "GlobePainter.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <future>
#include <optional>

namespace quindle {

struct BrandGlobeConfig {
    std::optional<GeoPoint> place;
    bool connected = false;
    GlobeInk ink = GlobeInk::blueOnWhite;
    bool idleDrift = false;

    friend bool operator==(const BrandGlobeConfig&, const BrandGlobeConfig&) = default;
};

struct GlobeTimings {
    std::chrono::milliseconds turn{1200};
    std::chrono::milliseconds driftPeriod{120000};
    // Frame spacing while turning to a new place; the turn is short and fast.
    std::chrono::milliseconds turnFrame{16};
    // While drifting, a new frame is due once the picture has moved this far (logical pixels).
    double driftStepPixels = 1.2;
};

// The decorative dotted globe. It drifts slowly while it has no place and turns to a new place
// when given one. Frames are painted only when the picture has moved by about a pixel, and
// nothing ticks while the globe is hidden.
class BrandGlobe : public QWidget {
    Q_OBJECT
public:
    explicit BrandGlobe(BrandGlobeConfig config = {}, QWidget* parent = nullptr, GlobeTimings timings = {});

    void setConfiguration(BrandGlobeConfig config);
    const BrandGlobeConfig& configuration() const { return _config; }

    // The view centre drawn now.
    GeoPoint _current() const;
    // Where the view rests for a place (or for no place).
    static GeoPoint _view(const std::optional<GeoPoint>& place);
    // The view centre `turn` (0 to 1, eased) of the way from `from` to `to`, the shorter way
    // round, plus the idle rotation `drift` (0 to 1 of a full turn).
    static GeoPoint _centreAt(GeoPoint from, GeoPoint to, double turn, double drift);
    static GlobeProjection _project(GeoPoint centre, double latitude, double longitude, double radius)
    {
        return GlobePainter::project(centre, latitude, longitude, radius);
    }

    // How far the idle rotation has gone, 0 to 1 of a full turn. Setting it carries the rotation of
    // another globe over, so that a globe that replaces it on the next screen goes on from there.
    double driftPhase() const { return _driftValue(); }
    void setDriftPhase(double phase);

    bool isTurning() const { return _turnClock.isValid(); }
    bool isDrifting() const { return _driftClock.isValid(); }
    bool isTicking() const { return _ticker.isActive(); }
    std::chrono::milliseconds tickInterval() const;
    GeoPoint turnStart() const { return _from; }
    GeoPoint turnEnd() const { return _to; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {360, 360}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _syncDrift();
    void _tick();
    void _updateTicker();
    void _pause();
    void _resume();
    double _turnValue() const;
    double _driftValue() const;
    double _radius() const;
    GlobeFrame _frame() const;
    void _prepareFirstFrame();

    BrandGlobeConfig _config;
    GlobeTimings _timings;
    // Progress of the turn and of the idle rotation; while one runs, its clock measures the time
    // since the value was last stored.
    double _turn = 1;
    double _drift = 0;
    QElapsedTimer _turnClock;
    QElapsedTimer _driftClock;
    bool _driftWanted = false;
    GeoPoint _from;
    GeoPoint _to;
    QTimer _ticker;
    GlobePainter _painter;
    std::optional<GlobeFrame> _painted;
    // The first frame, painted on another thread from the globe's first size on: between the layout
    // and the first paint the window waits for the display to map it, time in which the globe (the
    // largest part of the first frame) is drawn. The paint takes it if nothing has moved meanwhile.
    struct PreparedFrame {
        GlobeFrame frame;
        QImage image;
        GlobePainter painter;
    };
    std::future<PreparedFrame> _prepared;
};

} // namespace quindle
