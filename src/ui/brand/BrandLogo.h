#pragma once

#include <QRectF>
#include <QWidget>

namespace quindle {

// The measures of the circular logo of a given size.
struct LogoGeometry {
    double size;
    double padding;      // between the circle and the image, on every side
    double shadowOffset; // downwards
    double blurRadius;

    static LogoGeometry of(double size);
    QRectF circle() const { return {0, 0, size, size}; }
    QRectF image() const { return circle().adjusted(padding, padding, -padding, -padding); }
};

// The white circle holding the application image, with its soft shadow.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(double size = 52, QWidget* parent = nullptr);
    const LogoGeometry& geometryOfLogo() const { return _geometry; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LogoGeometry _geometry;
};

// Starts decoding the application image on another thread, so that the first logo painted (the
// splash's, in the first frame) finds it ready rather than decoding it then. Called once the
// application object exists; without it the first logo decodes the image itself.
void prepareBrandLogo();

// A new logo widget `size` logical pixels across.
BrandLogo* logo(double size = 52, QWidget* parent = nullptr);

} // namespace quindle
