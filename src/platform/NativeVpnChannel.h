#pragma once

#include "core/Failure.h"
#include "core/ScopedOverride.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace quindle {

// A refused call on the native VPN channel. The host's answer carries a code, a message and details;
// the message shown to the user is the host's message, or its code when it sent none.
class NativeVpnFailure : public Failure {
public:
    NativeVpnFailure(QString code, QString message, QVariant details = {});

    const QString& code() const { return _code; }
    const QVariant& details() const { return _details; }

private:
    QString _code;
    QVariant _details;
};

// The channel to the host component that serves IKEv2 and the kill switch: one call with a method
// name and an argument map, and two event streams (tunnel status and log lines). Events are raw host
// values; their text form is what callers read.
class NativeVpnChannel : public QObject {
    Q_OBJECT
public:
    explicit NativeVpnChannel(QObject* parent = nullptr);
    ~NativeVpnChannel() override;

    // The host's result value, or a NativeVpnFailure when the host refuses the call.
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariantMap arguments = {}) = 0;

Q_SIGNALS:
    void statusEvent(const QVariant& value);
    void logEvent(const QVariant& value);
};

// The process's one channel, made for this system on first use.
NativeVpnChannel& nativeVpnChannel();

// Serves `channel` as the process's channel until destroyed.
class NativeVpnChannelOverride : public ScopedOverride<NativeVpnChannel*> {
public:
    explicit NativeVpnChannelOverride(NativeVpnChannel& channel);
};

} // namespace quindle
