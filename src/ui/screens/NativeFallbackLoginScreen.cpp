#include "NativeFallbackLoginScreen.h"

#include "ScreenText.h"
#include "TopBar.h"
#include "brand/OnBlueTheme.h"
#include "core/DisplayText.h"
#include "navigation/Navigator.h"
#include "navigation/Routes.h"
#include "theme/Colors.h"
#include "widgets/BusyButton.h"
#include "widgets/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quindle {

namespace {
constexpr int columnWidth = 440;
const QColor errorPink{0xFF, 0xE1, 0xE1};

QString titleFor(OtpStep step)
{
    return step == OtpStep::email ? QStringLiteral("Sign in with an email code") : QStringLiteral("Enter your code");
}

QString explanationFor(const OtpSignIn& flow)
{
    if (flow.step() == OtpStep::email)
        return QStringLiteral("Use this if the normal sign-in page won't load. We'll email a one-time code to your "
                              "Quindle account.");
    return QStringLiteral("We emailed a 6-digit code to ") + displayName(flow.email()) +
           QStringLiteral(". It expires in 5 minutes.");
}

QLineEdit* field(const char* name, const QString& hint, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(hint);
    return edit;
}

// The six-digit field. Its letter spacing follows every digit, the last one too, and the line edit
// centres that whole advance, which left the digits' ink well off the middle. Text margins on one
// side move the text back until its ink is in the middle of the field, for the digits typed so far
// and for the placeholder alike.
class CodeField : public QLineEdit {
public:
    explicit CodeField(QWidget* parent)
        : QLineEdit(parent)
    {
        // Each digit changes the width of the ink, so the margins are worked out again after every
        // change of the text.
        connect(this, &QLineEdit::textChanged, this, [this] { _centreInk(); });
    }

protected:
    // QLineEdit hides the placeholder of a centred field while it has the focus, and this field has
    // it from the moment it shows; so the hint is drawn here then, where QLineEdit would draw it.
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        if (!text().isEmpty() || placeholderText().isEmpty() || !hasFocus())
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect contents =
            style()->subElementRect(QStyle::SE_LineEditContents, &option, this).marginsRemoved(textMargins());
        const QFontMetrics metrics(font());
        // QLineEdit's two pixels beside the text, and its vertical centring of one line.
        const QRect line(contents.x() + 2, contents.y() + (contents.height() - metrics.height() + 1) / 2,
                         contents.width() - 4, metrics.height());
        QPainter painter(this);
        painter.setClipRect(contents);
        painter.setPen(palette().placeholderText().color());
        painter.drawText(line, Qt::AlignCenter, metrics.elidedText(placeholderText(), Qt::ElideRight, line.width()));
    }

    bool event(QEvent* event) override
    {
        // The base class goes first, so that the font, style and size measured by _centreInk are
        // already the new ones. Its result is passed on unchanged, as the centring only watches
        // these events and doesn't consume them.
        const bool handled = QLineEdit::event(event);
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            _centreInk();
            break;
        default:
            break;
        }
        return handled;
    }

private:
    // Where QLineEdit puts the text's start for a given pair of margins, reckoned as it does: typed text
    // by whole pixels, the placeholder as QPainter centres a line.
    void _centreInk()
    {
        // Typed text and placeholder are placed by different sums below, so which of them is on
        // show has to be known first.
        const bool typed = !text().isEmpty();
        const QString shown = typed ? text() : placeholderText();
        if (shown.isEmpty()) {
            // With neither text nor placeholder there is no ink to measure, so margins left from
            // before are cleared.
            setTextMargins(0, 0, 0, 0);
            return;
        }
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        // QLineEdit keeps two pixels between its contents' edges and the text.
        constexpr int inner = 2;
        const QFontMetricsF metrics(font());
        // The tight rectangle covers the drawn ink only, while the advance also counts the letter
        // spacing after the last character. The difference between the two is what pushes the
        // digits off the middle.
        const qreal inkMiddle = metrics.tightBoundingRect(shown).center().x();
        const qreal advance = metrics.horizontalAdvance(shown);
        const qreal middle = width() / 2.0;
        int best = 0;
        qreal bestMiss = std::numeric_limits<qreal>::max();
        // Tries each whole-pixel margin and keeps the one whose ink lands nearest the middle. A
        // positive shift is a left margin and moves the text right; a negative one is a right
        // margin and moves it left. The text moves by about half the margin, so 40 reaches some 20
        // pixels either way.
        for (int shift = -maxShift; shift <= maxShift; ++shift) {
            const int left = std::max(shift, 0);
            const int right = std::max(-shift, 0);
            const int x = contents.x() + left + inner;
            const int room = contents.width() - left - right - 2 * inner;
            // Say the contents start at 0 and are 300 wide, the advance is 99 and the ink's middle
            // lies at 46. Then used is 100, and shift 0 gives x 2, room 296 and start 100, so the
            // ink is centred on 146, 4 short of 150. Shift 8 gives x 10, room 288 and start 104,
            // which hits 150 exactly.
            const int used = qRound(advance) + 1;
            // The typed case divides integers on purpose, dropping the half pixel as the line edit
            // does; the placeholder case keeps fractions.
            const qreal start = typed ? x - (used - room) / 2 : x + (room - advance) / 2;
            const qreal miss = std::abs(start + inkMiddle - middle);
            // Strictly less, so of several equal misses the first one tried wins and the result
            // doesn't flicker between them.
            if (miss < bestMiss) {
                bestMiss = miss;
                best = shift;
            }
        }
        const QMargins margins(std::max(best, 0), 0, std::max(-best, 0), 0);
        // Sets the margins only when they differ, which spares the field a needless new layout on
        // each focus change or keystroke.
        if (textMargins() != margins)
            setTextMargins(margins);
    }

    static constexpr int maxShift = 40;
};

QString resendSheet(qreal opacity)
{
    // The colour fills both %1 places. Naming it for the disabled state too lets the opacity
    // passed in decide how dim the label is, whether or not the button is enabled.
    return QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 12px;"
                          " padding: 10px 12px; font-size: 15px; font-weight: 600; color: %1; }"
                          "QPushButton:disabled { color: %1; }"
                          "QPushButton:hover:enabled { background: rgba(255, 255, 255, 30); }"
                          "QPushButton:pressed { background: rgba(255, 255, 255, 51); }")
        .arg(cssColour(colors::withOpacity(colors::white, opacity)));
}
} // namespace

QString NativeFallbackLoginScreen::resendLabel(int cooldownSeconds)
{
    // 42 gives "Resend code in 42s"; zero or less gives the plain label, the same limit at which
    // _onOtpChanged lets the button be pressed.
    if (cooldownSeconds > 0)
        return QStringLiteral("Resend code in ") + QString::number(cooldownSeconds) + QStringLiteral("s");
    return QStringLiteral("Resend code");
}

NativeFallbackLoginScreen::NativeFallbackLoginScreen(Navigator& navigator, OtpTimings timings, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
    , _flow(new OtpSignIn(timings, this))
{
    setObjectName(QStringLiteral("backupLoginScreen"));
    AppTheme::apply(this, onBlueTheme(AppTheme::lightTheme()));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, colors::brandBlue);
    setPalette(background);

    auto* screen = new QVBoxLayout(this);
    screen->setContentsMargins(0, 0, 0, 0);
    screen->setSpacing(0);
    auto* bar = new TopBar({}, this);
    connect(bar, &TopBar::backPressed, this, [this] { _navigator.close(this); });
    screen->addWidget(bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("backupLoginScroll"));
    // It scrolls with the wheel and follows the focus; as a Tab stop it showed no focus at all.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(24, 8, 24, 24);
    pageColumn->addWidget(centredColumn(_buildColumn(), columnWidth, 0, page));
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    screen->addWidget(scroll, 1);

    connect(_flow, &OtpSignIn::changed, this, &NativeFallbackLoginScreen::_onOtpChanged);
    _onOtpChanged();
}

NativeFallbackLoginScreen::~NativeFallbackLoginScreen()
{
    // Disconnecting first keeps a change signalled during dispose from reaching a screen that is
    // being torn down. The flow is a child of this widget, so the base destructor deletes it
    // afterwards.
    _flow->disconnect(this);
    _flow->dispose();
}

QWidget* NativeFallbackLoginScreen::_buildColumn()
{
    const Theme theme = onBlueTheme(AppTheme::lightTheme());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _title = styledText({}, brandDisplayStyle(34), content, Qt::AlignLeft, "otpTitle");
    column->addWidget(_title);
    column->addSpacing(12);
    _explanation = styledText({}, bodyOnBlue(), content, Qt::AlignLeft, "otpExplanation");
    column->addWidget(_explanation);
    column->addSpacing(28);

    _email = field("emailField", QStringLiteral("you@example.com"), content);
    _email->setStyleSheet(QStringLiteral("font-size: 16px;"));
    _code = new CodeField(content);
    _code->setObjectName(QStringLiteral("codeField"));
    _code->setPlaceholderText(QStringLiteral("······"));
    _code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _code));
    _code->setAlignment(Qt::AlignCenter);
    _code->setInputMethodHints(Qt::ImhDigitsOnly);
    // The theme's sheet sets every field's size; this field's own sheet wins over it. Letter spacing
    // has no style sheet property, so it stays with the font.
    QFont codeFont = _code->font();
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    _code->setFont(codeFont);
    _code->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700;"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    column->addWidget(_email);
    column->addWidget(_code);

    _errorRow = new QWidget(content);
    auto* errorLine = new QHBoxLayout(_errorRow);
    errorLine->setContentsMargins(0, 12, 0, 0);
    errorLine->setSpacing(8);
    auto* icon = new QLabel(_errorRow);
    icon->setPixmap(iconPixmap(Icon::errorOutline, errorPink, 18, devicePixelRatioF()));
    errorLine->addWidget(icon, 0, Qt::AlignTop);
    _error = styledText({}, TextStyle::make(14, QFont::Normal, errorPink, 1.3), _errorRow, Qt::AlignLeft, "otpError");
    errorLine->addWidget(_error, 1);
    column->addWidget(_errorRow);
    column->addSpacing(20);

    _main = new BusyButton({}, colors::brandBlue, content);
    _main->setObjectName(QStringLiteral("otpMainButton"));
    AppTheme::setButtonRole(_main, ButtonRole::filled, theme);
    column->addWidget(_main);

    _resendRow = new QWidget(content);
    auto* resendLine = new QVBoxLayout(_resendRow);
    resendLine->setContentsMargins(0, 8, 0, 0);
    _resendButton = new QPushButton(_resendRow);
    _resendButton->setObjectName(QStringLiteral("resendButton"));
    _resendButton->setCursor(Qt::PointingHandCursor);
    resendLine->addWidget(_resendButton, 0, Qt::AlignHCenter);
    column->addWidget(_resendRow);

    connect(_main, &QPushButton::clicked, this, &NativeFallbackLoginScreen::_onMainButton);
    connect(_email, &QLineEdit::returnPressed, this, [this] {
        if (!_flow->busy())
            _flow->sendCode(_email->text());
    });
    connect(_code, &QLineEdit::returnPressed, this, [this] {
        if (!_flow->busy())
            _verify();
    });
    connect(_resendButton, &QPushButton::clicked, this, &NativeFallbackLoginScreen::_resend);
    return content;
}

void NativeFallbackLoginScreen::_onOtpChanged()
{
    const bool emailStep = _flow->step() == OtpStep::email;
    const bool busy = _flow->busy();
    setStyledText(_title, titleFor(_flow->step()));
    setStyledText(_explanation, explanationFor(*_flow));

    _email->setVisible(emailStep);
    _code->setVisible(!emailStep);
    // Read-only rather than disabled while a request runs: a disabled field hands the focus on (to
    // the back arrow), and the typing after a refused code went nowhere.
    _email->setReadOnly(busy);
    _code->setReadOnly(busy);
    // The field takes the focus once, when the step arrives; later changes (the countdown ticks
    // every second) leave the focus where the user put it.
    if (_flow->step() != _shownStep) {
        _shownStep = _flow->step();
        _focusStepField();
    }

    _errorRow->setVisible(_flow->error().has_value());
    setStyledText(_error, _flow->error().value_or(QString()));

    _main->setLabel(emailStep ? QStringLiteral("Send code") : QStringLiteral("Verify & sign in"));
    // The busy button is disabled and would hand the focus on to the back arrow: the field keeps it,
    // so that typing goes on where it was.
    if (busy && _main->hasFocus())
        _focusStepField();
    _main->setBusy(busy);

    const int cooldown = _flow->cooldownSeconds();
    _resendRow->setVisible(!emailStep);
    _resendButton->setText(resendLabel(cooldown));
    _resendButton->setStyleSheet(resendSheet(cooldown > 0 ? 0.6 : 0.95));
    _resendButton->setEnabled(!busy && cooldown <= 0);
}

void NativeFallbackLoginScreen::_focusStepField()
{
    (_flow->step() == OtpStep::email ? _email : _code)->setFocus(Qt::OtherFocusReason);
}

void NativeFallbackLoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus given while the screen was built went with its move into the navigator.
    if (!_shownOnce) {
        _shownOnce = true;
        _focusStepField();
    }
}

void NativeFallbackLoginScreen::_onMainButton()
{
    if (_flow->step() == OtpStep::email)
        _flow->sendCode(_email->text());
    else
        _verify();
}

QCoro::Task<> NativeFallbackLoginScreen::_verify()
{
    QPointer self = this;
    // Stays false when verifyCode throws, so a failure leaves the user on this screen with the
    // error row.
    bool signedIn = false;
    try {
        signedIn = co_await _flow->verifyCode(_code->text());
    } catch (const std::exception&) {
        // verifyCode reports every failure as its error text; nothing is left to do here.
    }
    // self is tested before _navigator, which is a member and gone if the screen was deleted
    // during the wait. A user who has moved on to another screen isn't pulled to home.
    if (signedIn && self && _navigator.isShown(this))
        _navigator.replace(routes::home);
}

void NativeFallbackLoginScreen::_resend()
{
    if (_flow->busy() || _flow->cooldownSeconds() > 0)
        return;
    // The code typed so far is the one the new code replaces.
    _code->clear();
    _code->setFocus(Qt::OtherFocusReason);
    _flow->sendCode(_email->text());
}

} // namespace quindle
