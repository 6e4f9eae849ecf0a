#include "AppTheme.h"

#include "Colors.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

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

// Style sheet lengths are whole pixels, so the 1.5 px outline of the design becomes 2 px.
const char* const lightStyleSheet = R"(
QPushButton[role="filled"] {
    background: #009FE3; color: white; border: none; border-radius: 12px;
    min-height: 52px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="filled"]:hover { background: #0A97D6; }
QPushButton[role="filled"]:pressed { background: #008CC9; }
QPushButton[role="filled"]:disabled { background: #99D9F4; }
QPushButton[role="outlined"] {
    background: transparent; color: #009FE3; border: 2px solid #009FE3; border-radius: 12px;
    min-height: 52px; padding: 0 24px; font-size: 16px; font-weight: 600;
}
QPushButton[role="outlined"]:pressed { background: rgba(0, 159, 227, 0.08); }
QPushButton[role="text"] {
    background: transparent; color: #009FE3; border: none; border-radius: 12px;
    padding: 8px 12px; font-size: 15px; font-weight: 600;
}
QPushButton[role="text"]:pressed { background: rgba(0, 159, 227, 0.08); }
QLineEdit {
    background: #F0F0F0; color: #101828; border: 1px solid #E4E7EC; border-radius: 12px;
    padding: 13px 15px; font-size: 16px; selection-background-color: #009FE3;
}
QLineEdit:focus { border: 2px solid #009FE3; padding: 12px 14px; }
)";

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
    // A dynamic property change does not restyle by itself.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace quindle
