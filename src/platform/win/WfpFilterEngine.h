#pragma once

#include "platform/KillSwitch.h"

namespace quindle::winvpn {

// The Windows Filtering Platform behind the kill switch: persistent filters at the layers that
// authorise outbound connections and accepted inbound ones, under a provider and a sublayer of ours.
// The engine session is opened on first use and kept; it is not dynamic, so nothing it adds goes
// away when the process ends.
class WfpFilterEngine final : public nativevpn::FilterEngine {
public:
    WfpFilterEngine();
    ~WfpFilterEngine() override;
    WfpFilterEngine(const WfpFilterEngine&) = delete;
    WfpFilterEngine& operator=(const WfpFilterEngine&) = delete;

    std::uint32_t begin() override;
    std::uint32_t commit() override;
    void abort() override;
    std::uint32_t installOwner() override;
    std::uint32_t removeOwner() override;
    std::uint32_t ownFilters(std::vector<nativevpn::FilterKey>& keys) override;
    std::uint32_t removeFilter(const nativevpn::FilterKey& key) override;
    std::uint32_t addFilter(const nativevpn::FilterRule& rule) override;

private:
    std::uint32_t _open();

    // The engine's HANDLE.
    void* _engine = nullptr;
};

} // namespace quindle::winvpn
