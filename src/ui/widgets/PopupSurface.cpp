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

#ifdef QUINDLE_HAVE_XCB
// A compositing manager owns the selection _NET_WM_CM_S<screen> for as long as it runs.
bool compositorRunsOnX11()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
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
        return compositorRunsOnX11();
#endif
    // Windows, macOS and Wayland always composite; offscreen rendering has no screen to show through.
    return true;
}

void setWindowsCanBeTranslucent(std::optional<bool> answer)
{
    chosenAnswer() = answer;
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
