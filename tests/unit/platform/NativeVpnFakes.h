#pragma once

// Stand-ins for the system under the native VPN component: a packet filter that keeps its filters in
// memory with all-or-nothing transactions, and a dialler that a test drives by hand.

#include "platform/KillSwitch.h"
#include "platform/NativeVpnSession.h"

#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace quindle::test {

// The filter engine's code for adding an object whose key is taken.
inline constexpr std::uint32_t alreadyExists = 0x80320009;

class FakeFilterEngine : public nativevpn::FilterEngine {
public:
    struct Installed {
        bool owner = false;
        std::map<nativevpn::FilterKey, nativevpn::FilterRule> filters;
        friend bool operator==(const Installed&, const Installed&) = default;
    };

    // What holds outside any transaction.
    Installed installed;
    // A step named here ("begin", "installOwner", "ownFilters", "removeFilter", "addFilter", "commit",
    // "removeOwner") fails with the code given, on its `failOnCall`-th call (1 for the first).
    std::string failingStep;
    std::uint32_t failure = 0;
    int failOnCall = 1;

    int adds = 0;
    int removals = 0;
    // Changes made outside a transaction: the real engine would apply them one by one.
    int changesOutsideTransaction = 0;

    std::uint32_t begin() override
    {
        if (const std::uint32_t error = _fails("begin"))
            return error;
        _pending = installed;
        return 0;
    }

    std::uint32_t commit() override
    {
        if (const std::uint32_t error = _fails("commit"))
            return error;
        installed = *_pending;
        _pending.reset();
        return 0;
    }

    void abort() override { _pending.reset(); }

    std::uint32_t installOwner() override
    {
        if (const std::uint32_t error = _fails("installOwner"))
            return error;
        _state().owner = true;
        return 0;
    }

    std::uint32_t removeOwner() override
    {
        if (const std::uint32_t error = _fails("removeOwner"))
            return error;
        _state().owner = false;
        return 0;
    }

    std::uint32_t ownFilters(std::vector<nativevpn::FilterKey>& keys) override
    {
        keys.clear();
        if (const std::uint32_t error = _fails("ownFilters"))
            return error;
        for (const auto& [key, rule] : (_pending ? *_pending : installed).filters)
            keys.push_back(key);
        return 0;
    }

    std::uint32_t removeFilter(const nativevpn::FilterKey& key) override
    {
        if (const std::uint32_t error = _fails("removeFilter"))
            return error;
        ++removals;
        _state().filters.erase(key);
        return 0;
    }

    std::uint32_t addFilter(const nativevpn::FilterRule& rule) override
    {
        if (const std::uint32_t error = _fails("addFilter"))
            return error;
        ++adds;
        if (!_state().owner)
            return 0x80320005; // no provider
        if (!_state().filters.emplace(rule.key, rule).second)
            return alreadyExists;
        return 0;
    }

    QStringList filterNames() const
    {
        QStringList names;
        for (const auto& [key, rule] : installed.filters)
            names << QString::fromStdString(rule.name);
        return names;
    }

private:
    Installed& _state()
    {
        if (!_pending)
            ++changesOutsideTransaction;
        return _pending ? *_pending : installed;
    }

    std::uint32_t _fails(const std::string& step)
    {
        if (step != failingStep)
            return 0;
        return ++_calls[step] == failOnCall ? failure : 0;
    }

    std::optional<Installed> _pending;
    std::map<std::string, int> _calls;
};

// A dialler whose system reports the test sends to the session itself.
class FakeDialer : public nativevpn::Dialer {
public:
    std::uint32_t dialError = 0;
    std::uint32_t hangUpError = 0;
    // A live connection of the entry that nobody holds, as after the client restarted.
    bool liveElsewhere = false;
    std::optional<std::uint64_t> adapter = 0x1a2b;
    // Runs at each dial, while the session waits for it.
    std::function<void()> duringDial;

    bool holding = false;
    bool live = false;
    std::uint64_t dialNumber = 0;
    std::uint64_t watchedNumber = 0;
    nativevpn::DialRequest lastDial;
    QStringList calls;

    std::uint32_t dial(const nativevpn::DialRequest& request, std::uint64_t number) override
    {
        calls << QStringLiteral("dial");
        if (duringDial)
            duringDial();
        lastDial = request;
        if (dialError)
            return dialError;
        dialNumber = number;
        holding = true;
        live = false;
        return 0;
    }

    std::uint32_t hangUp(const std::string&) override
    {
        calls << QStringLiteral("hangUp");
        holding = false;
        live = false;
        liveElsewhere = false;
        watchedNumber = 0;
        return hangUpError;
    }

    bool adopt(const std::string&) override
    {
        calls << QStringLiteral("adopt");
        if (!liveElsewhere)
            return false;
        holding = live = true;
        return true;
    }

    void watch(std::uint64_t number) override
    {
        calls << QStringLiteral("watch");
        watchedNumber = number;
    }

    bool holdsLiveConnection() override { return holding && live; }

    std::optional<std::uint64_t> tunnelInterface(const std::string&) override { return live ? adapter : std::nullopt; }
};

} // namespace quindle::test
