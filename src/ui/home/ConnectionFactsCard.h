#pragma once

#include "HomePresentation.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace quindle {

class ElapsedText;
struct ElapsedTextTimings;

// The white card of the connection's facts: the protocol (a button to the settings, where it is
// chosen) or, once the start is known, the time connected; and the public address.
class ConnectionFactsCard : public QWidget {
    Q_OBJECT
public:
    // Room around the card for its shadow; the shadow falls downwards, so less is kept above.
    static constexpr int shadowRoom = 10;
    static constexpr int shadowAbove = 6;

    ConnectionFactsCard(const ElapsedTextTimings& elapsed, QWidget* parent);

    void setLook(const home::PanelLook& look);

Q_SIGNALS:
    void protocolPressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _buildProtocolRow();
    void _buildConnectedRow(const ElapsedTextTimings& timings);
    void _buildIpRow();

    QPushButton* _protocolRow = nullptr;
    QLabel* _protocolValue = nullptr;
    QWidget* _connectedRow = nullptr;
    ElapsedText* _elapsed = nullptr;
    QLabel* _ipIcon = nullptr;
    QLabel* _ipValue = nullptr;
};

} // namespace quindle
