/*
 * Defines the finder's wording as inline constants, so the files that include it share one object
 * per text. The run stores some of them in its state, and the presentation code adds the rest when
 * it builds the view.
 */
#pragma once

#include <QString>

// Every text the finder shows, in one place.
namespace quindle::finder {

inline const QString starting = QStringLiteral("Starting…");
inline const QString loadingServers = QStringLiteral("Loading servers…");
inline const QString disconnectingCurrent = QStringLiteral("Disconnecting current session…");

// Why a transport failed.
inline const QString startFailed = QStringLiteral("Start failed");
// These three follow the order of the checks: the tunnel comes up, a probe gets through, the
// tunnel stays up.
inline const QString noConnection = QStringLiteral("No connection");
inline const QString noTraffic = QStringLiteral("No traffic");
inline const QString dropped = QStringLiteral("Dropped");
inline const QString notOfferedHere = QStringLiteral("Not offered here");
inline const QString unavailable = QStringLiteral("Unavailable");

inline const QString testingTitle = QStringLiteral("Quindle Pathfinder");
// Joined around the location name, so the prefix keeps its trailing space: "Testing protocols on "
// + "Oslo" + "…".
inline const QString testingSubtitlePrefix = QStringLiteral("Testing protocols on ");
inline const QString testingSubtitleSuffix = QStringLiteral("…");
inline const QString successTitlePrefix = QStringLiteral("Connected via ");
inline const QString successSubtitle = QStringLiteral("Set as your protocol — future connections use it directly.");
inline const QString noneWorkedTitle = QStringLiteral("No protocol worked");
inline const QString noneWorkedSubtitle =
    QStringLiteral("None of the protocols reached the internet on this network. Try a different location.");

inline const QString testing = QStringLiteral("Testing…");
inline const QString works = QStringLiteral("Works");

inline const QString cancel = QStringLiteral("Cancel");
inline const QString done = QStringLiteral("Done");

} // namespace quindle::finder
