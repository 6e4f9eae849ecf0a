#pragma once

#include "finder/FindProtocolPresentation.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace quindle {

class BusyIndicator;
class FinderStepRow;
class TintedBadge;

// What the finder dialog shows: a header telling the phase, the progress line or one row per
// transport, and one button (Cancel while testing, Done once finished). It holds nothing of its own:
// every change of the finder arrives as a new FinderView, and the widgets already there are brought
// up to it in place.
class FindProtocolView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 320;

    explicit FindProtocolView(QWidget* parent = nullptr);

    void setView(const FinderView& view);

Q_SIGNALS:
    void cancelPressed();
    void donePressed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _buildHeader();
    void _buildBody();
    void _buildButtons();
    void _showRows(const QList<FinderRow>& rows);
    void _showButton(const FinderButton& button);

    TintedBadge* _badge = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QWidget* _progress = nullptr;
    BusyIndicator* _progressSpinner = nullptr;
    QLabel* _statusText = nullptr;
    QWidget* _rowBox = nullptr;
    // Made as the transport list first needs them, then reused; extra ones are hidden.
    QList<FinderStepRow*> _rows;
    QPushButton* _cancelButton = nullptr;
    QPushButton* _doneButton = nullptr;
};

} // namespace quindle
