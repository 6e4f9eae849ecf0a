#include "FindProtocolPresentation.h"

#include "FinderTexts.h"
#include "catalogue/TransportTokens.h"
#include "core/DisplayText.h"

namespace quindle {

QString FindProtocolPresentation::label(QStringView token)
{
    return TransportTokens::orIkev2(token).finderLabel.toString();
}

FinderPhase FindProtocolPresentation::phaseOf(const FindProtocolState& state)
{
    // _noneWorked counts only once _finished is set, so a run still under way reads as testing.
    if (!state._finished)
        return FinderPhase::testing;
    return state._noneWorked ? FinderPhase::noneWorked : FinderPhase::success;
}

FinderHeader FindProtocolPresentation::header(const FindProtocolState& state, const QString& locationName)
{
    switch (phaseOf(state)) {
    case FinderPhase::testing:
        break;
    case FinderPhase::success:
        return {FinderPhase::success, FinderIcon::checkCircle, finderColours::green,
                finder::successTitlePrefix + label(state._winner.value_or(QString())), finder::successSubtitle};
    case FinderPhase::noneWorked:
        return {FinderPhase::noneWorked, FinderIcon::errorOutline, finderColours::orange, finder::noneWorkedTitle,
                finder::noneWorkedSubtitle};
    }
    return {FinderPhase::testing, FinderIcon::explore, finderColours::blue, finder::testingTitle,
            finder::testingSubtitlePrefix + displayName(locationName) + finder::testingSubtitleSuffix};
}

FinderRow FindProtocolPresentation::row(const FindProtocolState& state, const QString& token)
{
    FinderRow row{token, label(token)};
    const std::optional<FindStep> step = state.stepOf(token);
    if (!step) {
        row.icon = FinderIcon::radioEmpty;
        row.iconColour = finderColours::grey;
        return row;
    }
    switch (*step) {
    case FindStep::testing:
        row.icon = FinderIcon::spinner;
        row.stateText = finder::testing;
        break;
    case FindStep::works:
        row.icon = FinderIcon::checkCircle;
        row.iconColour = finderColours::green;
        row.stateText = finder::works;
        break;
    case FindStep::failed:
        row.icon = FinderIcon::cancelOutline;
        row.iconColour = finderColours::grey;
        // The run stores the reason in the same change as the failed step, so the fallback is for
        // a state that has none.
        row.stateText = state._reasons.value(token, finder::unavailable);
        break;
    }
    return row;
}

FinderButton FindProtocolPresentation::button(const FindProtocolState& state)
{
    if (state._finished)
        return {FinderButton::Kind::raised, finder::done};
    return {FinderButton::Kind::text, finder::cancel};
}

FinderView FindProtocolPresentation::view(const FindProtocolState& state, const QString& locationName)
{
    FinderView view{header(state, locationName), std::nullopt, {}, button(state)};
    // A run that fails before its list is known has an empty _order but _finished set: it skips
    // this branch and shows no rows, only the header and Done.
    if (state._order.isEmpty() && !state._finished) {
        view.progressLine = state._statusText;
        return view;
    }
    // The order comes from _order, as the hashes holding steps and reasons have none.
    for (const QString& token : state._order)
        view.rows.append(row(state, token));
    return view;
}

} // namespace quindle
