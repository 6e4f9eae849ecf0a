#pragma once

#include "RouteTable.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>

namespace quindle {

class ProviderContainer;

// The stack of screens behind the route names: push opens a route on top, replace swaps the top one,
// clearAndPush leaves only the new route. Removed screens are deleted, so a coroutine of a screen
// learns through its QPointer that the screen is no longer shown.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    Navigator(RouteTable routes, ProviderContainer& container, QWidget* parent = nullptr);
    ~Navigator() override;

    // Each gives false and changes nothing for a name the table does not know.
    bool push(const QString& name);
    bool replace(const QString& name);
    bool clearAndPush(const QString& name);
    // Closes the top screen; the last one stays.
    bool pop();
    // Closes `screen` wherever it is in the stack, unless it is the only one left.
    bool close(QWidget* screen);

    QWidget* currentScreen() const;
    // Whether `screen` is the one on top. A closed screen lives on until the event loop deletes it,
    // so being alive is not enough for a screen that wants to navigate after a wait.
    bool isShown(const QWidget* screen) const { return screen && currentScreen() == screen; }
    // Whether `widget` is part of a screen still in the stack, shown or beneath another: a closed
    // route is taken out at once, though its widgets live until the event loop deletes them. A widget
    // outside any navigator counts as still there while it exists.
    bool holds(const QWidget* widget) const;
    QString currentRoute() const;
    // The route names from the bottom of the stack to the top.
    QStringList history() const;
    ProviderContainer& container() const { return _container; }

Q_SIGNALS:
    void routeChanged(const QString& name);

private:
    struct Entry {
        QString name;
        QPointer<QWidget> screen;
    };

    QWidget* _build(const QString& name);
    void _show(Entry entry);
    void _discard(const Entry& entry);

    RouteTable _routes;
    ProviderContainer& _container;
    QList<Entry> _stack;
};

} // namespace quindle
