/*
 * Looks up a transport's step without inserting one, so untried tokens stay absent.
 */
#include "FindProtocolState.h"

namespace quindle {

std::optional<FindStep> FindProtocolState::stepOf(const QString& token) const
{
    const auto found = _steps.constFind(token);
    return found == _steps.cend() ? std::nullopt : std::optional(*found);
}

} // namespace quindle
