#include "SettingsRowLook.h"

#include "theme/TextStyle.h"
#include "widgets/BusyIndicator.h"

#include <QPainter>

namespace quindle::rowlook {

namespace {

constexpr int badgeRadius = 10;
constexpr int badgeIconInset = 8;

const QColor badgeTint = colors::withOpacity(colors::brandBlue, 0.10);

const QFont& titleFont()
{
    static const QFont font = TextStyle::make(15, QFont::DemiBold, colors::mainText, 1.3).font;
    return font;
}

const QFont& subtitleFont()
{
    static const QFont font = TextStyle::make(13, QFont::Normal, colors::secondaryText, 1.3).font;
    return font;
}

} // namespace

void paintRowText(QPainter& painter, const QRect& row, int right, const RowText& text)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(row.left() + sidePadding, row.center().y() - badgeSize / 2.0 + 0.5, badgeSize, badgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(badgeTint);
    painter.drawRoundedRect(badge, badgeRadius, badgeRadius);
    paintIcon(painter, text.icon, badge.adjusted(badgeIconInset, badgeIconInset, -badgeIconInset, -badgeIconInset),
              colors::brandBlue);

    const int left = row.left() + textLeft;
    const int width = std::max(0, right - left);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const bool hasSubtitle = text.subtitle && !text.subtitle->isEmpty();
    const int gap = 2;
    const int block = titleMetrics.height() + (hasSubtitle ? gap + subtitleMetrics.height() : 0);
    int top = row.top() + (row.height() - block) / 2;

    painter.setFont(titleFont());
    painter.setPen(colors::mainText);
    painter.drawText(QRect(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text.title, Qt::ElideRight, width));
    if (hasSubtitle) {
        top += titleMetrics.height() + gap;
        painter.setFont(subtitleFont());
        painter.setPen(colors::secondaryText);
        painter.drawText(QRect(left, top, width, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(*text.subtitle, Qt::ElideRight, width));
    }
    painter.restore();
}

void paintRowBackground(QPainter& painter, const QRect& row, bool hovered, bool pressed, bool focused)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(row).adjusted(4, 3, -4, -3);
    if (pressed || hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(pressed ? pressedFill : hoverFill);
        painter.drawRoundedRect(box, 12, 12);
    }
    if (focused) {
        painter.setPen(QPen(focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 11, 11);
    }
    painter.restore();
}

BusyIndicator* rowSpinner(const char* name, QWidget* parent)
{
    auto* spinner =
        new BusyIndicator(BusyIndicator::Shape::ring, QSize(spinnerSize, spinnerSize), colors::brandBlue, 2, parent);
    spinner->setObjectName(QLatin1String(name));
    spinner->hide();
    return spinner;
}

} // namespace quindle::rowlook
