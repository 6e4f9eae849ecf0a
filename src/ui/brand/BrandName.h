#pragma once

#include "theme/TextStyle.h"

#include <QWidget>

namespace quindle {

// A one-line text drawn in a display style that shrinks to fit its width (never grows beyond its
// style's size) and never wraps or clips; it stays at the left.
class BrandName : public QWidget {
    Q_OBJECT
public:
    BrandName(QString text, TextStyle style, QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    // How much the text is shrunk to fit: 1 at its natural size.
    double scale() const;
    QSizeF naturalSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    TextStyle _style;
};

} // namespace quindle
