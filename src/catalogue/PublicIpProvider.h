#pragma once

#include "core/ProviderContainer.h"
#include "core/StageLimits.h"
#include "core/StateHolder.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace quindle {

struct PublicIpState {
    bool loading = true;
    // Once loaded: the address as the internet sees it, or nothing when the lookup failed.
    std::optional<QString> address;
};

// Looks the public address up once, when made. Shared through the auto-dispose publicIpProvider:
// it lives while watched, and the next watcher after that starts a fresh lookup.
class PublicIpProvider : public QObject, public StateHolder<PublicIpState> {
    Q_OBJECT
public:
    // Reaching the server 4 s; opening the request, the head and the body 5 s each.
    using Timings = StageLimits;
    // An address is a few dozen bytes; a larger answer is not one.
    static constexpr qint64 maxBodyBytes = 4 * 1024;

    explicit PublicIpProvider(Timings timings = {}, QObject* parent = nullptr);

    // One lookup at `url`: the trimmed address, or nothing on any failure. Never fails. The lookup
    // stops early when `owner` is destroyed.
    static QCoro::Task<std::optional<QString>> lookup(QUrl url, Timings timings, QObject* owner = nullptr);

private:
    QCoro::Task<> run(Timings timings);
};

extern const Provider<PublicIpProvider> publicIpProvider;

} // namespace quindle
