// The sing-box document over any endpoint the server list could describe: always valid JSON, read
// back the same by two parsers, with the tunnel and the server where they belong.

#include "FuzzInput.h"
#include "FuzzTarget.h"
#include "core/Json.h"
#include "vpn/SingboxConfig.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

using namespace quindle;

QUINDLE_FUZZ_TARGET(singbox_config)
{
    // The draws share one input object, so reordering them changes which endpoint a given input
    // describes.
    fuzz::Input input(data, size);
    StealthEndpoint endpoint;
    endpoint.protocol = input.flag() ? StealthProtocol::vless : StealthProtocol::hysteria2;
    endpoint.port = input.integer();
    endpoint.domain = input.text();
    endpoint.credential = input.text();
    endpoint.serverName = input.optionalText();
    endpoint.flow = input.optionalText();
    endpoint.publicKey = input.optionalText();
    endpoint.shortId = input.optionalText();
    endpoint.fingerprint = input.optionalText();
    const int controllerPort = input.integer();
    const QString secret = input.text();
    const QString serverAddress = input.text();

    const json::Value document = buildSingboxConfig(endpoint, controllerPort, secret, serverAddress);
    // Both readers get the same bytes: the first must rebuild the document exactly, while Qt's
    // only has to accept it as an object.
    const QByteArray written = json::dump(document);
    const json::Value readBack = json::parse(written);
    FUZZ_CHECK(readBack == document);
    QJsonParseError error{};
    const QJsonDocument qtReading = QJsonDocument::fromJson(written, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && qtReading.isObject());
    // at() throws on a missing key or index, so a document without a first inbound or outbound
    // fails here too.
    FUZZ_CHECK(readBack.at("inbounds").at(0).at("interface_name") == "QuindleTun");
    const json::Value& proxy = readBack.at("outbounds").at(0);
    FUZZ_CHECK(proxy.at("tag") == "proxy");
    // The proxy must carry the separately passed address and not endpoint.domain, which is drawn
    // as different text so that a mix-up shows.
    FUZZ_CHECK(proxy.at("server") == serverAddress.toStdString());
    return 0;
}
