#pragma once

#include "Membership.h"
#include "core/Failure.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace quindle {

// A failure of an account request whose message is fit to show the user.
class DeviceAuthException : public Failure {
public:
    using Failure::Failure;
};

struct DeviceAuthTimings {
    std::chrono::milliseconds requestLimit{20'000};
};

// The client of the account side of the backend. Each owner makes its own; the base address is
// copied when the object is made, so a later change of the sign-in base address reaches only
// objects made afterwards.
class DeviceAuthApi {
public:
    explicit DeviceAuthApi(DeviceAuthTimings timings = {});

    // The process-wide sign-in base address.
    static QString& activeBaseUrl();

    const QString& baseUrl() const { return _baseUrl; }

    QUrl authorizeUri(const QString& codeChallenge, const QString& redirectUri, const QString& state,
                      const std::optional<QString>& prompt = std::nullopt,
                      const std::optional<QString>& screenHint = std::nullopt) const;
    QCoro::Task<ExchangeResult> exchangeCode(QString code, QString verifier);
    QCoro::Task<MembershipResult> fetchMembership(QString accessToken);
    QCoro::Task<OtpStartOutcome> otpStart(QString email);
    QCoro::Task<OtpVerifyResult> otpVerify(QString code, QString email);
    QCoro::Task<DeleteAccountOutcome> deleteAccount(QString accessToken);
    // No request is started after this; one already under way runs to its end.
    void close();
    bool isClosed() const { return _closed; }

    struct Reply {
        QByteArray body;
        int statusCode = 0;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    QCoro::Task<Reply> _send(QByteArray method, QUrl address, Headers headers, QByteArray body = {});

private:
    QUrl address(const QString& base, const char* path) const;

    QString _baseUrl;
    DeviceAuthTimings _timings;
    bool _closed = false;
};

} // namespace quindle
