#pragma once

#include <QWidget>

namespace quindle {

// One line of text that is cut with an ellipsis when it does not fit.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(QString text = {}, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return _text; }
    void setColour(QColor colour);
    // The text as drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QColor _colour;
};

} // namespace quindle
