#pragma once

#include <QPushButton>

namespace quindle {

class BusyIndicator;

// A push button that can stand in for its label with a small progress ring while its action runs;
// it is disabled meanwhile.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    BusyButton(const QString& label, QColor ringColour, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    // The label shown when not busy, as the user reads it ("&" is a plain ampersand, not a mnemonic).
    void setLabel(const QString& label);
    const QString& label() const { return _label; }
    BusyIndicator* ring() const { return _ring; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _label;
    BusyIndicator* _ring;
    bool _busy = false;
};

} // namespace quindle
