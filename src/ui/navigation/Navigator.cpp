/*
 * Keeps a stack of named screens and shows the last one. Every way in builds the new screen first,
 * so an unknown name returns false with the stack untouched, then goes through _show(). Every way
 * out goes through _discard(), which takes the widget out at once and deletes it later. _stack
 * holds the order, while the base class holds the widgets.
 */
#include "Navigator.h"

#include "core/Diagnostics.h"

namespace quindle {

Navigator::Navigator(RouteTable routes, ProviderContainer& container, QWidget* parent)
    : QStackedWidget(parent)
    , _routes(std::move(routes))
    , _container(container)
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator() = default;

QWidget* Navigator::_build(const QString& name)
{
    QWidget* screen = _routes.build(name, *this);
    if (!screen)
        diagnostic(QStringLiteral("No screen is known for the route ") + name);
    return screen;
}

void Navigator::_show(Entry entry)
{
    addWidget(entry.screen);
    setCurrentWidget(entry.screen);
    _stack.append(std::move(entry));
    // Emitted last, so listeners already find the new route on top. During a replacement the old
    // screen has left _stack but is not yet discarded.
    Q_EMIT routeChanged(_stack.last().name);
}

void Navigator::_discard(const Entry& entry)
{
    // The QPointer is null if the screen was deleted elsewhere.
    if (!entry.screen)
        return;
    removeWidget(entry.screen);
    entry.screen->hide();
    // Later, not now: the screen may be the one whose button asked for the navigation.
    entry.screen->deleteLater();
}

bool Navigator::push(const QString& name)
{
    QWidget* screen = _build(name);
    if (!screen)
        return false;
    _show({name, screen});
    return true;
}

bool Navigator::replace(const QString& name)
{
    QWidget* screen = _build(name);
    if (!screen)
        return false;
    std::optional<Entry> replaced;
    if (!_stack.isEmpty())
        replaced = _stack.takeLast();
    _show({name, screen});
    if (replaced)
        _discard(*replaced);
    return true;
}

bool Navigator::clearAndPush(const QString& name)
{
    QWidget* screen = _build(name);
    if (!screen)
        return false;
    // Emptied before the new screen is shown: a history of /login, /register goes straight to
    // /home alone.
    const QList<Entry> removed = std::exchange(_stack, {});
    _show({name, screen});
    for (const Entry& entry : removed)
        _discard(entry);
    return true;
}

bool Navigator::pop()
{
    return !_stack.isEmpty() && close(_stack.last().screen);
}

bool Navigator::close(QWidget* screen)
{
    if (_stack.size() < 2 || !screen)
        return false;
    const auto found =
        std::find_if(_stack.begin(), _stack.end(), [screen](const Entry& entry) { return entry.screen == screen; });
    if (found == _stack.end())
        return false;
    // Copied because erase() invalidates the iterator.
    const Entry removed = *found;
    _stack.erase(found);
    // Closing a screen beneath the top leaves the current one showing, yet routeChanged is still
    // emitted with the same name.
    setCurrentWidget(_stack.last().screen);
    _discard(removed);
    Q_EMIT routeChanged(_stack.last().name);
    return true;
}

bool Navigator::holds(const QWidget* widget) const
{
    // The route's own screen is the ancestor that sits directly in the navigator.
    const QWidget* screen = widget;
    while (screen->parentWidget() && screen->parentWidget() != this)
        screen = screen->parentWidget();
    if (screen->parentWidget() != this)
        return true;
    // removeWidget() leaves the navigator as parent, so a closed screen still gets this far but no
    // longer has an index.
    return indexOf(const_cast<QWidget*>(screen)) >= 0;
}

QWidget* Navigator::currentScreen() const
{
    return _stack.isEmpty() ? nullptr : _stack.last().screen.data();
}

QString Navigator::currentRoute() const
{
    return _stack.isEmpty() ? QString() : _stack.last().name;
}

QStringList Navigator::history() const
{
    QStringList names;
    for (const Entry& entry : _stack)
        names.append(entry.name);
    return names;
}

} // namespace quindle
