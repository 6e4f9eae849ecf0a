#pragma once

#include "SettingsRowLook.h"

#include <QAbstractButton>

class QMenu;

namespace quindle {

class BusyIndicator;

// The transport drop-down: the selected token's label with a downward arrow, opening the list of
// the five transports. Locked, it shows a padlock, greyed and dimmed, and does not open.
class _ProtocolDropdown : public QAbstractButton {
    Q_OBJECT
public:
    explicit _ProtocolDropdown(QWidget* parent = nullptr);

    void setSelected(const QString& token);
    const QString& selected() const { return _selected; }
    // The label on show: the token's label, or the token itself when it has none.
    QString label() const;
    void setLocked(bool locked);
    bool isLocked() const { return _activity.isLocked(); }
    void setWorking(bool working);
    bool isWorking() const { return _activity.isWorking(); }
    // Another change is under way elsewhere: does not open meanwhile, without looking locked.
    void setHeld(bool held);
    qreal opacity() const;
    // The list it opens; it exists from the start and is reused.
    QMenu* menu() const { return _menu; }
    // Opens the list below the drop-down, unless locked or already open.
    void openMenu();

    QSize sizeHint() const override;

Q_SIGNALS:
    // An entry was chosen; closing the list without a choice says nothing.
    void chosen(const QString& token);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _syncEnabled();

    QString _selected;
    RowActivity _activity;
    QMenu* _menu;
    BusyIndicator* _spinner;
};

} // namespace quindle
