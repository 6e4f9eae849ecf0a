#include "CaptionStrip.h"

#include "Glyphs.h"
#include "theme/Colors.h"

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
constexpr int glyphSize = 16;

QString buttonSheet(bool danger)
{
    return QStringLiteral("QToolButton { border: none; background: transparent; }"
                          "QToolButton:hover { background: %1; }"
                          "QToolButton:pressed { background: %2; }")
        .arg(danger ? QStringLiteral("#E81123") : QStringLiteral("#EEF0F3"),
             danger ? QStringLiteral("#C50F1F") : QStringLiteral("#E2E5EA"));
}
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
    auto* title = new QLabel(QStringLiteral("Quindle"), this);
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

    _minimise = _button("minimiseButton", QStringLiteral("Minimise"), false);
    _maximise = _button("maximiseButton", QStringLiteral("Maximise"), false);
    _close = _button("closeButton", QStringLiteral("Close"), true);
    for (QToolButton* button : {_minimise, _maximise, _close})
        row->addWidget(button);
    connect(_minimise, &QToolButton::clicked, this, &CaptionStrip::_onMinimise);
    connect(_maximise, &QToolButton::clicked, this, &CaptionStrip::_onMaximise);
    // With close interception on, this raises the window's close event rather than ending anything.
    connect(_close, &QToolButton::clicked, _window, &QWidget::close);

    _window->installEventFilter(this);
    _showWindowState();
}

QToolButton* CaptionStrip::_button(const char* name, const QString& tip, bool danger)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setFixedSize(buttonWidth, stripHeight);
    button->setIconSize(QSize(glyphSize, glyphSize));
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(buttonSheet(danger));
    if (danger) {
        QIcon icon = glyphIcon(Glyph::close, colors::mainText, glyphSize);
        icon.addPixmap(glyphIcon(Glyph::close, colors::white, glyphSize).pixmap(glyphSize, glyphSize), QIcon::Active);
        button->setIcon(icon);
    }
    return button;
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
    _minimise->setIcon(glyphIcon(Glyph::minimise, colors::mainText, glyphSize));
    _maximise->setIcon(glyphIcon(maximised ? Glyph::restore : Glyph::maximise, colors::mainText, glyphSize));
    _maximise->setToolTip(maximised ? QStringLiteral("Restore") : QStringLiteral("Maximise"));
}

bool CaptionStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::WindowStateChange)
        _showWindowState();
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
    _dragOffset = event->globalPosition().toPoint() - _window->frameGeometry().topLeft();
}

void CaptionStrip::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragOffset && (event->buttons() & Qt::LeftButton) && !_window->isMaximized())
        _window->move(event->globalPosition().toPoint() - *_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void CaptionStrip::mouseReleaseEvent(QMouseEvent* event)
{
    _dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

void CaptionStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        _onMaximise();
}

} // namespace quindle
