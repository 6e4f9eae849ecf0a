#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>

namespace quindle {

class ProviderContainer;

// Describes one shared instance: how to make it and whether it lives only while watched.
class ProviderBase {
public:
    using Factory = std::function<std::shared_ptr<void>(ProviderContainer&)>;
    ProviderBase(const char* name, bool autoDispose, Factory factory)
        : _name(name)
        , _autoDispose(autoDispose)
        , _factory(std::move(factory))
    {
    }
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const char* name() const { return _name; }
    bool autoDispose() const { return _autoDispose; }

private:
    friend class ProviderContainer;
    const char* _name;
    bool _autoDispose;
    Factory _factory;
};

namespace detail {
// QObjects are deleted from the event loop: an instance may be dropped from inside one of its own
// signals or listeners.
template <typename T> std::shared_ptr<T> adoptInstance(std::unique_ptr<T> instance)
{
    if constexpr (std::is_base_of_v<QObject, T>)
        return std::shared_ptr<T>(instance.release(), [](T* object) { object->deleteLater(); });
    else
        return std::shared_ptr<T>(std::move(instance));
}
} // namespace detail

template <typename T> class Provider : public ProviderBase {
public:
    using Make = std::function<std::unique_ptr<T>(ProviderContainer&)>;
    enum Lifetime { KeepAlive, AutoDispose };

    Provider(const char* name, Make make, Lifetime lifetime = KeepAlive)
        : ProviderBase(name, lifetime == AutoDispose,
                       [make = std::move(make)](ProviderContainer& container) -> std::shared_ptr<void> {
                           return detail::adoptInstance<T>(make(container));
                       })
    {
    }
};

// Keeps an instance alive and counts as one watcher of it. When the last watcher of an
// auto-dispose instance goes, the container drops the instance.
template <typename T> class Watch {
public:
    Watch() = default;
    Watch(Watch&& other) noexcept { *this = std::move(other); }
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    ~Watch() { reset(); }

    T* get() const { return _instance.get(); }
    T* operator->() const { return _instance.get(); }
    T& operator*() const { return *_instance; }
    explicit operator bool() const { return bool(_instance); }
    void reset();

private:
    friend class ProviderContainer;
    std::shared_ptr<T> _instance;
    ProviderContainer* _container = nullptr;
    const ProviderBase* _provider = nullptr;
    quint64 _generation = 0;
};

// Creates each shared instance on first read and keeps it until it is invalidated (or, for
// auto-dispose providers, until nobody watches it). The process has one; tests make their own.
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    ProviderContainer() = default;
    ~ProviderContainer() override;

    static ProviderContainer& global();

    template <typename T> std::shared_ptr<T> read(const Provider<T>& provider)
    {
        return std::static_pointer_cast<T>(instanceFor(provider));
    }

    template <typename T> Watch<T> watch(const Provider<T>& provider)
    {
        Watch<T> handle;
        handle._instance = std::static_pointer_cast<T>(instanceFor(provider, true));
        handle._container = this;
        handle._provider = &provider;
        handle._generation = addWatcher(provider);
        return handle;
    }

    // Drops the current instance; the next read creates a fresh one. Holders of the old one keep it
    // alive as long as they hold it, and learn of the change through instanceReplaced.
    void invalidate(const ProviderBase& provider);
    bool hasInstance(const ProviderBase& provider) const;
    int watcherCount(const ProviderBase& provider) const;

    // Calls `onReplaced` whenever `provider`'s instance is invalidated, for as long as `context` lives.
    QMetaObject::Connection onInstanceReplaced(const ProviderBase& provider, QObject* context,
                                               std::function<void()> onReplaced);

Q_SIGNALS:
    void instanceReplaced(const quindle::ProviderBase* provider);

private:
    template <typename T> friend class Watch;

    struct Entry {
        std::shared_ptr<void> instance;
        int watchers = 0;
        quint64 generation = 0;
    };

    std::shared_ptr<void> instanceFor(const ProviderBase& provider, bool forWatcher = false);
    quint64 addWatcher(const ProviderBase& provider);
    void removeWatcher(const ProviderBase& provider, quint64 generation);

    std::unordered_map<const ProviderBase*, Entry> _entries;
    quint64 _nextGeneration = 0;
};

template <typename T> Watch<T>& Watch<T>::operator=(Watch&& other) noexcept
{
    if (this != &other) {
        reset();
        _instance = std::move(other._instance);
        _container = std::exchange(other._container, nullptr);
        _provider = std::exchange(other._provider, nullptr);
        _generation = other._generation;
    }
    return *this;
}

template <typename T> void Watch<T>::reset()
{
    if (_container && _provider)
        _container->removeWatcher(*_provider, _generation);
    _container = nullptr;
    _provider = nullptr;
    _instance.reset();
}

} // namespace quindle
