/*
 * Translates the kill switch's rules into Windows filters and keeps them under one provider and
 * one sublayer, by which they can be found again later. Only begin() and ownFilters() open the
 * engine session; the other calls use the handle as it is, so they must come after one of these
 * has succeeded. Changes are meant to sit between begin() and commit() or abort(), which makes
 * them take effect together or not at all. Methods return the system's error code, with 0 for
 * success, and adding an owner or deleting something already absent counts as success when the
 * wanted state is there.
 */
#include "WfpFilterEngine.h"

#include "WfpConstants.h"
#include "WinText.h"

#include <windows.h>

#include <fwpmu.h>

#include <array>
#include <cstring>

namespace quindle::winvpn {

namespace {

using nativevpn::Direction;
using nativevpn::FilterKey;
using nativevpn::FilterRule;
using nativevpn::IpFamily;
using nativevpn::PortRange;

// The two conversions below copy raw bytes, so the sizes must match exactly.
static_assert(sizeof(GUID) == std::tuple_size_v<FilterKey>);

// Copies the GUID's memory layout, not its printed order: a first field of 0x12345678 is held as
// the bytes 78 56 34 12. What matters is that keyOf() reverses it exactly, so a key read by
// ownFilters() can be given to removeFilter().
GUID guidOf(const FilterKey& key)
{
    GUID guid;
    std::memcpy(&guid, key.data(), sizeof guid);
    return guid;
}

FilterKey keyOf(const GUID& guid)
{
    FilterKey key;
    std::memcpy(key.data(), &guid, sizeof guid);
    return key;
}

// Comparing bytes is valid because a GUID's fields (4 + 2 + 2 + 8 bytes) leave no padding.
bool sameGuid(const GUID& left, const GUID& right)
{
    return std::memcmp(&left, &right, sizeof left) == 0;
}

// Direction and address family choose one of four layers. A rule covers a single family, so
// blocking both IPv4 and IPv6 takes two rules.
GUID layerOf(const FilterRule& rule)
{
    if (rule.direction == Direction::outbound)
        return rule.family == IpFamily::v4 ? wfp::layerAleAuthConnectV4 : wfp::layerAleAuthConnectV6;
    return rule.family == IpFamily::v4 ? wfp::layerAleAuthRecvAcceptV4 : wfp::layerAleAuthRecvAcceptV6;
}

// The conditions of one filter, with the storage their values point to: it must stay put until the
// filter has been added.
class Conditions {
public:
    // Adds a condition for each part the rule sets. They name different fields, and the engine
    // requires conditions on different fields to match together, so each one narrows the filter. A
    // rule that sets none of them matches everything at its layer.
    explicit Conditions(const FilterRule& rule)
    {
        if (rule.loopback) {
            FWPM_FILTER_CONDITION0& condition = next(wfp::conditionFlags, FWP_MATCH_FLAGS_ALL_SET);
            condition.conditionValue.type = FWP_UINT32;
            condition.conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
        }
        if (rule.localInterface) {
            // The engine takes 64-bit values by pointer, unlike 8-, 16- and 32-bit ones, so the
            // value is copied into a member that lives as long as the conditions.
            _interface = *rule.localInterface;
            FWPM_FILTER_CONDITION0& condition = next(wfp::conditionIpLocalInterface, FWP_MATCH_EQUAL);
            condition.conditionValue.type = FWP_UINT64;
            condition.conditionValue.uint64 = &_interface;
        }
        if (rule.remote) {
            const auto& bytes = rule.remote->address.bytes;
            FWPM_FILTER_CONDITION0& condition = next(wfp::conditionIpRemoteAddress, FWP_MATCH_EQUAL);
            if (rule.remote->address.family == IpFamily::v4) {
                // The filtering platform takes IPv4 addresses in host order.
                _v4.addr = UINT32(bytes[0]) << 24 | UINT32(bytes[1]) << 16 | UINT32(bytes[2]) << 8 | UINT32(bytes[3]);
                const unsigned prefix = rule.remote->prefixLength;
                // A prefix of 24 gives a shift by 8 and the mask 0xFFFFFF00; 32 gives a shift by 0
                // and all ones. Prefix 0 is handled apart because shifting a 32-bit value by 32 is
                // undefined in C++.
                _v4.mask = prefix == 0 ? 0 : UINT32(0xFFFFFFFFu << (32 - prefix));
                condition.conditionValue.type = FWP_V4_ADDR_MASK;
                condition.conditionValue.v4AddrMask = &_v4;
            } else {
                // IPv6 addresses stay in network byte order, and the platform takes the prefix
                // length itself in place of a mask.
                std::memcpy(_v6.addr, bytes.data(), sizeof _v6.addr);
                _v6.prefixLength = rule.remote->prefixLength;
                condition.conditionValue.type = FWP_V6_ADDR_MASK;
                condition.conditionValue.v6AddrMask = &_v6;
            }
        }
        if (rule.protocol) {
            FWPM_FILTER_CONDITION0& condition = next(wfp::conditionIpProtocol, FWP_MATCH_EQUAL);
            condition.conditionValue.type = FWP_UINT8;
            condition.conditionValue.uint8 = *rule.protocol;
        }
        if (rule.localPort)
            port(wfp::conditionIpLocalPort, *rule.localPort, _localRange);
        if (rule.remotePort)
            port(wfp::conditionIpRemotePort, *rule.remotePort, _remoteRange);
    }

    UINT32 count() const { return _count; }
    // Null goes with a count of 0 for a filter without conditions.
    FWPM_FILTER_CONDITION0* data() { return _count ? _conditions.data() : nullptr; }

private:
    // Claims the next free slot and leaves the value to the caller. There is no bounds check: the
    // array's size relies on the constructor adding each kind of condition at most once.
    FWPM_FILTER_CONDITION0& next(const GUID& field, FWP_MATCH_TYPE match)
    {
        FWPM_FILTER_CONDITION0& condition = _conditions[_count++];
        condition.fieldKey = field;
        condition.matchType = match;
        return condition;
    }

    // Equal ends, such as 500 to 500, become a plain comparison with the value held in the
    // condition itself. Otherwise the range includes both ends and is stored in `range`, which
    // must be a separate member for each port because the condition keeps a pointer to it.
    void port(const GUID& field, const PortRange& ports, FWP_RANGE0& range)
    {
        if (ports.low == ports.high) {
            FWPM_FILTER_CONDITION0& condition = next(field, FWP_MATCH_EQUAL);
            condition.conditionValue.type = FWP_UINT16;
            condition.conditionValue.uint16 = ports.low;
            return;
        }
        range.valueLow.type = FWP_UINT16;
        range.valueLow.uint16 = ports.low;
        range.valueHigh.type = FWP_UINT16;
        range.valueHigh.uint16 = ports.high;
        FWPM_FILTER_CONDITION0& condition = next(field, FWP_MATCH_RANGE);
        condition.conditionValue.type = FWP_RANGE_TYPE;
        condition.conditionValue.rangeValue = &range;
    }

    // Loopback, interface, address, protocol and two ports at the most.
    std::array<FWPM_FILTER_CONDITION0, 6> _conditions{};
    UINT32 _count = 0;
    UINT64 _interface = 0;
    FWP_V4_ADDR_AND_MASK _v4{};
    FWP_V6_ADDR_AND_MASK _v6{};
    FWP_RANGE0 _localRange{};
    FWP_RANGE0 _remoteRange{};
};

// What the engine answers when the object is there already, or not there at all, is what was wanted.
DWORD unlessAlreadyThere(DWORD result)
{
    return result == DWORD(FWP_E_ALREADY_EXISTS) ? DWORD(ERROR_SUCCESS) : result;
}

// `missing` is the not-found code of the kind of object being deleted; any other error is passed
// on.
DWORD unlessMissing(DWORD result, HRESULT missing)
{
    return result == DWORD(missing) ? DWORD(ERROR_SUCCESS) : result;
}

} // namespace

WfpFilterEngine::WfpFilterEngine() = default;

// Ends the session only. The filters are persistent and stay in force.
WfpFilterEngine::~WfpFilterEngine()
{
    if (_engine)
        FwpmEngineClose0(_engine);
}

// Does nothing when a session is open. The handle is stored only on success, so after a failure
// the next call tries again.
std::uint32_t WfpFilterEngine::_open()
{
    if (_engine)
        return ERROR_SUCCESS;
    HANDLE engine = nullptr;
    const DWORD result = FwpmEngineOpen0(nullptr, wfp::authnWinNt, nullptr, nullptr, &engine);
    if (result == ERROR_SUCCESS)
        _engine = engine;
    return result;
}

std::uint32_t WfpFilterEngine::begin()
{
    if (const std::uint32_t error = _open())
        return error;
    // Flags of 0 ask for a read-write transaction.
    return FwpmTransactionBegin0(_engine, 0);
}

std::uint32_t WfpFilterEngine::commit()
{
    return FwpmTransactionCommit0(_engine);
}

void WfpFilterEngine::abort()
{
    FwpmTransactionAbort0(_engine);
}

// The provider goes first because the sublayer refers to it by key.
std::uint32_t WfpFilterEngine::installOwner()
{
    // The display fields are non-const pointers, hence these local strings; they must live until
    // both objects have been added.
    std::wstring name = L"Quindle";
    std::wstring description = L"Quindle VPN kill switch";
    FWPM_PROVIDER0 provider{};
    provider.providerKey = wfp::quindleProvider;
    provider.displayData.name = name.data();
    provider.displayData.description = description.data();
    provider.flags = wfp::providerFlagPersistent;
    if (const DWORD error = unlessAlreadyThere(FwpmProviderAdd0(_engine, &provider, nullptr)))
        return error;

    GUID providerKey = wfp::quindleProvider;
    FWPM_SUBLAYER0 sublayer{};
    sublayer.subLayerKey = wfp::quindleSublayer;
    sublayer.displayData.name = name.data();
    sublayer.displayData.description = description.data();
    sublayer.flags = wfp::sublayerFlagPersistent;
    sublayer.providerKey = &providerKey;
    sublayer.weight = wfp::quindleSublayerWeight;
    return unlessAlreadyThere(FwpmSubLayerAdd0(_engine, &sublayer, nullptr));
}

// Reverse order of installOwner(): the sublayer names the provider, so it is deleted first. The
// engine refuses to delete a sublayer that filters still use, so those have to be removed
// beforehand.
std::uint32_t WfpFilterEngine::removeOwner()
{
    if (const DWORD error =
            unlessMissing(FwpmSubLayerDeleteByKey0(_engine, &wfp::quindleSublayer), FWP_E_SUBLAYER_NOT_FOUND))
        return error;
    return unlessMissing(FwpmProviderDeleteByKey0(_engine, &wfp::quindleProvider), FWP_E_PROVIDER_NOT_FOUND);
}

// Opens the session itself, so it can be called outside a transaction. When an error is returned,
// `keys` may hold only part of the list.
std::uint32_t WfpFilterEngine::ownFilters(std::vector<FilterKey>& keys)
{
    keys.clear();
    if (const std::uint32_t error = _open())
        return error;
    HANDLE enumeration = nullptr;
    // With no template the enumeration covers the filters of the whole system, so ours are picked
    // out below.
    if (const DWORD error = FwpmFilterCreateEnumHandle0(_engine, nullptr, &enumeration))
        return error;
    constexpr UINT32 batch = 256;
    DWORD result = ERROR_SUCCESS;
    while (true) {
        FWPM_FILTER0** filters = nullptr;
        UINT32 count = 0;
        result = FwpmFilterEnum0(_engine, enumeration, batch, &filters, &count);
        if (result != ERROR_SUCCESS)
            break;
        for (UINT32 index = 0; index < count; ++index) {
            const FWPM_FILTER0& filter = *filters[index];
            // Ours is whatever sits in our sublayer or names our provider.
            if (sameGuid(filter.subLayerKey, wfp::quindleSublayer) ||
                (filter.providerKey && sameGuid(*filter.providerKey, wfp::quindleProvider)))
                keys.push_back(keyOf(filter.filterKey));
        }
        if (filters)
            FwpmFreeMemory0(reinterpret_cast<void**>(&filters));
        // A short batch is the last one. With 600 filters the batches are 256, 256 and 88, and the
        // loop ends at 88; with exactly 512 a third, empty batch ends it.
        if (count < batch)
            break;
    }
    FwpmFilterDestroyEnumHandle0(_engine, enumeration);
    return result;
}

std::uint32_t WfpFilterEngine::removeFilter(const FilterKey& key)
{
    const GUID guid = guidOf(key);
    return unlessMissing(FwpmFilterDeleteByKey0(_engine, &guid), FWP_E_FILTER_NOT_FOUND);
}

// Unlike installOwner(), a key that is already present is an error here, so an old filter with the
// same key must be removed first.
std::uint32_t WfpFilterEngine::addFilter(const FilterRule& rule)
{
    std::wstring name = widen(rule.name);
    // `filter` points into this object and into `name` and `providerKey`, so the three must
    // outlive the call that adds it.
    Conditions conditions(rule);
    GUID providerKey = wfp::quindleProvider;
    FWPM_FILTER0 filter{};
    filter.filterKey = guidOf(rule.key);
    filter.displayData.name = name.data();
    filter.flags = wfp::filterFlagPersistent;
    filter.providerKey = &providerKey;
    filter.layerKey = layerOf(rule);
    filter.subLayerKey = wfp::quindleSublayer;
    // An 8-bit weight selects one of the engine's weight ranges, 0 to 15, and a higher one is
    // evaluated earlier within the sublayer.
    filter.weight.type = FWP_UINT8;
    filter.weight.uint8 = rule.weight;
    filter.numFilterConditions = conditions.count();
    filter.filterCondition = conditions.data();
    // Any verdict other than permit blocks.
    filter.action.type = rule.verdict == nativevpn::Verdict::permit ? FWP_ACTION_PERMIT : FWP_ACTION_BLOCK;
    return FwpmFilterAdd0(_engine, &filter, nullptr, nullptr);
}

} // namespace quindle::winvpn
