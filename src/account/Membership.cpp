/*
 * Turns the backend's JSON into account structs by way of strict accessors. These tell a usable
 * value from an absent or null one and from one of the wrong type, which ends in wrongType() and
 * its FormatFailure. Membership::fromJson() and exchangeResultFromJson() let such a failure pass
 * through, so their callers get a whole result or none.
 */
#include "Membership.h"

#include "core/Failure.h"

#include <nlohmann/json.hpp>

namespace quindle {

namespace json {

namespace {
[[noreturn]] void wrongType(std::string_view key, const char* expected)
{
    // The key goes in with its length, since a string_view need not end in a zero byte. For "id"
    // the message reads: Expected an integer for "id".
    throw FormatFailure(
        QStringLiteral("Expected %1 for \"%2\"").arg(QLatin1String(expected), QLatin1String(key.data(), key.size())));
}

bool isAbsent(const Value* found)
{
    // A missing member and an explicit null count as the same thing; requireObject() accepts
    // neither.
    return !found || found->is_null();
}
} // namespace

const Value& requireObject(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    if (!found || !found->is_object())
        wrongType(key, "an object");
    // The reference points into `value`, so it must not outlive that document.
    return *found;
}

const Value* objectOrNull(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    if (isAbsent(found))
        return nullptr;
    if (!found->is_object())
        wrongType(key, "an object or null");
    return found;
}

qint64 requireInteger(const Value& value, std::string_view key)
{
    const std::optional<qint64> number = integral(value, key);
    if (!number)
        wrongType(key, "an integer");
    return *number;
}

std::optional<QString> strictTextOrNull(const Value& value, std::string_view key)
{
    const Value* found = member(value, key);
    if (isAbsent(found))
        return std::nullopt;
    if (!found->is_string())
        wrongType(key, "a text or null");
    return toQString(*found);
}

} // namespace json

Membership Membership::fromJson(const json::Value& object)
{
    // Read in the order the backend documents its fields, so the first malformed one is reported.
    const json::Value* product = json::objectOrNull(object, "product");
    const json::Value& vpn = json::requireObject(object, "vpn");
    // The id and status are checked for presence and type only; their values are not kept.
    json::requireInteger(object, "id");
    json::requireText(object, "status");

    Membership membership;
    membership.expiresAt = json::requireText(object, "expires_at");
    // Without a product, name and vpnProfile stay empty and the membership still counts as well
    // formed.
    if (product) {
        membership.name = json::strictTextOrNull(*product, "name");
        membership.vpnProfile = json::strictTextOrNull(*product, "vpn_profile");
    }
    membership.username = json::requireText(vpn, "username");
    membership.password = json::requireText(vpn, "password");
    membership.trojanToken = json::strictTextOrNull(vpn, "trojan_token");
    membership.hysteriaPassword = json::strictTextOrNull(vpn, "hysteria_password");
    membership.vlessUuid = json::strictTextOrNull(vpn, "vless_uuid");
    return membership;
}

ExchangeResult exchangeResultFromJson(const json::Value& body, QString accessToken)
{
    ExchangeResult result{std::move(accessToken), std::nullopt, std::nullopt};
    const json::Value* user = json::objectOrNull(body, "user");
    if (!user)
        return result;
    if (const json::Value* id = json::member(*user, "id")) {
        if (id->is_number_integer()) {
            result.id = id->get<qint64>();
        } else if (id->is_string()) {
            // The text "42" gives the id 42, while "42a" sets ok to false and leaves the id empty
            // without failing.
            bool ok = false;
            const qint64 parsed = json::toQString(*id).toLongLong(&ok);
            if (ok)
                result.id = parsed;
        }
    }
    result.email = json::strictTextOrNull(*user, "email");
    return result;
}

QString outcomeName(MembershipOutcome outcome)
{
    switch (outcome) {
    case MembershipOutcome::active:
        return QStringLiteral("active");
    case MembershipOutcome::noPlan:
        return QStringLiteral("noPlan");
    case MembershipOutcome::unauthorized:
        return QStringLiteral("unauthorized");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace quindle
