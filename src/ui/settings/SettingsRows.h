#pragma once

#include "widgets/Icons.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QMenu;

namespace quindle {

class BusyIndicator;

// The on/off switch of a toggle row. It shows the value it is given and does not flip itself: a
// press (click, Space) asks for the other value through toggleRequested, and the owner decides.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return isChecked(); }
    // Drawn at this opacity, with its row.
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    qreal _opacity = 1;
};

// What every row draws on its left: the icon in a tinted badge, the title and, below it, the
// subtitle cut to one line.
struct RowText {
    Icon icon = Icon::info;
    QString title;
    std::optional<QString> subtitle;
};

// A white card with a thin border holding rows, with a divider between each two.
class _SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit _SettingsCard(QWidget* parent = nullptr);
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A row that is one button: clicking it anywhere, or Space or Enter while it has the focus, runs its
// action. At its right end it shows an icon, or a spinner while its action runs.
class _SettingsRow : public QAbstractButton {
    Q_OBJECT
public:
    _SettingsRow(Icon icon, const QString& title, Icon trailing, QWidget* parent = nullptr);

    const QString& title() const { return _text.title; }
    const std::optional<QString>& subtitle() const { return _text.subtitle; }
    void setSubtitle(const std::optional<QString>& subtitle);
    Icon trailingIcon() const { return _trailing; }
    void setTrailingIcon(Icon icon);
    qreal opacity() const { return _opacity; }
    void setOpacity(qreal opacity);
    // Its action is under way: a spinner stands in for the trailing icon.
    void setWorking(bool working);
    bool isWorking() const { return _working; }
    // Another change is under way elsewhere: no clicks meanwhile, without looking locked.
    void setHeld(bool held);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Takes clicks only while neither locked, working nor held.
    void _syncEnabled() { setEnabled(!_locked && !_working && !_held); }

    bool _locked = false;
    bool _held = false;

private:
    RowText _text;
    Icon _trailing;
    qreal _opacity = 1;
    bool _working = false;
    BusyIndicator* _spinner;
};

// The finder row: a chevron and its action while the tunnel is down; a padlock, dimmed and deaf to
// clicks while it is up or going down.
class _FindProtocolRow : public _SettingsRow {
    Q_OBJECT
public:
    explicit _FindProtocolRow(QWidget* parent = nullptr);
    void setLocked(bool locked);
    bool isLocked() const { return _locked; }
};

// A row with a switch at its right end. A click on the row is a click on the switch.
class _SettingsToggleRow : public QWidget {
    Q_OBJECT
public:
    _SettingsToggleRow(Icon icon, const QString& title, QWidget* parent = nullptr);

    SettingsSwitch* toggle() const { return _switch; }
    const QString& title() const { return _text.title; }
    const std::optional<QString>& subtitle() const { return _text.subtitle; }
    void setSubtitle(const std::optional<QString>& subtitle);
    void setOn(bool on);
    bool isOn() const { return _switch->isOn(); }
    // Unavailable: dimmed to `dimmedOpacity` and not clickable.
    void setAvailable(bool available, qreal dimmedOpacity = 0.5);
    bool isAvailable() const { return _available; }
    qreal opacity() const { return _opacity; }
    // A change is under way: the switch holds still and a spinner turns beside it.
    void setWorking(bool working);
    bool isWorking() const { return _working; }
    // Another change is under way elsewhere: no clicks meanwhile, without looking unavailable.
    void setHeld(bool held);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void toggleRequested(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _syncSwitch();

    RowText _text;
    SettingsSwitch* _switch;
    BusyIndicator* _spinner;
    bool _available = true;
    bool _working = false;
    bool _held = false;
    qreal _opacity = 1;
};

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
    bool isLocked() const { return _locked; }
    void setWorking(bool working);
    bool isWorking() const { return _working; }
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
    bool _locked = false;
    bool _working = false;
    bool _held = false;
    QMenu* _menu;
    BusyIndicator* _spinner;
};

// The first row of the VPN card: "Protocol", the description of the transport in use, and the
// drop-down.
class _ProtocolSelectorRow : public QWidget {
    Q_OBJECT
public:
    explicit _ProtocolSelectorRow(QWidget* parent = nullptr);

    _ProtocolDropdown* dropdown() const { return _dropdown; }
    const std::optional<QString>& subtitle() const { return _text.subtitle; }
    void setSubtitle(const std::optional<QString>& subtitle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RowText _text;
    _ProtocolDropdown* _dropdown;
};

} // namespace quindle
