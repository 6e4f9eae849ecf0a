/*
 * Lays out and draws one location row at a time and turns mouse input on it into either a
 * favourite click or a row click. Painting, tooltips and hit testing all take their rectangles
 * from partsFor, given the same row, marks and direction, so what is seen and what can be pressed
 * stay in step. The row's data is read from the model's roles on each call; the delegate itself
 * keeps just the name's font and the pending press. A click takes a press that stores its row and
 * part, then a release that matches both.
 */
#include "LocationDelegate.h"

#include "LocationListModel.h"
#include "core/DisplayText.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"
#include "widgets/FlagCache.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

namespace quindle {

namespace {

constexpr int boxInset = 3;
constexpr int sidePadding = 12;
constexpr QSize flagSize{40, 28};
constexpr qreal flagRadius = 5;
constexpr int flagGap = 12;
constexpr int markSize = 18;
constexpr int markGap = 6;
constexpr int nameGap = 8;
constexpr int heartArea = 32;
constexpr int heartSize = 20;
constexpr int heartPadding = 6;
constexpr int globeSize = 16;
constexpr qreal boxRadius = 12;

const QColor flagOutline{0xD0, 0xD5, 0xDD};
const QColor markColour{0x66, 0x70, 0x85};
const QColor hoverFill{0xF5, 0xF7, 0xFA};

// QRect::center() rounds down, so half of size - 1 is taken off to balance an even square in an
// even area. For a flag at x 12 to 51 the centre is 31, and a 16 px globe covers 24 to 39, with 12
// px free on both sides.
QRect centredSquare(const QRect& area, int size)
{
    return QRect(area.center().x() - (size - 1) / 2, area.center().y() - (size - 1) / 2, size, size);
}

} // namespace

// Places the parts left to right and mirrors them at the end, so the arithmetic deals with one
// direction only. For a 280 by 60 row at the origin the box covers y 3 to 56, the flag x 12 to 51
// and the heart x 242 to 273. The result must depend on the arguments alone, as hit testing relies
// on getting the same answer as painting.
LocationDelegate::Parts LocationDelegate::partsFor(const QRect& row, bool p2p, bool streaming,
                                                   Qt::LayoutDirection direction)
{
    Parts parts;
    parts.box = row.adjusted(0, boxInset, 0, -boxInset);
    const int middle = parts.box.center().y();
    parts.flag = QRect(QPoint(parts.box.left() + sidePadding, middle - flagSize.height() / 2 + 1), flagSize);
    parts.heart =
        QRect(parts.box.right() - heartPadding - heartArea + 1, middle - heartArea / 2 + 1, heartArea, heartArea);
    // The marks stand just before the heart, streaming nearest to it.
    int end = parts.heart.left() - 2;
    // The marks are placed leftwards, with end as the first x past the next one. In that 280 px
    // row streaming covers 222 to 239 and p2p 198 to 215; without streaming, p2p moves up to 222.
    if (streaming) {
        parts.streaming = QRect(end - markSize, middle - markSize / 2 + 1, markSize, markSize);
        end = parts.streaming.left() - markGap;
    }
    if (p2p) {
        parts.p2p = QRect(end - markSize, middle - markSize / 2 + 1, markSize, markSize);
        end = parts.p2p.left() - markGap;
    }
    const int nameLeft = parts.flag.right() + 1 + flagGap;
    // After a mark, end already has markGap taken off, so that is given back before nameGap
    // applies. With both marks the name runs from 64 to 189, 8 px short of p2p. With none it may
    // come within 4 px of the heart's area, which has padding of its own around the icon.
    const int nameRight = (p2p || streaming ? end + markGap - nameGap : parts.heart.left() - nameGap + 4);
    // Without room the name is left out rather than given a rectangle that reaches backwards.
    if (nameRight > nameLeft)
        parts.name = QRect(nameLeft, parts.box.top(), nameRight - nameLeft, parts.box.height());
    // The box is left out because it spans the row's full width and mirroring would not move it.
    if (direction == Qt::RightToLeft) {
        for (QRect* part : {&parts.flag, &parts.name, &parts.p2p, &parts.streaming, &parts.heart}) {
            if (!part->isNull())
                *part = QStyle::visualRect(direction, row, *part);
        }
    }
    return parts;
}

LocationDelegate::LocationDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , _nameFont(AppTheme::mediumBody().font)
{
    _nameFont.setWeight(QFont::Medium);
}

QSize LocationDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The 280 is for an option that has no width yet. The height must be the same for all rows, as
    // the list is set to uniform item sizes.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 280, rowHeight);
}

void LocationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = index.data(LocationListModel::SelectedRole).toBool();
    const bool favorite = index.data(LocationListModel::FavoriteRole).toBool();
    const bool p2p = index.data(LocationListModel::P2pRole).toBool();
    const bool streaming = index.data(LocationListModel::StreamingRole).toBool();
    const Parts parts = partsFor(option.rect, p2p, streaming, option.direction);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    // The view may paint many rows with one painter, so pen, brush, font, clip and hints have to
    // be put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // Half of the widest pen, 1.5 px, comes off each side so that the stroke stays inside the box.
    const QRectF box = QRectF(parts.box).adjusted(0.75, 0.75, -0.75, -0.75);
    const bool enabled = option.state.testFlag(QStyle::State_Enabled);
    if (selected) {
        painter->setPen(QPen(colors::brandBlue, 1.5));
        painter->setBrush(colors::withOpacity(colors::brandBlue, 0.08));
        painter->drawRoundedRect(box, boxRadius, boxRadius);
    } else {
        const bool hovered = enabled && option.state.testFlag(QStyle::State_MouseOver);
        const bool focused = option.state.testFlag(QStyle::State_HasFocus);
        if (hovered || focused) {
            // The keyboard's cursor is a dashed ring, so it never reads as the selected row's solid one.
            QPen cursor(colors::brandBlue, 1.25, Qt::CustomDashLine);
            // Dash lengths count in pen widths: at 1.25 px these are dashes of 3.75 px and gaps of
            // 3.125 px.
            cursor.setDashPattern({3, 2.5});
            // Focus alone gives a ring without a fill, hover alone a fill without a ring.
            painter->setPen(focused ? cursor : QPen(Qt::NoPen));
            painter->setBrush(hovered ? QBrush(hoverFill) : Qt::NoBrush);
            painter->drawRoundedRect(box, boxRadius, boxRadius);
        }
    }

    // Flag box: the flag covers it; without a known code, a grey box with a globe.
    const QRectF flagBox(parts.flag);
    const QPixmap flag =
        FlagCache::flag(index.data(LocationListModel::CountryCodeRole).toString(), flagSize, ratio, flagRadius);
    if (!flag.isNull()) {
        painter->drawPixmap(parts.flag.topLeft(), flag);
    } else {
        painter->setPen(Qt::NoPen);
        painter->setBrush(colors::quietButton);
        painter->drawRoundedRect(flagBox, flagRadius, flagRadius);
        paintIcon(*painter, Icon::publicGlobe, centredSquare(parts.flag, globeSize), colors::hintOnWhite);
    }
    painter->setPen(QPen(flagOutline, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(flagBox.adjusted(0.5, 0.5, -0.5, -0.5), flagRadius - 0.5, flagRadius - 0.5);

    if (parts.name.width() > 0) {
        painter->setFont(_nameFont);
        painter->setPen(selected ? colors::brandBlue : colors::mainText);
        // The metrics must be those of the font painted with, or the elided name would not match
        // its room.
        const QFontMetrics metrics(_nameFont);
        const QString name = metrics.elidedText(displayName(index.data(LocationListModel::NameRole).toString()),
                                                Qt::ElideRight, parts.name.width());
        // Clipped as well: a cluster the metrics measure short must still not reach the marks.
        painter->setClipRect(parts.name);
        // partsFor mirrored only the rectangle; the alignment of the text inside it has to be
        // mirrored as well.
        painter->drawText(parts.name, int(QStyle::visualAlignment(option.direction, Qt::AlignLeft | Qt::AlignVCenter)),
                          name);
        // The marks and the heart lie outside the name's rectangle and would vanish if its clip
        // stayed on.
        painter->setClipping(false);
    }

    if (p2p)
        paintIcon(*painter, Icon::swapHoriz, parts.p2p, markColour);
    if (streaming)
        paintIcon(*painter, Icon::tv, parts.streaming, markColour);
    paintIcon(*painter, favorite ? Icon::favorite : Icon::favoriteBorder, centredSquare(parts.heart, heartSize),
              favorite ? colors::alertRed : colors::hintOnWhite);

    painter->restore();
}

// The heart counts with its whole 32 px area, not just the 20 px icon. Other points in the row,
// gaps and marks included, belong to the row.
LocationDelegate::Part LocationDelegate::_partAt(const QStyleOptionViewItem& option, const QModelIndex& index,
                                                 const QPoint& position)
{
    if (!option.rect.contains(position))
        return Part::none;
    const Parts parts = partsFor(option.rect, index.data(LocationListModel::P2pRole).toBool(),
                                 index.data(LocationListModel::StreamingRole).toBool(), option.direction);
    return parts.heart.contains(position) ? Part::heart : Part::row;
}

bool LocationDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives under this type instead of as a press. Were it
    // not stored too, the release after it would find no pressed part and be dropped.
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A persistent index follows its row when rows move and turns invalid on a model
            // reset, so a list rebuilt between press and release yields no click.
            _pressed = index;
            _pressedPart = _partAt(option, index, mouse->position().toPoint());
        }
        // The view still makes the row current, which is where the keyboard carries on.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The stored press is cleared before any signal goes out, so one press gives at most one
        // click. A release without a press compares against none and ends at the test below.
        const Part pressed = std::exchange(_pressedPart, Part::none);
        const bool sameRow = _pressed == index;
        _pressed = QPersistentModelIndex();
        const Part released = _partAt(option, index, mouse->position().toPoint());
        // A press that slid off the heart onto the row, or the other way, is nobody's click.
        if (!sameRow || released != pressed || released == Part::none)
            return false;
        if (released == Part::heart)
            Q_EMIT favoriteClicked(index);
        else
            Q_EMIT rowClicked(index);
        return true;
    }
    default:
        break;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool LocationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid() || !view)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A missing mark has a null rectangle, which contains no point, so its tip cannot come up.
    const Parts parts = partsFor(option.rect, index.data(LocationListModel::P2pRole).toBool(),
                                 index.data(LocationListModel::StreamingRole).toBool(), option.direction);
    const QPoint position = event->pos();
    QString tip;
    QRect area;
    if (parts.flag.contains(position)) {
        // The service's words: one line, and shown as they are, whatever markup they hold.
        tip = plainToolTip(displayName(index.data(LocationListModel::CountryRole).toString()));
        area = parts.flag;
    } else if (parts.p2p.contains(position)) {
        tip = QStringLiteral("Allows torrents and other P2P traffic");
        area = parts.p2p;
    } else if (parts.streaming.contains(position)) {
        tip = QStringLiteral("Built to unblock streaming services");
        area = parts.streaming;
    } else if (parts.heart.contains(position)) {
        tip = index.data(LocationListModel::FavoriteRole).toBool() ? QStringLiteral("Remove from favorites")
                                                                   : QStringLiteral("Add to favorites");
        area = parts.heart;
    }
    // Between the parts a tip left over from a neighbour is taken down at once. Returning true
    // keeps the base class from showing one of its own.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // The area is in viewport coordinates, like the event's position; Qt drops the tip once the
    // pointer leaves it.
    QToolTip::showText(event->globalPos(), tip, view->viewport(), area);
    return true;
}

} // namespace quindle
