// The shared look that every screen builds on: button heights, line pitch, focus rings, hover states
// and the caption strip's window buttons.
#include "brand/OnBlueTheme.h"
#include "screens/ScreenText.h"
#include "shell/CaptionStrip.h"
#include "shell/TrayHintDialog.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "theme/Fonts.h"
#include "widgets/BusyButton.h"
#include "widgets/ModernDialog.h"
#include "widgets/ParagraphLabel.h"

#include <QApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace quindle;

// Lets paragraphLinePitch_data() keep a TextStyle in a data column. The macro specialises a Qt
// template, so it stands outside the namespaces and gives the type's full name.
Q_DECLARE_METATYPE(quindle::TextStyle)

namespace {

// The data rows carry both enums as int, which QVariant takes without any registration, and the
// tests cast them back.
enum class Look { light, onBlue };
// makeControl() builds the first five. The last three are parts of finished dialogs, which the
// tests open and then search by object name.
enum class Control { filled, outlined, text, busyFilled, field, dialogConfirm, dialogCancel, trayHintButton };

// The blue look is derived from the light theme, so a change to the light theme can move the
// expectations for both.
Theme themeFor(Look look)
{
    return look == Look::light ? AppTheme::lightTheme() : onBlueTheme(AppTheme::lightTheme());
}

// Painted behind the controls by Page, and the reference that focusRing() measures its pixels
// against.
QColor backgroundFor(Look look)
{
    return look == Look::light ? colors::white : colors::brandBlue;
}

// A page in one of the two looks, shown and active, holding what the test puts in its column.
struct Page {
    // The window colour is set after the theme is applied and on the palette found then, so it has
    // the last word and the other palette colours stay. The margin of 40 leaves bare background
    // around the controls, which the tests probe up to 7 pixels out.
    explicit Page(Look look)
    {
        window.setAutoFillBackground(true);
        AppTheme::apply(&window, themeFor(look));
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, backgroundFor(look));
        window.setPalette(palette);
        column = new QVBoxLayout(&window);
        column->setContentsMargins(40, 40, 40, 40);
        column->setSpacing(16);
        window.resize(420, 420);
    }
    // A widget reports hasFocus() only in the active window, so being visible is not enough for
    // the focus and key tests. Gives false if the window isn't active before Qt's timeout; callers
    // wrap it in QVERIFY.
    bool show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
    QWidget window;
    // Owned by the window, whose layout it is.
    QVBoxLayout* column;
};

// The new control belongs to `parent` but is in no layout yet: the caller adds it to the column. A
// button gets its role together with the theme of `look`, while the field takes nothing from
// `look` here and depends on what was applied to the page.
QWidget* makeControl(Control control, Look look, QWidget* parent)
{
    const Theme theme = themeFor(look);
    switch (control) {
    case Control::filled:
    case Control::outlined:
    case Control::text: {
        auto* button = new QPushButton(QStringLiteral("Continue"), parent);
        const ButtonRole role = control == Control::filled     ? ButtonRole::filled
                                : control == Control::outlined ? ButtonRole::outlined
                                                               : ButtonRole::text;
        AppTheme::setButtonRole(button, role, theme);
        return button;
    }
    case Control::busyFilled: {
        auto* button = new BusyButton(QStringLiteral("Continue"), colors::brandBlue, parent);
        AppTheme::setButtonRole(button, ButtonRole::filled, theme);
        return button;
    }
    case Control::field: {
        auto* field = new QLineEdit(parent);
        field->setPlaceholderText(QStringLiteral("you@example.com"));
        return field;
    }
    // The dialogs' buttons can't be made on their own, so they have no control here.
    default:
        return nullptr;
    }
}

// The tops of the lines of ink in `image`: the first row of each run of rows that hold a dark pixel.
QList<int> inkLineTops(const QImage& image)
{
    // Starting outside the ink makes a line that touches the first row count too. With dark pixels
    // in rows 5 to 16 and again from row 28, the result is 5 and 28.
    QList<int> tops;
    bool inInk = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink && !inInk)
            tops << y;
        inInk = ink;
    }
    return tops;
}

// The sum of the three channels' differences, from 0 to 765 (black against white); alpha is left
// out. For example #E81123 and #C50F1F are 35 + 2 + 4 = 41 apart.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The pixel of `area` in `image` that stands out most from `background`.
QColor mostDistinct(const QImage& image, QRect area, QColor background)
{
    // Starting from the background itself, at distance 0, means that an area without any drawing
    // gives the background back, and the callers' contrast checks then fail. Among equally
    // distinct pixels the first one found stays.
    QColor found = background;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (distance(image.pixelColor(x, y), background) > distance(found, background))
                found = image.pixelColor(x, y);
    return found;
}

// Puts the pointer on `widget`, or takes it off, as far as the widget's look is concerned: a push
// button keeps its hover from the last mouse move it saw, the others go by being under the mouse.
void hover(QWidget* widget, bool on)
{
    const QPointF middle(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(middle);
    // The real pointer doesn't move, so Qt would not set this flag itself. It is set before the
    // events go out, so that whatever handles them already sees the new state.
    widget->setAttribute(Qt::WA_UnderMouse, on);
    if (on) {
        // The old position (-1, -1) lies outside the widget, as for a pointer just coming in.
        // sendEvent() delivers at once, which is why the events can live on the stack.
        QHoverEvent enter(QEvent::HoverEnter, middle, global, QPointF(-1, -1));
        QApplication::sendEvent(widget, &enter);
        QMouseEvent move(QEvent::MouseMove, middle, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    } else {
        QHoverEvent leave(QEvent::HoverLeave, QPointF(-1, -1), QPointF(-1, -1), middle);
        QApplication::sendEvent(widget, &leave);
    }
}

} // namespace

// The tests come in pairs: a _data() slot fills a table, and the slot of the same name runs once
// for each row, building its widgets afresh so that no focus, hover or pressed state carries over.
class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the other slots, and if it fails none of them is run: heights and line pitches
    // measured with a substitute font would mean nothing.
    void initTestCase() { QVERIFY(registerFonts()); }

    // Stacked buttons of a screen, and the buttons of its dialogs, stand equally high.
    void buttonsStandEquallyHigh_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("control");
        QTest::addColumn<int>("height");
        // The two looks have different heights, 52 and 54, so buttons are equal within a look and
        // not across them.
        for (auto [look, name, height] :
             {std::tuple{Look::light, "light", 52}, std::tuple{Look::onBlue, "on blue", 54}}) {
            QTest::addRow("%s, filled", name) << int(look) << int(Control::filled) << height;
            QTest::addRow("%s, outlined", name) << int(look) << int(Control::outlined) << height;
            QTest::addRow("%s, filled with a progress ring", name) << int(look) << int(Control::busyFilled) << height;
        }
        // For the dialog rows `look` sets only the page that the dialog opens over.
        QTest::newRow("dialog, confirm") << int(Look::light) << int(Control::dialogConfirm) << 52;
        QTest::newRow("dialog, cancel") << int(Look::light) << int(Control::dialogCancel) << 52;
        QTest::newRow("tray hint, got it") << int(Look::light) << int(Control::trayHintButton) << 52;
    }
    void buttonsStandEquallyHigh()
    {
        QFETCH(int, look);
        QFETCH(int, control);
        QFETCH(int, height);
        Page page{Look(look)};
        QWidget* shown = nullptr;
        // Declared after `page` so that it is destroyed first. The dialog is also a child of the
        // page's window, which would otherwise delete it and leave this pointer to delete it a
        // second time.
        std::unique_ptr<QDialog> dialog;
        if (Control(control) == Control::dialogConfirm || Control(control) == Control::dialogCancel) {
            dialog = std::make_unique<ModernDialog>(ModernDialogOptions{.title = QStringLiteral("Delete account?"),
                                                                        .message = QStringLiteral("Gone for good."),
                                                                        .confirmLabel = QStringLiteral("Delete")},
                                                    &page.window);
            // Gives null if the dialog has no button of that name; the check of `shown` further
            // down stops the test before the pointer is used.
            shown = dialog->findChild<QPushButton*>(
                QLatin1String(Control(control) == Control::dialogConfirm ? "dialogConfirm" : "dialogCancel"));
        } else if (Control(control) == Control::trayHintButton) {
            dialog = std::make_unique<TrayHintDialog>(&page.window);
            shown = dialog->findChild<QPushButton*>(QStringLiteral("trayHintGotIt"));
        } else {
            shown = makeControl(Control(control), Look(look), &page.window);
            page.column->addWidget(shown);
            // Takes up the column's spare height, so that none of it goes to the button being
            // measured.
            page.column->addStretch(1);
        }
        QVERIFY(page.show());
        if (dialog) {
            dialog->show();
            // Once the window is exposed its layout has run and the heights are final. The
            // keyboard plays no part here, so the dialog needn't be active.
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        }
        QVERIFY(shown);
        QCOMPARE(shown->height(), height);
        // And it looks that high: its fill or outline reaches its top and bottom rows.
        QWidget* window = shown->window();
        // In the coordinates of the button's own window, which is the dialog for a dialog's
        // button. The box serves directly as pixel positions in the picture, which holds at a
        // device pixel ratio of 1.
        const QRect box(shown->mapTo(window, QPoint(0, 0)), shown->size());
        const QImage picture = window->grab().toImage();
        // The middle column stays clear of the rounded corners, where the outermost rows show
        // background.
        const int x = box.center().x();
        // Compares the button's edge row with the row just outside it. A button 52 high whose top
        // is at 40 covers rows 40 to 91, so row 40 is held against 39, and 91 against 92.
        QVERIFY(distance(picture.pixelColor(x, box.top()), picture.pixelColor(x, box.top() - 1)) > 30);
        QVERIFY(distance(picture.pixelColor(x, box.bottom()), picture.pixelColor(x, box.bottom() + 1)) > 30);
    }

    // A paragraph's lines follow each other at the style's size times its line height.
    void paragraphLinePitch_data()
    {
        QTest::addColumn<TextStyle>("style");
        QTest::addColumn<bool>("styledLabel"); // styledText(), else a ParagraphLabel with line breaks
        QTest::addColumn<double>("pitch");
        const QList<std::tuple<const char*, TextStyle, double>> styles{
            {"body on blue 16 x 1.45", bodyOnBlue(), 23.2},
            {"medium body 14 x 1.4", AppTheme::mediumBody(), 19.6},
            {"small body 12 x 1.4", AppTheme::smallBody(), 16.8},
            {"large title 24 x 1.3", AppTheme::largeTitle(), 31.2},
            {"display 34 x 1.05", brandDisplayStyle(34), 35.7},
        };
        for (const auto& [name, style, pitch] : styles) {
            // Black, whatever the style's own colour, because inkLineTops() counts pixels darker
            // than mid-grey and the window is made white for it.
            QTest::addRow("%s, styled label", name) << style.withColour(Qt::black) << true << pitch;
            QTest::addRow("%s, with line height", name) << style.withColour(Qt::black) << false << pitch;
        }
    }
    void paragraphLinePitch()
    {
        QFETCH(TextStyle, style);
        QFETCH(bool, styledLabel);
        QFETCH(double, pitch);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        auto* column = new QVBoxLayout(&window);
        // Capital H has stems running from top to bottom and nothing below the baseline, so each
        // line is one unbroken run of inked rows with clear rows between it and the next.
        const QString word = QStringLiteral("HHHH");
        QLabel* label = nullptr;
        if (styledLabel) {
            // One word a line, by the width.
            label = styledText(QStringList(4, word).join(QLatin1Char(' ')), style, &window);
        } else {
            label = new ParagraphLabel(QStringList(4, word).join(QLatin1Char('\n')), style, &window);
        }
        // The 8 spare pixels let one word fit with some slack but are far too few for a second
        // one, so the space-separated text breaks after every word.
        const int width = QFontMetrics(style.font).horizontalAdvance(word) + 8;
        // The window is 40 wider than the label; without a fixed width the layout would stretch
        // the label and the words could wrap differently.
        label->setFixedWidth(width);
        column->addWidget(label);
        column->addStretch(1);
        window.resize(width + 40, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The label is a direct child of the window, so its geometry can be used for the window's
        // grab. Where the cut starts doesn't matter, as only the distances between the tops are
        // used.
        const QList<int> tops = inkLineTops(window.grab(label->geometry()).toImage());
        // Fewer than four tops would mean lines that run together or share words, and the
        // distances below would be measured between the wrong lines.
        QCOMPARE(tops.size(), 4);
        // Ink starts on whole rows while the pitch is fractional, hence the tolerance of one
        // pixel: for 23.2 a step of 23 or 24 passes, and 22 is 1.2 off and fails.
        for (int i = 1; i < tops.size(); ++i)
            QVERIFY2(std::abs(tops[i] - tops[i - 1] - pitch) <= 1.0,
                     qPrintable(QStringLiteral("line %1 follows at %2 px").arg(i).arg(tops[i] - tops[i - 1])));
        // The label is as high as its lines.
        QVERIFY2(std::abs(label->heightForWidth(width) - 4 * pitch) <= 1.0,
                 qPrintable(QString::number(label->heightForWidth(width))));
    }

    // The focus ring shows where the keyboard is: around a control that the Tab key reached, and
    // around a text field however it was focused; a click on a button leaves none.
    void focusRing_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("control");
        QTest::addColumn<bool>("byKeyboard");
        QTest::addColumn<bool>("ring");
        for (auto [look, name] : {std::pair{Look::light, "light"}, std::pair{Look::onBlue, "on blue"}}) {
            QTest::addRow("%s, filled, Tab", name) << int(look) << int(Control::filled) << true << true;
            QTest::addRow("%s, outlined, Tab", name) << int(look) << int(Control::outlined) << true << true;
            QTest::addRow("%s, text, Tab", name) << int(look) << int(Control::text) << true << true;
            QTest::addRow("%s, field, Tab", name) << int(look) << int(Control::field) << true << true;
            QTest::addRow("%s, filled, clicked", name) << int(look) << int(Control::filled) << false << false;
            QTest::addRow("%s, field, clicked", name) << int(look) << int(Control::field) << false << true;
        }
    }
    void focusRing()
    {
        QFETCH(int, look);
        QFETCH(int, control);
        QFETCH(bool, byKeyboard);
        QFETCH(bool, ring);
        Page page{Look(look)};
        // Created before the target, so that Tab leads from here to the target: Qt's default tab
        // order is the order of creation.
        auto* before = new QLineEdit(&page.window);
        page.column->addWidget(before);
        QWidget* target = makeControl(Control(control), Look(look), &page.window);
        page.column->addWidget(target);
        page.column->addStretch(1);
        QVERIFY(page.show());
        // Starts each row from a known focus. A field is ringed even when focused by the mouse, so
        // the row of the clicked button checks that an existing ring goes away, and not merely
        // that none appears.
        before->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(before->hasFocus());

        // Tab goes to whichever widget has the focus, since that one passes it on; the click goes
        // straight to the target, 8 pixels in from its left edge.
        if (byKeyboard)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2));
        QTRY_VERIFY(target->hasFocus());
        QCOMPARE(AppTheme::focusRingIn(&page.window) != nullptr, ring);
        if (!ring)
            return;

        // Two pixels out from the control, a ring that rounds off its corners.
        const QRect box(target->mapTo(&page.window, QPoint(0, 0)), target->size());
        const QImage picture = page.window.grab().toImage();
        const QColor background = backgroundFor(Look(look));
        // At full opacity, as the theme's ring colour may be translucent. What is drawn may be a
        // blend with the background, so it is only asked to stand out half as much as this.
        const QColor expected = colors::withOpacity(themeFor(Look(look)).focusRing, 1);
        // With the control's left edge at 40 this is column 37: columns 38 and 39 are the gap of
        // two pixels, and the ring comes next.
        const QColor onRing = picture.pixelColor(box.left() - 3, box.center().y());
        // The fixed floor of 100 decides when the full colour is less than 200 from the
        // background; beyond that the half below does, so a colour 300 away must show at 150 or
        // more.
        QVERIFY2(distance(onRing, background) > 100, qPrintable(onRing.name()));
        QVERIFY2(distance(onRing, background) >= distance(expected, background) / 2, qPrintable(onRing.name()));
        // Nothing in the corner (the filled button's soft shadow aside), nothing further out.
        QVERIFY(distance(picture.pixelColor(box.left() - 3, box.top() - 3), background) < 24);
        // Seven pixels out, column 33 for an edge at 40, lies past the ring's outer side, so this
        // bounds its thickness.
        QVERIFY(distance(picture.pixelColor(box.left() - 7, box.center().y()), background) < 24);

        // It goes with the focus, here to a field.
        before->setFocus(Qt::MouseFocusReason);
        const QRect field(before->mapTo(&page.window, QPoint(0, 0)), before->size());
        // The expression is evaluated again and again until it holds, and there may be no ring at
        // some of those moments, so each try tests the pointer before asking for its geometry.
        QTRY_VERIFY(AppTheme::focusRingIn(&page.window) &&
                    AppTheme::focusRingIn(&page.window)->geometry().contains(field));
        // Checked once the ring has reached the field: a ring stretched over both controls would
        // pass the wait above but fails here.
        QVERIFY(!AppTheme::focusRingIn(&page.window)->geometry().contains(box));
    }

    // Enter presses the focused button, whatever kind; never one without the focus, a disabled one,
    // or with a modifier held.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("control"); // -1: a tool button (the top bars' arrows)
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("clicks");
        const int filled = int(Control::filled), none = Qt::NoModifier;
        QTest::newRow("filled, Return") << filled << int(Qt::Key_Return) << none << true << 1;
        QTest::newRow("outlined, Return") << int(Control::outlined) << int(Qt::Key_Return) << none << true << 1;
        // The keypad's Enter arrives with KeypadModifier set, so this is the one modifier that
        // must not keep the button from being pressed.
        QTest::newRow("text, keypad Enter")
            << int(Control::text) << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1;
        QTest::newRow("busy button, Return") << int(Control::busyFilled) << int(Qt::Key_Return) << none << true << 1;
        QTest::newRow("tool button, Return") << -1 << int(Qt::Key_Return) << none << true << 1;
        QTest::newRow("Shift+Return") << filled << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << 0;
        QTest::newRow("disabled") << filled << int(Qt::Key_Return) << none << false << 0;
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, enabled);
        QFETCH(int, clicks);
        Page page{Look::light};
        // A bystander that never gets the focus from the test. It catches an Enter that presses
        // some other button of the window, as a dialog's default button would be.
        auto* other = new QPushButton(QStringLiteral("Other"), &page.window);
        page.column->addWidget(other);
        // A tool button is no QPushButton, so the two are handled through their common base class.
        // The cast gives null for a control that is not a button, so the rows name only buttons.
        QAbstractButton* target =
            control < 0 ? new QToolButton(&page.window)
                        : qobject_cast<QAbstractButton*>(makeControl(Control(control), Look::light, &page.window));
        page.column->addWidget(target);
        QVERIFY(page.show());
        target->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(target->hasFocus());
        // Only after the focus has arrived, because a disabled widget can't take it and the wait
        // above would run out.
        target->setEnabled(enabled);
        int pressed = 0, otherPressed = 0;
        connect(target, &QAbstractButton::clicked, this, [&pressed] { ++pressed; });
        connect(other, &QAbstractButton::clicked, this, [&otherPressed] { ++otherPressed; });
        // Sent to the target itself, wherever the focus may be by now.
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(pressed, clicks);
        QCOMPARE(otherPressed, 0);
    }

    // Every button, link and field answers the pointer.
    void hoverChangesTheLook_data()
    {
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("control");
        for (auto [look, name] : {std::pair{Look::light, "light"}, std::pair{Look::onBlue, "on blue"}}) {
            QTest::addRow("%s, filled", name) << int(look) << int(Control::filled);
            QTest::addRow("%s, outlined", name) << int(look) << int(Control::outlined);
            QTest::addRow("%s, text", name) << int(look) << int(Control::text);
            QTest::addRow("%s, field", name) << int(look) << int(Control::field);
        }
        QTest::newRow("dialog, confirm") << int(Look::light) << int(Control::dialogConfirm);
        QTest::newRow("dialog, cancel") << int(Look::light) << int(Control::dialogCancel);
    }
    void hoverChangesTheLook()
    {
        QFETCH(int, look);
        QFETCH(int, control);
        Page page{Look(look)};
        std::unique_ptr<ModernDialog> dialog;
        QWidget* target = nullptr;
        if (Control(control) == Control::dialogConfirm || Control(control) == Control::dialogCancel) {
            dialog = std::make_unique<ModernDialog>(
                ModernDialogOptions{.title = QStringLiteral("Log out?"), .confirmLabel = QStringLiteral("Log out")},
                &page.window);
            target = dialog->findChild<QPushButton*>(
                QLatin1String(Control(control) == Control::dialogConfirm ? "dialogConfirm" : "dialogCancel"));
        } else {
            target = makeControl(Control(control), Look(look), &page.window);
            page.column->addWidget(target);
            page.column->addStretch(1);
        }
        QVERIFY(page.show());
        if (dialog) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        }
        // A focused field shows its focus rather than the pointer.
        target->clearFocus();
        // Takes the hover off explicitly first, so that a desktop pointer that happens to lie over
        // the window can't make the resting picture a hovered one.
        hover(target, false);
        const QImage resting = target->grab().toImage();
        hover(target, true);
        const QImage hovered = target->grab().toImage();
        // Images compare by their pixels, so any visible change is enough; which one it should be
        // is left open.
        QVERIFY(resting != hovered);
    }

    // The caption strip's close glyph is white wherever its button is red.
    void closeGlyphOnTheRed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("white");
        const QColor red(0xE8, 0x11, 0x23);
        QTest::newRow("close, resting") << QStringLiteral("closeButton") << false << false << colors::white << false;
        QTest::newRow("close, hovered") << QStringLiteral("closeButton") << true << false << red << true;
        // Pressed comes with hovered, since a mouse button goes down with the pointer on the
        // glyph's button. The darker red tells this state from plain hovering.
        QTest::newRow("close, pressed") << QStringLiteral("closeButton") << true << true << QColor(0xC5, 0x0F, 0x1F)
                                        << true;
        QTest::newRow("minimise, hovered")
            << QStringLiteral("minimiseButton") << true << false << QColor(0xEE, 0xF0, 0xF3) << false;
        QTest::newRow("maximise, resting")
            << QStringLiteral("maximiseButton") << false << false << colors::white << false;
    }
    void closeGlyphOnTheRed()
    {
        QFETCH(QString, button);
        QFETCH(bool, hovered);
        QFETCH(bool, pressed);
        QFETCH(QColor, background);
        QFETCH(bool, white);
        QWidget window;
        auto* strip = new CaptionStrip(&window, &window);
        // The window has no layout, so the strip is placed by hand across its full width of 400.
        strip->setGeometry(0, 0, 400, CaptionStrip::stripHeight);
        window.resize(400, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* target = strip->findChild<QToolButton*>(button);
        QVERIFY(target);
        hover(target, hovered);
        // Shows the pressed look without a click: setDown() doesn't emit clicked(), so the window
        // stays open for the picture.
        target->setDown(pressed);
        // Grabbed from the strip and not from the button, so that the strip's own colour shows
        // wherever the button paints no ground.
        const QImage picture = strip->grab(target->geometry()).toImage();
        // Two pixels in from the corner, clear of the glyph in the middle.
        QCOMPARE(picture.pixelColor(2, 2), background);
        // The 16 x 16 square around the centre. In a button 46 wide it would span columns 15 to
        // 30.
        const QRect glyph(target->width() / 2 - 8, target->height() / 2 - 8, 16, 16);
        // Thin slanted lines are mostly blends with the ground, so the most distinct pixel comes
        // closest to the glyph's real colour.
        const QColor ink = mostDistinct(picture, glyph, background);
        // Red is no help in telling white from the button's red, which already has 232 of it.
        // Green and blue are only 17 and 35 there, so a glyph must raise both above 180. On the
        // light grounds it must instead be more than 80 grey levels darker: below 175 on white.
        if (white)
            QVERIFY2(ink.green() > 180 && ink.blue() > 180, qPrintable(ink.name()));
        else
            QVERIFY2(qGray(ink.rgb()) < qGray(background.rgb()) - 80, qPrintable(ink.name()));
    }

    // The window buttons' lines cover whole pixels, on a 1x screen as on a 2x one: a line smeared
    // over two rows of half ink reads as a grey blur beside the system's own buttons.
    void captionIconsAreCrisp_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 2.0}) {
            QTest::addRow("minimise, %gx", ratio) << QStringLiteral("minimiseButton") << false << ratio;
            QTest::addRow("maximise, %gx", ratio) << QStringLiteral("maximiseButton") << false << ratio;
            QTest::addRow("restore, %gx", ratio) << QStringLiteral("maximiseButton") << true << ratio;
        }
    }
    void captionIconsAreCrisp()
    {
        QFETCH(QString, button);
        QFETCH(bool, maximised);
        QFETCH(qreal, ratio);
        QWidget window;
        auto* strip = new CaptionStrip(&window, &window);
        // The window is never shown; setting its state is enough to turn the maximise button into
        // the restore button, which the tool tip below confirms.
        if (maximised)
            window.setWindowState(Qt::WindowMaximized);
        auto* target = strip->findChild<QToolButton*>(button);
        QVERIFY(target);
        if (target == strip->maximiseButton())
            QCOMPARE(target->toolTip(), maximised ? QStringLiteral("Restore") : QStringLiteral("Maximise"));
        // Sized in device pixels, with the ratio set on the image so that painting scales up to
        // it: a button of 40 x 32 gives 80 x 64 pixels at 2x, and the icon is drawn at that
        // resolution.
        QImage picture(target->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        // Rendering with DrawChildren alone leaves out the widget's background, so the white has
        // to be there beforehand. The share below counts from this same white.
        picture.fill(colors::white);
        target->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);

        // Each pixel's share of ink between the white ground and the icon's colour.
        const int inkGrey = qGray(colors::mainText.rgb());
        int inked = 0;
        int solid = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // 0 on the bare ground and 1 at the icon's full colour. With an ink grey of 35, a
                // pixel of grey 145 has 110 / 220 = 0.5: inked but not solid. A line smeared over
                // two rows gives just such pixels and adds nothing to `solid`.
                const double share = (255.0 - qGray(picture.pixel(x, y))) / (255 - inkGrey);
                inked += share > 0.1;
                solid += share > 0.85;
            }
        }
        // An empty picture would pass the next check, as 0 >= 0. With 40 inked pixels that check
        // asks for at least 30 solid ones.
        QVERIFY(inked > 0);
        // The rounded corners of the squares are the only pixels a crisp icon covers in part.
        QVERIFY2(solid >= inked * 3 / 4,
                 qPrintable(QStringLiteral("%1 of %2 inked pixels solid").arg(solid).arg(inked)));
    }
};

// Makes the QApplication that widgets need and runs the slots. The moc output is included after it
// because a Q_OBJECT class defined in a .cpp file has no header to be compiled through.
QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
