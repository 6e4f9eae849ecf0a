#include "TopBar.h"

#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace quindle {

namespace {
constexpr int backSize = 40;
constexpr int iconSize = 24;
} // namespace

TopBar::TopBar(Look look, QWidget* parent)
    : QWidget(parent)
    , _look(std::move(look))
{
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    if (_look.backButton) {
        _back = new QToolButton(this);
        _back->setObjectName(QStringLiteral("backButton"));
        _back->setToolTip(QStringLiteral("Back"));
        _back->setIcon(iconFor(Icon::arrowBack, _look.foreground, iconSize));
        _back->setIconSize(QSize(iconSize, iconSize));
        _back->setFixedSize(backSize, backSize);
        AppTheme::setFocusRadius(_back, backSize / 2.0);
        _back->setCursor(Qt::PointingHandCursor);
        _back->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                           "QToolButton:hover { background: rgba(255, 255, 255, 0.14); }"));
        connect(_back, &QToolButton::clicked, this, &TopBar::backPressed);
        row->addWidget(_back);
    } else {
        row->addSpacing(8);
    }
    if (!_look.title.isEmpty()) {
        auto* title = plainLabel(_look.title, this);
        title->setObjectName(QStringLiteral("topBarTitle"));
        QFont font = title->font();
        font.setPixelSize(20);
        font.setWeight(QFont::Medium);
        title->setFont(font);
        title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(_look.foreground.name()));
        row->addWidget(title);
    }
    row->addStretch(1);
}

void TopBar::paintEvent(QPaintEvent*)
{
    // A fully transparent bar, the default, gets no hairline either.
    if (_look.background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), _look.background);
    // An opaque bar meets the caption strip and the page in the same white: a hairline sets it apart.
    painter.fillRect(QRect(0, height() - 1, width(), 1), colors::border);
}

} // namespace quindle
