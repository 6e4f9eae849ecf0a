#include "KillSwitch.h"

namespace quindle::nativevpn {

namespace {

// Runs `steps` inside one transaction of the engine: committed when every step succeeds, abandoned
// at the first failure.
template <typename Steps> std::uint32_t inTransaction(FilterEngine& engine, Steps steps)
{
    if (const std::uint32_t error = engine.begin())
        return error;
    if (const std::uint32_t error = steps()) {
        engine.abort();
        return error;
    }
    if (const std::uint32_t error = engine.commit()) {
        engine.abort();
        return error;
    }
    return 0;
}

} // namespace

std::uint32_t applyKillSwitch(FilterEngine& engine, const std::vector<FilterRule>& plan)
{
    return inTransaction(engine, [&]() -> std::uint32_t {
        if (const std::uint32_t error = engine.installOwner())
            return error;
        std::vector<FilterKey> installed;
        if (const std::uint32_t error = engine.ownFilters(installed))
            return error;
        const FilterChanges changes = reconcile(installed, plan);
        // Removals first: the plan may replace a rule with one of the same purpose but other values.
        for (const FilterKey& key : changes.remove)
            if (const std::uint32_t error = engine.removeFilter(key))
                return error;
        for (const FilterRule& rule : changes.add)
            if (const std::uint32_t error = engine.addFilter(rule))
                return error;
        return 0;
    });
}

std::uint32_t liftKillSwitch(FilterEngine& engine)
{
    return inTransaction(engine, [&]() -> std::uint32_t {
        std::vector<FilterKey> installed;
        if (const std::uint32_t error = engine.ownFilters(installed))
            return error;
        for (const FilterKey& key : installed)
            if (const std::uint32_t error = engine.removeFilter(key))
                return error;
        return engine.removeOwner();
    });
}

bool killSwitchInstalled(FilterEngine& engine)
{
    std::vector<FilterKey> installed;
    return engine.ownFilters(installed) == 0 && !installed.empty();
}

} // namespace quindle::nativevpn
