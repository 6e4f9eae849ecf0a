#include "PopupSurface.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QWidget>

#ifdef QUINDLE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace quindle {

namespace {

std::optional<bool>& chosenAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

std::optional<bool>& chosenMinimiseAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

#ifdef QUINDLE_HAVE_XCB
int screenNumber()
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    return screen;
}

struct X11Display {
    xcb_connection_t* connection;
    xcb_window_t root;
};

// Qt's own connection to the X server and the root window of the screen the client is on.
std::optional<X11Display> x11Display()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    const int screen = screenNumber();
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    return X11Display{connection, screens.data->root};
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const QByteArray& name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply)
        atom = reply->atom;
    std::free(reply);
    return atom;
}

// A compositing manager owns the selection _NET_WM_CM_S<screen> for as long as it runs, a window
// manager WM_S<screen>, a tray _NET_SYSTEM_TRAY_S<screen>. Nothing to ask counts as owned.
bool x11SelectionOwned(const char* prefix)
{
    const std::optional<X11Display> x11 = x11Display();
    if (!x11)
        return true;
    const xcb_atom_t atom = atomNamed(x11->connection, prefix + QByteArray::number(screenNumber()));
    if (atom == XCB_ATOM_NONE)
        return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(x11->connection, xcb_get_selection_owner(x11->connection, atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}

// A window manager that follows the freedesktop.org conventions names itself on the root window;
// such a desktop lists its windows (a task bar, an overview, Alt+Tab), minimised ones too.
bool ewmhWindowManagerRuns()
{
    const std::optional<X11Display> x11 = x11Display();
    if (!x11)
        return true;
    const xcb_atom_t atom = atomNamed(x11->connection, QByteArrayLiteral("_NET_SUPPORTING_WM_CHECK"));
    if (atom == XCB_ATOM_NONE)
        return true;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        x11->connection, xcb_get_property(x11->connection, 0, x11->root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool named = property && xcb_get_property_value_length(property) > 0;
    std::free(property);
    return named;
}
#endif

// Keeps an opaque popup cut to its card as it changes size.
class CardMask : public QObject {
public:
    CardMask(QWidget* popup, CardShape card)
        : QObject(popup)
        , _popup(popup)
        , _card(std::move(card))
    {
        popup->installEventFilter(this);
        _apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _popup && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                  event->type() == QEvent::LayoutRequest))
            _apply();
        return false;
    }

private:
    void _apply()
    {
        const QPainterPath card = _card(*_popup);
        if (!card.isEmpty())
            _popup->setMask(QRegion(card.toFillPolygon().toPolygon()));
    }

    QWidget* _popup;
    CardShape _card;
};

} // namespace

bool windowsCanBeTranslucent()
{
    if (chosenAnswer())
        return *chosenAnswer();
#ifdef QUINDLE_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11SelectionOwned("_NET_WM_CM_S");
#endif
    // Windows, macOS and Wayland always composite; offscreen rendering has no screen to show through.
    return true;
}

void setWindowsCanBeTranslucent(std::optional<bool> answer)
{
    chosenAnswer() = answer;
}

bool minimisedWindowsCanComeBack()
{
    if (chosenMinimiseAnswer())
        return *chosenMinimiseAnswer();
#ifdef QUINDLE_HAVE_XCB
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return x11SelectionOwned("WM_S") && (x11SelectionOwned("_NET_SYSTEM_TRAY_S") || ewmhWindowManagerRuns());
#endif
    return true;
}

void setMinimisedWindowsCanComeBack(std::optional<bool> answer)
{
    chosenMinimiseAnswer() = answer;
}

void makeTranslucentPopup(QWidget* popup, CardShape card)
{
    if (windowsCanBeTranslucent()) {
        popup->setAttribute(Qt::WA_TranslucentBackground);
        return;
    }
    popup->setAttribute(Qt::WA_TranslucentBackground, false);
    new CardMask(popup, std::move(card));
}

CardShape roundedCardInset(int margin, qreal radius)
{
    return [margin, radius](const QWidget& popup) {
        QPainterPath path;
        path.addRoundedRect(QRectF(popup.rect()).adjusted(margin, margin, -margin, -margin), radius, radius);
        return path;
    };
}

} // namespace quindle
