#pragma once

#include <QDialog>

namespace quindle {

// A modal dialog drawn as one white card with rounded corners and a soft shadow, centred over the
// window it belongs to. It has no frame of its own, and a click outside it does nothing: Escape and
// the window's close are the only ways out besides the card's own buttons, and both reject.
class CardDialog : public QDialog {
    Q_OBJECT
public:
    // Room around the card for its shadow; the window itself is transparent there.
    static constexpr int shadowRoom = 14;
    static constexpr int cornerRadius = 16;

    explicit CardDialog(QWidget* parent = nullptr);

protected:
    // The card's content; it fixes its own width, and the dialog follows its height.
    void setCard(QWidget* card);

    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _centreOverOwner();

    QWidget* _card = nullptr;
};

} // namespace quindle
