#pragma once

#include <QWidget>

namespace quindle {

// A white card with a thin border holding rows, with a divider between each two.
class _SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit _SettingsCard(QWidget* parent = nullptr);
    void addRow(QWidget* row);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quindle
