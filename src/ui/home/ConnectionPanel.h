#pragma once

#include "HomePresentation.h"
#include "HomeTimings.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quindle {

class BrandGlobe;
class ConnectionFactsCard;
class ElidedLabel;
class KillSwitchBanner;

// The dashboard's right-hand side: the globe (or the kill-switch banner in its place), the title
// and subtitle of the location, the main button, the card of the connection's facts and the link
// to the log. It shows a look and reports presses; what they do is decided elsewhere.
class ConnectionPanel : public QWidget {
    Q_OBJECT
public:
    ConnectionPanel(const HomeTimings& timings, QWidget* parent);

    void setLook(const home::PanelLook& look);

Q_SIGNALS:
    void mainButtonPressed();
    void logRequested();
    void settingsRequested();
    void reconnectRequested();
    void restoreRequested();

private:
    void _paintMainButton(const home::MainButtonLook& look);

    KillSwitchBanner* _banner = nullptr;
    BrandGlobe* _globe = nullptr;
    ElidedLabel* _title = nullptr;
    QLabel* _flag = nullptr;
    ElidedLabel* _subtitle = nullptr;
    QPushButton* _mainButton = nullptr;
    QColor _paintedButtonColour;
    ConnectionFactsCard* _facts = nullptr;
    QPushButton* _logLink = nullptr;
};

} // namespace quindle
