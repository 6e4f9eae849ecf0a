#pragma once

// Installs and removes the kill switch's filters through whatever packet filter the system has. The
// order of the steps lives here, in plain C++, so that it is tested on every system; the system's
// filter engine behind `FilterEngine` only performs them.

#include "KillSwitchPlan.h"

#include <cstdint>
#include <vector>

namespace quindle::nativevpn {

// The system's packet filter, as far as the kill switch needs it. Every step answers 0 or the
// system's error code. The filters live under an owner of our own (provider and sublayer), so that
// ours are told from everyone else's and outlive the process, a crash and a restart.
class FilterEngine {
public:
    virtual ~FilterEngine() = default;

    // All changes between begin() and commit() take effect together or not at all.
    virtual std::uint32_t begin() = 0;
    virtual std::uint32_t commit() = 0;
    virtual void abort() = 0;

    // Creates the owner when it is missing.
    virtual std::uint32_t installOwner() = 0;
    // Removes the owner when it is there; it owns no filter by then.
    virtual std::uint32_t removeOwner() = 0;
    // The keys of the filters that the owner holds.
    virtual std::uint32_t ownFilters(std::vector<FilterKey>& keys) = 0;
    virtual std::uint32_t removeFilter(const FilterKey& key) = 0;
    virtual std::uint32_t addFilter(const FilterRule& rule) = 0;
};

// Makes the installed filters exactly `plan`, all at once; on failure nothing changes. Filters that
// are already there stay untouched, so enabling twice never duplicates one.
std::uint32_t applyKillSwitch(FilterEngine& engine, const std::vector<FilterRule>& plan);

// Removes every filter of ours and our owner, and nothing else.
std::uint32_t liftKillSwitch(FilterEngine& engine);

// Whether any filter of ours is installed; false when the engine cannot tell.
bool killSwitchInstalled(FilterEngine& engine);

} // namespace quindle::nativevpn
