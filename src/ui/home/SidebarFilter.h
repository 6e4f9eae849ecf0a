#pragma once

#include "catalogue/LocationSearch.h"
#include "catalogue/ServerListState.h"
#include "widgets/Icons.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace quindle {

// The keys of the sidebar's four filters.
namespace filterKeys {
inline constexpr QStringView all = u"all";
inline constexpr QStringView favorites = u"favorites";
inline constexpr QStringView p2p = u"p2p";
inline constexpr QStringView streaming = u"streaming";
} // namespace filterKeys

// The line under the filter that explains what a narrowed list holds.
struct SidebarNote {
    QString text;
    Icon icon;
};

// What the location sidebar shows for a list, a filter and a search text, without any widget. The
// search keys of a list are the ones it came with, or else made once, and reused while the same list
// is shown, so a keystroke costs one pass of comparisons over the list.
class SidebarFilter {
public:
    // The positions in `state.serverList` of the locations shown, in list order. `lowerQuery` is the
    // search text already in lower case; an empty one keeps every location that the filter keeps.
    std::vector<qsizetype> shownRows(const ServerListState& state, const QString& filter, const QString& lowerQuery);

    // Whether the filter (not the search) keeps the location. Unknown keys keep everything.
    static bool keeps(const QString& filter, const VpnServer& server, const ServerListState& state);
    // The location that choosing `filter` makes the selection, or null when the selection stays:
    // for "p2p" and "streaming" a selection without that property gives way to the first location of
    // the whole list that has it, shown or not.
    static VpnServerPtr selectionFor(const QString& filter, const ServerListState& state);
    // The text that stands in for an empty list.
    static QString emptyText(const QString& filter);
    // The note shown under the filter, if the filter has one.
    static std::optional<SidebarNote> note(const QString& filter);

private:
    void _index(const ServerListState& state);

    QList<VpnServerPtr> _indexed;
    std::shared_ptr<const LocationSearch> _search = std::make_shared<const LocationSearch>();
};

} // namespace quindle
