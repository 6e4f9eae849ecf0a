/*
 * Builds the requests for the two server lists, sends them and turns the JSON answers into lists.
 * The public methods fill in the address, deadline and body limit, then hand the request by value
 * to a free coroutine. That coroutine catches standard exceptions itself, logs them and returns an
 * empty list, so a caller cannot tell a failed fetch from a list that is really empty.
 */
#include "ApiService.h"

#include "ResponseText.h"
#include "app/DeploymentSettings.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "core/Http.h"

#include <nlohmann/json.hpp>

namespace quindle {

namespace {

// The fetches are free coroutines over copied values: a caller may stop waiting (a deadline) and
// drop its ApiService while the request runs on.

QCoro::Task<QList<VpnServer>> fetchServersWithConfig(HttpRequest request)
{
    try {
        const HttpResponse response = co_await sendHttp(std::move(request));
        // Only 200 counts as an answer; another success code such as 204 gives an empty list too.
        if (response.status != 200) {
            diagnostic(QStringLiteral("Failed to fetch servers: ") + bodyForDiagnostics(response));
            co_return {};
        }
        const json::Value document = json::parse(utf8Body(response));
        const json::Value* data = json::member(document, "data");
        if (!data || !data->is_array())
            throw FormatFailure(QStringLiteral("Expected a list for \"data\""));
        QList<VpnServer> servers;
        servers.reserve(qsizetype(data->size()));
        // An element whose conversion throws discards the whole list, because the exception leaves
        // the loop before the return.
        for (const json::Value& element : *data)
            servers.append(VpnServer::fromJson(element));
        co_return servers;
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Error fetch servers ") + failureText(error));
    }
    co_return {};
}

QCoro::Task<std::vector<json::Value>> fetchGeneralList(HttpRequest request)
{
    try {
        const HttpResponse response = co_await sendHttp(std::move(request));
        if (response.status != 200) {
            diagnostic(QStringLiteral("QuindleVPN: fetchAllServers non-200 %1").arg(response.status));
            co_return {};
        }
        json::Value document = json::parse(utf8Body(response));
        if (!document.is_object())
            throw FormatFailure(QStringLiteral("Expected a JSON object"));
        // A missing or null list counts as empty and writes no diagnostic, unlike a value of
        // another kind, which is logged through the catch.
        auto found = document.find("servers");
        if (found == document.end() || found->is_null())
            co_return {};
        if (!found->is_array())
            throw FormatFailure(QStringLiteral("Expected a list or null for \"servers\""));
        std::vector<json::Value> servers;
        // The size is an upper bound, as elements that are not objects are skipped: [{}, 3, {}]
        // reserves three places and fills two.
        servers.reserve(found->size());
        // Moved, not copied: copying a hostile, deeply nested element would recurse without bound.
        for (json::Value& element : *found)
            if (element.is_object())
                servers.push_back(std::move(element));
        co_return servers;
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("QuindleVPN: fetchAllServers error: ") + failureText(error));
    }
    co_return {};
}

} // namespace

ApiService::ApiService()
    : ApiService(deployment().apiOrigin)
{
}

ApiService::ApiService(QString apiOrigin, Limits limits)
    : _apiOrigin(std::move(apiOrigin))
    , _limits(limits)
{
}

QUrl ApiService::urlFor(QStringView path) const
{
    QUrl url(_apiOrigin);
    // setPath replaces a path the origin may carry: an origin ending in /base loses it and gets
    // /api/servers instead.
    url.setPath(path.toString());
    return url;
}

// Not a coroutine itself: what it needs from this object goes into the request before the task is
// returned.
QCoro::Task<QList<VpnServer>> ApiService::fetchOpenVpnServers(QString protocol) const
{
    HttpRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = urlFor(serversWithConfigPath);
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.body = json::dump(json::Value{{"protocol", protocol.toStdString()}});
    request.deadline = _limits.requestLimit;
    request.maxBodyBytes = _limits.maxBodyBytes;
    return fetchServersWithConfig(std::move(request));
}

QCoro::Task<std::vector<json::Value>> ApiService::fetchAllServers() const
{
    HttpRequest request;
    request.url = urlFor(serversPath);
    request.deadline = _limits.requestLimit;
    request.maxBodyBytes = _limits.maxBodyBytes;
    return fetchGeneralList(std::move(request));
}

} // namespace quindle
