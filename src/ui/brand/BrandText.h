#pragma once

#include "theme/TextStyle.h"
#include "widgets/TextOutline.h"

#include <QWidget>

namespace quindle {

// The recording of `text` in `font` among the compiled-in outlines (assets/outlines.txt), or null.
// They are read once, when first asked for.
const TextOutline* brandTextOutline(const QString& text, const QFont& font);

// A fixed text of the brand column (the tagline): left-aligned, wrapping at its spaces, as a
// word-wrapped label lays it out. Drawn from its recorded outline where there is one, so that the
// first frame needs no font; otherwise in its style's font.
class BrandText : public QWidget {
    Q_OBJECT
public:
    BrandText(QString text, TextStyle style, QWidget* parent = nullptr);

    const QString& text() const { return _text; }
    // Whether the text is drawn from a recording rather than the font.
    bool isRecorded() const { return _outline != nullptr; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    TextStyle _style;
    const TextOutline* _outline;
};

} // namespace quindle
