#pragma once

#include <QLabel>

namespace quindle {

// One line of text that asks for its whole width but makes do with less, cut with an ellipsis, so
// that no name from the server list can widen the window. The whole text stays readable as the
// "plainText" property, as with the other screens' labels.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(Qt::Alignment alignment, QWidget* parent);

    void setFullText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _elide();

    QString _full;
};

} // namespace quindle
