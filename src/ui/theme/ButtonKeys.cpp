/*
 * Clicks the focused button on Enter without modifiers, through one event filter that the
 * application object runs before the receiver's own handling.
 */
#include "ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace quindle {

namespace {

class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // The keypad's Enter arrives with KeypadModifier set, so that bit is ignored; Ctrl+Enter
        // or Shift+Enter passes through.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled())
            return false;
        // A held key presses once, as Space does.
        if (!key->isAutoRepeat())
            button->click();
        // Held repeats are consumed too, without a click.
        return true;
    }
};

} // namespace

void pressFocusedButtonsWithEnter()
{
    // The application object must exist by the first call, as it owns the filter.
    static const bool installed = [] {
        qApp->installEventFilter(new EnterPressesButtons(qApp));
        return true;
    }();
    (void)installed;
}

} // namespace quindle
