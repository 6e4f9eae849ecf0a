#pragma once

#include <QObject>

namespace quindle {

// Tells whoever shows a stored setting that it has just been saved anew, wherever the change was
// made. A signal is emitted only once the value is on record.
class PreferenceEvents : public QObject {
    Q_OBJECT
public:
    static PreferenceEvents& instance();

Q_SIGNALS:
    void killSwitchSaved(bool enabled);

private:
    PreferenceEvents() = default;
};

} // namespace quindle
