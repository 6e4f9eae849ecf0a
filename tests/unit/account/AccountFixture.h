#pragma once

#include "FakeBackend.h"
#include "app/DeploymentSettings.h"
#include "core/Json.h"

#include <nlohmann/json.hpp>

#include <QMetaType>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace quindle {
class MemorySecretBackend;
}

namespace quindle::test {

// A clean device for one test: empty preferences, an in-memory secret store, and two fake backends
// standing for the service's web origin and its backend API origin.
class AccountFixture {
public:
    AccountFixture();
    ~AccountFixture();

    FakeBackend web;
    FakeBackend api;
    std::shared_ptr<MemorySecretBackend> secrets;

    // A stored value of the secret store, or nothing.
    std::optional<QString> secret(const char* key) const;
    void setSecret(const char* key, const QString& value);

    // Forgets the loaded preferences and the process-wide values, as a new process would start, then
    // runs the start-up step that reads the sign-in base address.
    void simulateRestart();

private:
    std::unique_ptr<DeploymentOverride> _deployment;
};

// A text from a UTF-8 literal, for tables (the code base does not convert literals implicitly).
inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
// The message of a Failure, or an empty text for anything else.
QString failureMessage(const std::exception_ptr& failure);

// A membership answer's "data" as the backend sends it; tests change members to taste.
json::Value membershipData();
QByteArray membershipBody(const json::Value& data = membershipData());
QByteArray exchangeBody(const QString& token = QStringLiteral("token-abc"), const json::Value& user = nullptr);

} // namespace quindle::test

Q_DECLARE_METATYPE(quindle::test::ScriptedResponse)
