#pragma once

#include "core/Json.h"

#include <QString>

#include <optional>

namespace quindle {

// What a code exchange (or an e-mail-code check) hands back.
struct ExchangeResult {
    QString accessToken;
    std::optional<qint64> id;
    std::optional<QString> email;
};

// The account's plan and the per-account credentials of every transport.
struct Membership {
    QString expiresAt;
    std::optional<QString> name;
    std::optional<QString> vpnProfile;
    QString username;
    QString password;
    std::optional<QString> trojanToken;
    std::optional<QString> hysteriaPassword;
    std::optional<QString> vlessUuid;

    // Fails with a FormatFailure when a value has the wrong type or a required one is missing.
    static Membership fromJson(const json::Value& object);

    bool operator==(const Membership&) const = default;
};

enum class MembershipOutcome { active, noPlan, unauthorized };
enum class OtpStartOutcome { sent, rateLimited, networkError };
enum class OtpVerifyOutcome { active, noPlan, badCode, twoFactor, rateLimited, networkError };
enum class DeleteAccountOutcome { deleted, unauthorized, rateLimited, networkError };

QString outcomeName(MembershipOutcome outcome);

struct MembershipResult {
    MembershipOutcome outcome = MembershipOutcome::noPlan;
    std::optional<Membership> data;

    static MembershipResult active(Membership membership) { return {MembershipOutcome::active, std::move(membership)}; }
};

struct OtpVerifyResult {
    OtpVerifyOutcome outcome = OtpVerifyOutcome::networkError;
    std::optional<ExchangeResult> exchange;
    std::optional<Membership> data;
};

// Reads an exchange answer that is known to carry a non-empty "access_token". "user" is optional;
// its "id" may come as a number or as a text holding one. Wrong types fail with a FormatFailure.
ExchangeResult exchangeResultFromJson(const json::Value& body, QString accessToken);

namespace json {
// Strict forms of the accessors: a member of another type than asked is malformed data, not absence.
const Value& requireObject(const Value& value, std::string_view key);
const Value* objectOrNull(const Value& value, std::string_view key);
qint64 requireInteger(const Value& value, std::string_view key);
std::optional<QString> strictTextOrNull(const Value& value, std::string_view key);
} // namespace json

} // namespace quindle
