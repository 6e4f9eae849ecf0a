#pragma once

#include <QWidget>

#include <chrono>

namespace quindle {

class BrandGlobe;
class BrandName;
struct GlobeTimings;

// The frame of the signed-out screens: brand blue, the drifting globe, the logo with the product
// name, the tagline and the screen's own body below it. From 720 px of width the globe and the
// brand column stand side by side (5 : 4); narrower, the globe sits above the column.
class BlueBrandLayout : public QWidget {
    Q_OBJECT
public:
    explicit BlueBrandLayout(QWidget* body, QWidget* parent = nullptr);
    BlueBrandLayout(QWidget* body, QWidget* parent, const GlobeTimings& timings);

    ~BlueBrandLayout() override;

    static constexpr int twoColumnWidth = 720;
    // The height of the splash's body. The login screen that follows the splash keeps its body at
    // least this high, so that the brand column, centred as a whole, does not move at the handover.
    static constexpr int splashBodyHeight = 172;

    bool isTwoColumns() const { return width() >= twoColumnWidth; }
    BrandGlobe* globe() const { return _globe; }
    QWidget* brandColumn() const { return _column; }
    BrandName* productName() const { return _name; }
    QWidget* body() const { return _body; }

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void _build(const GlobeTimings& timings);
    void _arrange();
    void _arrangeTwoColumns();
    void _arrangeOneColumn();
    int _columnHeight(int width) const;

    QWidget* _body;
    BrandGlobe* _globe = nullptr;
    QWidget* _column = nullptr;
    BrandName* _name = nullptr;
};

} // namespace quindle
