/*
 * Keeps at most one shared instance per provider, keyed by the provider's address and made on
 * demand by its factory. A watch first obtains the instance through instanceFor and then registers
 * with addWatcher, which returns the generation that removeWatcher needs later. Generations tell
 * successive instances of one provider apart, so a late release cannot disturb a newer one.
 */
#include "ProviderContainer.h"

namespace quindle {

ProviderContainer::~ProviderContainer() = default;

ProviderContainer& ProviderContainer::global()
{
    static ProviderContainer container;
    return container;
}

std::shared_ptr<void> ProviderContainer::instanceFor(const ProviderBase& provider, bool forWatcher)
{
    auto found = _entries.find(&provider);
    if (found != _entries.end() && found->second.instance)
        return found->second.instance;

    // The factory may read other providers, which may grow the map: look the entry up afterwards.
    std::shared_ptr<void> made = provider._factory(*this);
    if (provider.autoDispose() && !forWatcher) {
        // Without a watcher an auto-dispose instance is not kept; the caller's pointer owns it.
        auto watched = _entries.find(&provider);
        // With a watcher already registered, the instance is shared and must go through the map
        // like any other.
        if (watched == _entries.end() || watched->second.watchers == 0)
            return made;
    }
    Entry& entry = _entries[&provider];
    // If the factory's own reads already stored an instance for this provider, that one wins and
    // the new one is discarded.
    if (!entry.instance) {
        entry.instance = std::move(made);
        // Counting starts at 1, which leaves 0 free to mean that no watcher was counted.
        entry.generation = ++_nextGeneration;
    }
    return entry.instance;
}

quint64 ProviderContainer::addWatcher(const ProviderBase& provider)
{
    Entry& entry = _entries[&provider];
    if (!entry.instance)
        return 0;
    ++entry.watchers;
    return entry.generation;
}

void ProviderContainer::removeWatcher(const ProviderBase& provider, quint64 generation)
{
    auto found = _entries.find(&provider);
    // If a watch holds generation 1 and the provider is invalidated and watched again as
    // generation 2, releasing the first watch matches nothing and leaves the new count alone.
    if (found == _entries.end() || found->second.generation != generation || generation == 0)
        return;
    Entry& entry = found->second;
    if (--entry.watchers == 0 && provider.autoDispose())
        _entries.erase(found);
}

void ProviderContainer::invalidate(const ProviderBase& provider)
{
    auto found = _entries.find(&provider);
    if (found == _entries.end() || !found->second.instance)
        return;
    // Erased before the signal, so a listener that reads the provider gets a fresh instance. The
    // watcher count goes with the entry.
    _entries.erase(found);
    Q_EMIT instanceReplaced(&provider);
}

bool ProviderContainer::hasInstance(const ProviderBase& provider) const
{
    auto found = _entries.find(&provider);
    return found != _entries.end() && found->second.instance;
}

int ProviderContainer::watcherCount(const ProviderBase& provider) const
{
    auto found = _entries.find(&provider);
    return found == _entries.end() ? 0 : found->second.watchers;
}

QMetaObject::Connection ProviderContainer::onInstanceReplaced(const ProviderBase& provider, QObject* context,
                                                              std::function<void()> onReplaced)
{
    // The signal is shared by all providers, so each connection filters by address.
    return connect(this, &ProviderContainer::instanceReplaced, context,
                   [target = &provider, onReplaced = std::move(onReplaced)](const ProviderBase* replaced) {
                       if (replaced == target)
                           onReplaced();
                   });
}

} // namespace quindle
