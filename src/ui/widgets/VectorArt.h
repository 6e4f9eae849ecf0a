#pragma once

#include <QPicture>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace quindle {

// A vector picture compiled in from an SVG source (the flags and icons): the painter commands the
// SVG draws, recorded at build time by tools/pictures, replayed here with Qt Gui alone. So no SVG
// module is needed at run time on any system, and no XML is parsed when a flag is first shown.
class VectorArt {
public:
    VectorArt() = default;
    // Reads a picture file; an unreadable or foreign file gives an invalid picture.
    static VectorArt load(const QString& path);
    // Writes `picture`, recorded in a box of `viewBox` at the origin, in the format load() reads.
    static bool save(const QString& path, const QPicture& picture, QSizeF viewBox);

    bool isValid() const { return !_viewBox.isEmpty(); }
    // The SVG's view box: the picture's own coordinates.
    QSizeF viewBox() const { return _viewBox; }
    // Draws the view box onto `target`, stretched to it as an SVG renderer would.
    void render(QPainter& painter, const QRectF& target) const;

private:
    // play() is not const, though replaying leaves the picture as it was.
    mutable QPicture _picture;
    QSizeF _viewBox;
};

} // namespace quindle
