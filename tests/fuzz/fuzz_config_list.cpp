// The servers-with-config list, from the answer's bytes to the records, as the server API client reads
// it: any failure is one of the catalogue's own (a whole list is dropped for it), and every record made
// has the texts a location needs.

#include "FuzzTarget.h"
#include "ServerListInput.h"
#include "catalogue/ResponseText.h"
#include "catalogue/VpnServer.h"
#include "core/Failure.h"
#include "core/Json.h"

#include <nlohmann/json.hpp>

using namespace quindle;

QUINDLE_FUZZ_TARGET(config_list)
{
    try {
        const json::Value document = json::parse(utf8Body(fuzz::listAnswer(data, size)));
        const json::Value* list = json::member(document, "data");
        if (!list || !list->is_array())
            return 0;
        for (const json::Value& element : *list) {
            const VpnServer server = VpnServer::fromJson(element);
            FUZZ_CHECK(!server.openvpnClientConfig || !server.openvpnClientConfig->bytes().isNull());
        }
    } catch (const Failure&) {
        // The catalogue's own refusal of a malformed list.
    }
    return 0;
}
