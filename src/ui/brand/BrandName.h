#pragma once

#include "theme/TextStyle.h"

#include <QWidget>

namespace quindle {

struct TextOutline;

// A one-line text drawn in a display style that shrinks to fit its width (never grows beyond its
// style's size) and never wraps or clips; it stays at the left. Drawn from its recorded outline where
// there is one (brandTextOutline), so that the first frame needs no font.
class BrandName : public QWidget {
    Q_OBJECT
public:
    BrandName(QString text, TextStyle style, QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    bool isRecorded() const { return _outline != nullptr; }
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
    const TextOutline* _outline;
};

} // namespace quindle
