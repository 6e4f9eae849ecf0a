#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

class QWidget;

namespace quindle {

class Navigator;

// Builds the screen of one route. The navigator takes ownership of the widget.
using ScreenFactory = std::function<QWidget*(Navigator& navigator)>;

// The named routes and how to build each one's screen.
class RouteTable {
public:
    RouteTable& add(const QString& name, ScreenFactory factory);

    bool contains(const QString& name) const { return _factories.contains(name); }
    QStringList names() const;
    // Null for a name that is not in the table.
    QWidget* build(const QString& name, Navigator& navigator) const;

private:
    std::map<QString, ScreenFactory> _factories;
};

} // namespace quindle
