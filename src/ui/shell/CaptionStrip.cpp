#include "CaptionStrip.h"

#include "theme/Colors.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

namespace quindle {

namespace {
constexpr int buttonWidth = 46;
// Half the icons' grid, so their strokes are one pixel wide (two on a 2x screen), as the system's
// own caption buttons draw them.
constexpr int captionIconSize = 12;

const QColor hoverGrey{0xEE, 0xF0, 0xF3};
const QColor pressedGrey{0xE2, 0xE5, 0xEA};
const QColor closeRed{0xE8, 0x11, 0x23};
const QColor closePressedRed{0xC5, 0x0F, 0x1F};

// A window button that draws itself: its background and icon follow the pointer directly, so the
// close icon turns white on the red exactly when the red is shown, whatever the style does with
// icon modes.
class CaptionButton : public QToolButton {
public:
    CaptionButton(Icon icon, bool danger, QWidget* parent)
        : QToolButton(parent)
        , _icon(icon)
        , _danger(danger)
    {
        setAttribute(Qt::WA_Hover);
    }

    void setShownIcon(Icon icon)
    {
        _icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool pressed = isDown();
        const bool hovered = underMouse() || pressed;
        if (hovered)
            painter.fillRect(rect(),
                             _danger ? (pressed ? closePressedRed : closeRed) : (pressed ? pressedGrey : hoverGrey));
        const QColor ink = _danger && hovered ? colors::white : colors::mainText;
        // Half a pixel off the grid, where the strokes cover whole pixels.
        const QRectF box((width() - captionIconSize) / 2 + 0.5, (height() - captionIconSize) / 2 + 0.5, captionIconSize,
                         captionIconSize);
        paintIcon(painter, _icon, box, ink, IconPlacement::exact);
    }
    void enterEvent(QEnterEvent* event) override
    {
        QToolButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override
    {
        QToolButton::leaveEvent(event);
        update();
    }

private:
    Icon _icon;
    bool _danger;
};
} // namespace

CaptionStrip::CaptionStrip(QWidget* window, QWidget* parent)
    : QWidget(parent)
    , _window(window)
{
    setObjectName(QStringLiteral("captionStrip"));
    setFixedHeight(stripHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(0);
    _title = plainLabel(QStringLiteral("Quindle"), this);
    QLabel* title = _title;
    // In the platform's default font, which the first frame does without (showTitle()).
    title->hide();
    title->setObjectName(QStringLiteral("captionTitle"));
    QFont font = title->font();
    font.setPixelSize(14);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, colors::mainText);
    title->setPalette(palette);
    // Presses on the title belong to the drag area.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title);
    row->addStretch(1);

    _minimise = _button("minimiseButton", QStringLiteral("Minimise"), Icon::remove, false);
    _maximise = _button("maximiseButton", QStringLiteral("Maximise"), Icon::cropDin, false);
    _close = _button("closeButton", QStringLiteral("Close"), Icon::close, true);
    for (QToolButton* button : {_minimise, _maximise, _close})
        row->addWidget(button);
    connect(_minimise, &QToolButton::clicked, this, &CaptionStrip::_onMinimise);
    connect(_maximise, &QToolButton::clicked, this, &CaptionStrip::_onMaximise);
    // With close interception on, this raises the window's close event rather than ending anything.
    connect(_close, &QToolButton::clicked, _window, &QWidget::close);

    _window->installEventFilter(this);
    _showWindowState();
}

QToolButton* CaptionStrip::_button(const char* name, const QString& tip, Icon icon, bool danger)
{
    auto* button = new CaptionButton(icon, danger, this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setFixedSize(buttonWidth, stripHeight);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void CaptionStrip::showTitle()
{
    _title->show();
}

void CaptionStrip::_onMinimise()
{
    if (_window->isMinimized())
        _window->showNormal();
    else
        _window->showMinimized();
}

void CaptionStrip::_onMaximise()
{
    if (_window->isMaximized())
        _window->showNormal();
    else
        _window->showMaximized();
}

void CaptionStrip::_showWindowState()
{
    const bool maximised = _window->isMaximized();
    static_cast<CaptionButton*>(_maximise)->setShownIcon(maximised ? Icon::filterNone : Icon::cropDin);
    _maximise->setToolTip(maximised ? QStringLiteral("Restore") : QStringLiteral("Maximise"));
}

bool CaptionStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::WindowStateChange)
        _showWindowState();
    // The change is only observed, not consumed, so the window still handles its own event.
    return QWidget::eventFilter(watched, event);
}

void CaptionStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), colors::white);
}

void CaptionStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    QWindow* handle = _window->windowHandle();
    // The system moves the window itself where it can (snapping included); otherwise follow the mouse.
    if (handle && handle->startSystemMove())
        return;
    // Keeps the grabbed point under the pointer: a press at (510, 210) with the frame at (500,
    // 200) stores (10, 10), and a pointer at (530, 240) then moves the window to (520, 230).
    _dragOffset = event->globalPosition().toPoint() - _window->frameGeometry().topLeft();
}

void CaptionStrip::mouseMoveEvent(QMouseEvent* event)
{
    // Without an offset there is no drag of our own, as when the system took the move. A maximised
    // window stays where it is.
    if (_dragOffset && (event->buttons() & Qt::LeftButton) && !_window->isMaximized())
        _window->move(event->globalPosition().toPoint() - *_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void CaptionStrip::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared so that an old offset cannot steer a later drag that the system handles.
    _dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void CaptionStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers this in place of the second press, so a double click starts no second drag.
    if (event->button() == Qt::LeftButton)
        _onMaximise();
}

} // namespace quindle
