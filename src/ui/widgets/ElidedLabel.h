#pragma once

#include <QLabel>

namespace quindle {

// One line of text that asks for its whole width but makes do with less, cut with an ellipsis, so
// that no name from the server list or the account can widen its window. text() is the whole text,
// also readable as the "plainText" property as with the other screens' labels; shownText() is what
// fits. A label that sits beside others in a row asks for its width (Preferred) rather than all the
// row's room (Expanding).
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text = {}, QWidget* parent = nullptr,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                         QSizePolicy::Policy horizontal = QSizePolicy::Expanding);

    // Hides QLabel's own, which would show the text uncut.
    void setText(const QString& text);
    const QString& text() const { return _full; }
    void setColour(QColor colour);
    // Where the cut text is the point of a screen (a location's name), the whole text is also its tip.
    void setTipsFullText(bool tips) { _tips = tips; }
    // The text as drawn at the current width.
    QString shownText() const { return QLabel::text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _elide();

    QString _full;
    bool _tips = false;
};

} // namespace quindle
