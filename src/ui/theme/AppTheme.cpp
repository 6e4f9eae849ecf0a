#include "AppTheme.h"

#include "ButtonKeys.h"

#include "Colors.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <cmath>

namespace quindle {

namespace {

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, colors::white);
    palette.setColor(QPalette::WindowText, colors::mainText);
    palette.setColor(QPalette::Base, colors::fieldFill);
    palette.setColor(QPalette::AlternateBase, colors::pageBackground);
    palette.setColor(QPalette::Text, colors::mainText);
    palette.setColor(QPalette::PlaceholderText, colors::withOpacity(Qt::black, 0.54));
    palette.setColor(QPalette::Button, colors::brandBlue);
    palette.setColor(QPalette::ButtonText, colors::white);
    palette.setColor(QPalette::Highlight, colors::brandBlue);
    palette.setColor(QPalette::HighlightedText, colors::white);
    palette.setColor(QPalette::Link, colors::brandBlue);
    palette.setColor(QPalette::ToolTipBase, colors::mainText);
    palette.setColor(QPalette::ToolTipText, colors::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, colors::secondaryText);
    palette.setColor(QPalette::Disabled, QPalette::Text, colors::secondaryText);
    return palette;
}

// Style sheet lengths are whole pixels, so the 1.5 px outline of the design becomes 2 px. A style
// sheet's min-height leaves the border out, so every filled and outlined button has the same 2 px
// border (in the fill's own colour where the design has none: a transparent one would leave the
// fill a pixel short of the edge) and a min-height of the button's height less both borders:
// stacked buttons are then equally high. The base style's focus frame is square inside a rounded
// button; the theme's own ring (below) stands in for it.
const char* const lightStyleSheet = R"(
QPushButton, QToolButton { outline: none; }
QPushButton[role="filled"] {
    background: #009FE3; color: white; border: 2px solid #009FE3; border-radius: 12px;
    min-height: 48px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="filled"]:hover { background: #0A93D1; border-color: #0A93D1; }
QPushButton[role="filled"]:pressed { background: #0085BF; border-color: #0085BF; }
QPushButton[role="filled"]:disabled { background: #99D9F4; border-color: #99D9F4; }
QPushButton[role="outlined"] {
    background: transparent; color: #009FE3; border: 2px solid #009FE3; border-radius: 12px;
    min-height: 48px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="outlined"]:hover { background: rgba(0, 159, 227, 0.08); }
QPushButton[role="outlined"]:pressed { background: rgba(0, 159, 227, 0.16); }
QPushButton[role="outlined"]:disabled { color: #99D9F4; border-color: #99D9F4; }
QPushButton[role="text"] {
    background: transparent; color: #009FE3; border: none; border-radius: 12px;
    padding: 8px 12px; font-size: 15px; font-weight: 600;
}
QPushButton[role="text"]:hover { background: rgba(0, 159, 227, 0.08); }
QPushButton[role="text"]:pressed { background: rgba(0, 159, 227, 0.16); }
QLineEdit {
    background: #F0F0F0; color: #101828; border: 1px solid #E4E7EC; border-radius: 12px;
    padding: 13px 15px; font-size: 16px; selection-background-color: #009FE3;
}
QLineEdit:hover { border-color: #B9C0CB; }
QLineEdit:focus { border: 2px solid #009FE3; padding: 12px 14px; }
)";

// ---- the focus ring ----

const char* const ringColourProperty = "quindleFocusRingColour";
const char* const fieldRadiusProperty = "quindleFieldRadius";
const char* const focusRadiusProperty = "quindleFocusRadius";

bool isTextField(const QWidget* widget)
{
    return qobject_cast<const QLineEdit*>(widget) != nullptr;
}

bool wantsRing(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || isTextField(widget) ||
           qobject_cast<const QComboBox*>(widget);
}

// A setting of the theme the widget is shown in: the nearest ancestor within its window that was
// given a theme says. A dialog is a window of its own and keeps to its own look.
QVariant themeSetting(const QWidget* widget, const char* name)
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        const QVariant value = at->property(name);
        if (value.isValid())
            return value;
        if (at->isWindow())
            break;
    }
    return {};
}

QColor ringColourFor(const QWidget* widget)
{
    const QVariant colour = themeSetting(widget, ringColourProperty);
    return colour.isValid() ? colour.value<QColor>() : Theme{}.focusRing;
}

qreal radiusFor(const QWidget* widget)
{
    const QVariant own = widget->property(focusRadiusProperty);
    if (own.isValid())
        return own.toReal();
    if (isTextField(widget)) {
        const QVariant field = themeSetting(widget, fieldRadiusProperty);
        return field.isValid() ? field.toReal() : Theme{}.fieldRadius;
    }
    if (qobject_cast<const QPushButton*>(widget))
        return AppTheme::buttonRadius;
    return 8;
}

// The ring itself: a child of the focused widget's window, so that the layouts between the two,
// which often end exactly at the widget's edge, do not cut it off. Only a scrolling viewport clips
// it, as it clips the widget.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    static constexpr int outset = 5;

    void follow(QWidget* target)
    {
        QWidget* window = parentWidget();
        const QRect box(target->mapTo(window, QPoint(0, 0)), target->size());
        _colour = ringColourFor(target);
        _radius = radiusFor(target);
        setGeometry(box.adjusted(-outset, -outset, outset, outset));
        _target = QRect(QPoint(outset, outset), box.size());
        _clip = rect();
        for (QWidget* at = target; at && at != window; at = at->parentWidget()) {
            auto* area =
                at->parentWidget() ? qobject_cast<QAbstractScrollArea*>(at->parentWidget()->parentWidget()) : nullptr;
            if (area && area->viewport() == at->parentWidget())
                _clip &= QRect(at->parentWidget()->mapTo(window, QPoint(0, 0)) - pos(), at->parentWidget()->size());
        }
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(_clip);
        const qreal reach = AppTheme::focusRingGap + AppTheme::focusRingWidth / 2;
        const QRectF ring = QRectF(_target).adjusted(-reach, -reach, reach, reach);
        painter.setPen(QPen(_colour, AppTheme::focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, _radius + reach, _radius + reach);
    }

private:
    QRect _target;
    QRect _clip;
    QColor _colour;
    qreal _radius = 0;
};

// Watches the focus across the application. The ring shows where the user is on the keyboard, as
// browsers do: on a button that the focus reached from the keyboard, and on a text field however
// the focus got there; a click on a button leaves it without one.
class FocusRings : public QObject {
public:
    static FocusRings& instance()
    {
        static FocusRings* rings = [] {
            auto* made = new FocusRings(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *rings;
    }

    FocusRing* ringIn(const QWidget* window) const
    {
        if (!_ring || !_target || _ring->parentWidget() != window || !_ring->isVisible())
            return nullptr;
        return _ring;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            _keyboard = true;
            // A key pressed on a button that was clicked shows where the keys go.
            if (!_target)
                _showOn(QApplication::focusWidget(), false);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            _keyboard = false;
            break;
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                _focusIn(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::FocusOut:
            if (watched == _target)
                _hide();
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            if (_target && watched->isWidgetType() &&
                (watched == _target || static_cast<QWidget*>(watched)->isAncestorOf(_target)))
                _place();
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;

    void _focusIn(QWidget* widget, Qt::FocusReason reason)
    {
        bool fromKeys = false;
        switch (reason) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            fromKeys = true;
            break;
        case Qt::MouseFocusReason:
            _keyboard = false;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            // Back in the window: the ring comes back where it was.
            fromKeys = widget == _lastShown;
            break;
        default:
            fromKeys = _keyboard;
            break;
        }
        _hide();
        if (!_showOn(widget, !fromKeys))
            _lastShown = nullptr;
    }

    bool _showOn(QWidget* widget, bool onlyOnFields)
    {
        if (!widget || !wantsRing(widget) || (onlyOnFields && !isTextField(widget)))
            return false;
        _target = widget;
        _lastShown = widget;
        _place();
        return true;
    }

    void _place()
    {
        if (!_target || !_target->isVisible() || !_target->hasFocus()) {
            if (_ring)
                _ring->hide();
            return;
        }
        QWidget* window = _target->window();
        if (_ring && _ring->parentWidget() != window) {
            _ring->deleteLater();
            _ring = nullptr;
        }
        if (!_ring)
            _ring = new FocusRing(window);
        _ring->follow(_target);
    }

    void _hide()
    {
        _target = nullptr;
        if (_ring)
            _ring->hide();
    }

    bool _keyboard = false;
    QPointer<QWidget> _target;
    QPointer<QWidget> _lastShown;
    QPointer<FocusRing> _ring;
};

} // namespace

Theme AppTheme::lightTheme()
{
    return Theme{
        .palette = lightPalette(),
        .styleSheet = QString::fromLatin1(lightStyleSheet),
        .filledButtonShadow = BoxShadow{colors::withOpacity(colors::brandBlue, 0.35), QPointF(0, 4), 12},
    };
}

TextStyle AppTheme::largeTitle()
{
    return TextStyle::make(24, QFont::Bold, colors::mainText, 1.3);
}
TextStyle AppTheme::largeBody()
{
    return TextStyle::make(16, QFont::Medium, colors::mainText, 1.4);
}
TextStyle AppTheme::mediumBody()
{
    return TextStyle::make(14, QFont::Normal, colors::mainText, 1.4);
}
TextStyle AppTheme::smallBody()
{
    return TextStyle::make(12, QFont::Normal, colors::secondaryText, 1.4);
}

BoxShadow AppTheme::shadowMedium()
{
    return BoxShadow{colors::withOpacity(Qt::black, 0.08), QPointF(0, 2), 8};
}

void AppTheme::paintCard(QPainter& painter, const QRectF& card, qreal radius)
{
    QPainterPath shape;
    shape.addRoundedRect(card, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, shape, shadowMedium());
    painter.fillPath(shape, colors::white);
    // Half a pixel inwards keeps the 1 px border sharp and inside the card.
    painter.setPen(QPen(colors::border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.restore();
}

void AppTheme::apply(QWidget* root, const Theme& theme)
{
    root->setPalette(theme.palette);
    root->setStyleSheet(theme.styleSheet);
    root->setProperty(ringColourProperty, theme.focusRing);
    root->setProperty(fieldRadiusProperty, theme.fieldRadius);
    FocusRings::instance();
    pressFocusedButtonsWithEnter();
}

void AppTheme::setButtonRole(QPushButton* button, ButtonRole role, const Theme& theme)
{
    static const char* const names[] = {"filled", "outlined", "text"};
    button->setProperty("role", QString::fromLatin1(names[static_cast<int>(role)]));
    button->setCursor(Qt::PointingHandCursor);
    if (role == ButtonRole::filled && theme.filledButtonShadow) {
        auto* effect = new QGraphicsDropShadowEffect(button);
        effect->setColor(theme.filledButtonShadow->colour);
        effect->setOffset(theme.filledButtonShadow->offset);
        effect->setBlurRadius(theme.filledButtonShadow->blurRadius);
        button->setGraphicsEffect(effect);
    } else {
        button->setGraphicsEffect(nullptr);
    }
    if (theme.fullWidthButtons && role != ButtonRole::text)
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusRadius(button, buttonRadius);
    // A dynamic property change does not restyle by itself.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void AppTheme::setFocusRadius(QWidget* widget, qreal radius)
{
    widget->setProperty(focusRadiusProperty, radius);
}

QWidget* AppTheme::focusRingIn(const QWidget* window)
{
    return FocusRings::instance().ringIn(window);
}

} // namespace quindle
