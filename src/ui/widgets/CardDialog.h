#pragma once

#include <QDialog>
#include <QMargins>

class QVBoxLayout;

namespace quindle {

// A modal dialog drawn as one white card with rounded corners in a margin of soft shadow, centred
// over the window it belongs to (the screen when it belongs to none), also when it changes size. It
// has no frame of its own; Escape and the window's close reject it.
class CardDialog : public QDialog {
    Q_OBJECT
public:
    // Room around the card for its shadow; the window itself is transparent there.
    static constexpr int shadowRoom = 14;

    // What a click outside the card does: nothing, or close it as Escape does.
    enum class OutsideClick { ignored, closes };

    CardDialog(QWidget* parent, OutsideClick outsideClick, qreal cornerRadius = 16);

protected:
    // The card's content; it sets its own width (or size), and the window follows it.
    void setCard(QWidget* card);
    // Makes the card a column `width` wide, as high as what it holds, laid out `padding` in from the
    // card's edges; the dialog's widgets go into the column returned.
    QVBoxLayout* setCardColumn(int width, QMargins padding);
    QWidget* card() const { return _card; }

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _centreOverOwner();

    qreal _cornerRadius;
    QWidget* _card = nullptr;
};

} // namespace quindle
