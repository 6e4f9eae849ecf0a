#pragma once

#include "SettingsRowLook.h"

#include <QWidget>

namespace quindle {

class _ProtocolDropdown;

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
