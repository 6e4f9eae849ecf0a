/*
 * Finds the point on the globe for a VPN server by trying three sources in turn: the server's own
 * coordinates, a short table of cities and a table of country centres. forServer() takes a whole
 * server and falls through to locate(), which normalises the city name with _key() before
 * comparing it, then turns to the country code. An empty result means that none of the sources
 * matched.
 */
#include "TvPlaces.h"

#include "CountryCentreTable.h"
#include "catalogue/VpnServer.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quindle {

namespace {

struct City {
    const char* key;
    GeoPoint place;
};

// Keys must be written the way _key() returns them, in lower case and without accents, or they
// cannot match. South and west are negative.
const City cities[] = {
    {"new york", {40.71, -74.01}},  {"los angeles", {34.05, -118.24}},
    {"portland", {45.52, -122.68}}, {"buffalo", {42.89, -78.88}},
    {"chicago", {41.88, -87.63}},   {"montreal", {45.5, -73.57}},
    {"london", {51.51, -0.13}},     {"strasbourg", {48.57, 7.75}},
    {"paris", {48.86, 2.35}},       {"limburg an der lahn", {50.39, 8.06}},
    {"frankfurt", {50.11, 8.68}},   {"warsaw", {52.23, 21.01}},
    {"amsterdam", {52.37, 4.9}},    {"oslo", {59.91, 10.75}},
    {"stockholm", {59.33, 18.07}},  {"singapore", {1.35, 103.82}},
    {"hong kong", {22.32, 114.17}}, {"tokyo", {35.68, 139.69}},
    {"sydney", {-33.87, 151.21}},   {"sao paulo", {-23.55, -46.63}},
};

// Each accented letter and, at the same position, the plain letter it folds to.
const char16_t accented[] = u"àáâãäåāçćčèéêëēěìíîïīłñńòóôõöøōřśšßùúûüūýÿžźż";
const char16_t plain[] = u"aaaaaaaccceeeeeeiiiiilnnooooooorsssuuuuuyyzzz";
static_assert(std::size(accented) == std::size(plain), "every accented letter needs its plain letter");

const QHash<char32_t, char32_t>& foldTable()
{
    static const QHash<char32_t, char32_t> table = [] {
        QHash<char32_t, char32_t> built;
        // The + 1 leaves out the terminating null that both arrays carry.
        for (size_t i = 0; i + 1 < std::size(accented); ++i)
            built.insert(accented[i], plain[i]);
        return built;
    }();
    return table;
}

bool isCombiningMark(char32_t codePoint)
{
    return codePoint >= 0x0300 && codePoint <= 0x036F;
}

GeoPoint fromTenths(qint16 latitude10, qint16 longitude10)
{
    return {latitude10 / 10.0, longitude10 / 10.0};
}

std::optional<GeoPoint> countryCentre(const QString& code)
{
    const QByteArray key = code.trimmed().toUpper().toLatin1();
    const auto table = countryCentres();
    // A binary search, so the table must stay sorted by code in strcmp order. For an unknown code
    // it lands on another row or on the end, hence the equality check below.
    const auto found =
        std::lower_bound(table.begin(), table.end(), key, [](const CountryCentre& row, const QByteArray& k) {
            return std::strcmp(row.code, k.constData()) < 0;
        });
    if (found == table.end() || key != found->code)
        return std::nullopt;
    return fromTenths(found->latitude10, found->longitude10);
}

bool isValidCoordinate(const std::optional<double>& value, double limit)
{
    // A NaN fails the comparison and so counts as invalid.
    return value && std::abs(*value) <= limit;
}

} // namespace

// " São Paulo " is trimmed and lowered to "são paulo", then ã folds to a, which gives the table's
// "sao paulo". An ã stored as a plus U+0303 ends the same way, because the mark is skipped.
QString TvPlaces::_key(const QString& text)
{
    const auto& fold = foldTable();
    QString key;
    for (char32_t codePoint : text.trimmed().toLower().toUcs4()) {
        if (isCombiningMark(codePoint))
            continue;
        const char32_t folded = fold.value(codePoint, codePoint);
        key.append(QString::fromUcs4(&folded, 1));
    }
    return key;
}

std::optional<GeoPoint> TvPlaces::locate(const QString& city, const QString& countryCode)
{
    const QString key = _key(city);
    for (const City& entry : cities)
        if (key == QLatin1String(entry.key))
            return entry.place;
    return countryCentre(countryCode);
}

std::optional<GeoPoint> TvPlaces::forServer(const VpnServer& server)
{
    // Both halves must be valid; a good latitude with a missing longitude falls back to the city.
    if (isValidCoordinate(server.latitude, 90) && isValidCoordinate(server.longitude, 180))
        return GeoPoint{*server.latitude, *server.longitude};
    return locate(server.city, server.countryCode);
}

} // namespace quindle
