#include "TransientMessagePresenter.h"

#include "core/Diagnostics.h"
#include "theme/Colors.h"
#include "widgets/PlainText.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace quindle {

namespace {
constexpr int maxWidth = 560;
constexpr int margin = 16;

const QColor neutralGround{0x32, 0x32, 0x32};

QString barSheet(MessageTone tone)
{
    const QColor ground = tone == MessageTone::error ? colors::alertRed : neutralGround;
    return QStringLiteral("QLabel#transientMessage { background: %1; color: white; border-radius: 8px;"
                          " padding: 14px 16px; font-size: 14px; }")
        .arg(ground.name());
}
} // namespace

TransientMessagePresenter::TransientMessagePresenter(TransientMessageTimings timings, QObject* parent)
    : QObject(parent)
    , _timings(timings)
{
    _expiry.setSingleShot(true);
    connect(&_expiry, &QTimer::timeout, this, &TransientMessagePresenter::_dismiss);
    _previousSink = setTransientMessageSink(
        [this](QObject* screen, const QString& message, MessageTone tone) { present(screen, message, tone); });
}

TransientMessagePresenter::~TransientMessagePresenter()
{
    // The installed sink captures this object, so it has to be replaced before the object goes.
    setTransientMessageSink(std::move(_previousSink));
    _dismiss();
}

void TransientMessagePresenter::present(QObject* screen, const QString& message, MessageTone tone)
{
    auto* widget = qobject_cast<QWidget*>(screen);
    if (!widget) {
        diagnostic(message);
        return;
    }
    _dismiss();
    // On the window rather than the screen: the message outlives a navigation, as the user expects.
    QWidget* host = widget->window();
    _bar = plainLabel(message, host);
    _bar->setObjectName(QStringLiteral("transientMessage"));
    _bar->setWordWrap(true);
    _bar->setStyleSheet(barSheet(tone));
    _bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    host->installEventFilter(this);
    _place();
    _bar->show();
    _bar->raise();
    _expiry.start(_timings.shown);
}

void TransientMessagePresenter::_place()
{
    if (!_bar)
        return;
    QWidget* host = _bar->parentWidget();
    // A window 800 wide gives a bar of 560 starting at x = 120; one 400 wide gives 368 starting at
    // x = 16. The height then follows from how the text wraps at that width.
    const int width = std::min(maxWidth, host->width() - 2 * margin);
    const int height = _bar->heightForWidth(width);
    _bar->setGeometry((host->width() - width) / 2, host->height() - margin - height, width, height);
}

bool TransientMessagePresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (_bar && watched == _bar->parentWidget() && event->type() == QEvent::Resize)
        _place();
    return QObject::eventFilter(watched, event);
}

void TransientMessagePresenter::_dismiss()
{
    _expiry.stop();
    // The QPointer is also null when the window was destroyed and took the bar with it.
    if (!_bar)
        return;
    if (QWidget* host = _bar->parentWidget())
        host->removeEventFilter(this);
    // Nothing of the bar is on the stack here: it takes no input, and only timers and calls end it.
    delete _bar.data();
}

} // namespace quindle
