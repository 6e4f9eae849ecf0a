#pragma once

#include <QWidget>

class QPushButton;

namespace quindle {

// Shown over the connection panel when a tunnel guarded by the kill switch dropped on its own: the
// internet stays blocked until the user reconnects or lifts the block.
class KillSwitchBanner : public QWidget {
    Q_OBJECT
public:
    explicit KillSwitchBanner(QWidget* parent = nullptr);

    QPushButton* reconnectButton() const { return _reconnect; }
    QPushButton* restoreButton() const { return _restore; }

Q_SIGNALS:
    void reconnectRequested();
    void restoreRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* _reconnect;
    QPushButton* _restore;
};

} // namespace quindle
