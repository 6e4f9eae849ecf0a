#pragma once

#include "FindProtocolState.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace quindle {

enum class FinderPhase { testing, success, noneWorked };
enum class FinderIcon { explore, checkCircle, errorOutline, radioEmpty, spinner, cancelOutline };

// Colours as 0xRRGGBB.
namespace finderColours {
inline constexpr std::uint32_t blue = 0x009FE3;
inline constexpr std::uint32_t green = 0x00C896;
inline constexpr std::uint32_t orange = 0xFF9500;
inline constexpr std::uint32_t grey = 0x98A2B3;
} // namespace finderColours

struct FinderHeader {
    // The circle behind the icon is the accent at this opacity.
    static constexpr double tintOpacity = 0.12;

    FinderPhase phase = FinderPhase::testing;
    FinderIcon icon = FinderIcon::explore;
    std::uint32_t accent = finderColours::blue;
    QString title;
    QString subtitle;

    bool operator==(const FinderHeader&) const = default;
};

struct FinderRow {
    QString token;
    QString label;
    FinderIcon icon = FinderIcon::radioEmpty;
    // Nothing: the spinner's own colour.
    std::optional<std::uint32_t> iconColour;
    // Empty while not tried.
    QString stateText;

    bool operator==(const FinderRow&) const = default;
};

struct FinderButton {
    enum class Kind { text, raised };
    Kind kind = Kind::text;
    QString label;

    bool operator==(const FinderButton&) const = default;
};

// Everything the finder dialog shows, derived from its state alone.
struct FinderView {
    FinderHeader header;
    // The spinner line shown while no transport list is known; rows are shown otherwise.
    std::optional<QString> progressLine;
    QList<FinderRow> rows;
    FinderButton button;
};

// Maps the finder's state to what its dialog shows. The dialog holds nothing of its own.
class FindProtocolPresentation {
public:
    // The finder's name for a transport; anything unknown is IKEv2.
    static QString label(QStringView token);
    static FinderPhase phaseOf(const FindProtocolState& state);
    static FinderHeader header(const FindProtocolState& state, const QString& locationName);
    static FinderRow row(const FindProtocolState& state, const QString& token);
    // Cancel while testing, Done once finished.
    static FinderButton button(const FindProtocolState& state);
    static FinderView view(const FindProtocolState& state, const QString& locationName);
};

} // namespace quindle
