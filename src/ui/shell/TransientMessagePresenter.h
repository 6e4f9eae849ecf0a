#pragma once

#include "account/TransientMessage.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace quindle {

struct TransientMessageTimings {
    std::chrono::milliseconds shown{4'000};
};

// Shows the short messages of the screens as a dark bar at the bottom of the screen's window, each
// for a few seconds; a new message replaces the one on show. While it exists it is the sink of
// showTransientMessage.
class TransientMessagePresenter : public QObject {
    Q_OBJECT
public:
    explicit TransientMessagePresenter(TransientMessageTimings timings = {}, QObject* parent = nullptr);
    ~TransientMessagePresenter() override;

    void present(QObject* screen, const QString& message, MessageTone tone = MessageTone::neutral);
    // The message on show, or null.
    QLabel* current() const { return _bar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();
    void _dismiss();

    TransientMessageTimings _timings;
    TransientMessageSink _previousSink;
    QPointer<QLabel> _bar;
    QTimer _expiry;
};

} // namespace quindle
