#pragma once

#include <QFont>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace quindle {

// Paints one location row of the sidebar (flag, name, P2P and streaming marks, favourite heart) and
// tells clicks on the heart from clicks on the rest of the row. Reads everything from the
// LocationListModel roles.
class LocationDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 60;

    // Where each part of a row lies inside the row's rectangle. A mark the location lacks has an
    // empty rectangle; the name takes the room the marks leave.
    struct Parts {
        QRect box;
        QRect flag;
        QRect name;
        QRect p2p;
        QRect streaming;
        // The heart's pressable area, larger than the heart it holds.
        QRect heart;
    };
    static Parts partsFor(const QRect& row, bool p2p, bool streaming, Qt::LayoutDirection direction = Qt::LeftToRight);

    explicit LocationDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    // A press and release on the same row, on its heart or anywhere else on it.
    void favoriteClicked(const QModelIndex& index);
    void rowClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    enum class Part { none, row, heart };
    static Part _partAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& position);

    QFont _nameFont;
    QPersistentModelIndex _pressed;
    Part _pressedPart = Part::none;
};

} // namespace quindle
