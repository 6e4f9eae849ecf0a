/*
 * Keeps one factory per route name, so adding a name again replaces the earlier one; names are
 * listed in sorted order, and each build runs the factory anew.
 */
#include "RouteTable.h"

#include <QWidget>

namespace quindle {

RouteTable& RouteTable::add(const QString& name, ScreenFactory factory)
{
    _factories[name] = std::move(factory);
    return *this;
}

QStringList RouteTable::names() const
{
    QStringList names;
    for (const auto& [name, factory] : _factories)
        names.append(name);
    return names;
}

QWidget* RouteTable::build(const QString& name, Navigator& navigator) const
{
    const auto found = _factories.find(name);
    return found == _factories.end() ? nullptr : found->second(navigator);
}

} // namespace quindle
