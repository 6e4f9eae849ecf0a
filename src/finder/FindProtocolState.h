#pragma once

#include "FinderTexts.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace quindle {

// How far one transport has got; a transport with no step has not been tried yet.
enum class FindStep { testing, works, failed };

// What an open finder dialog knows of its run. Replaced as a whole on every change.
struct FindProtocolState {
    // Shown while no transport list is known.
    QString _statusText = finder::starting;
    // The transports to try, in order.
    QStringList _order;
    QHash<QString, FindStep> _steps;
    // Why a transport failed.
    QHash<QString, QString> _reasons;
    // The user cancelled or the dialog was closed.
    bool _cancelled = false;
    bool _finished = false;
    // The run ended without a working transport.
    bool _noneWorked = false;
    std::optional<QString> _winner;

    std::optional<FindStep> stepOf(const QString& token) const;
};

} // namespace quindle
