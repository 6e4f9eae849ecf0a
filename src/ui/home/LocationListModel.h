#pragma once

#include "catalogue/ServerListState.h"

#include <QAbstractListModel>

#include <vector>

namespace quindle {

// The locations the sidebar shows, one row each, over the server list state. A row is the record
// itself: the selection is the row whose record is the state's selectedServer (the same object, not
// one with an equal domain).
class LocationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        CountryCodeRole,
        CountryRole,
        FavoriteRole,
        P2pRole,
        StreamingRole,
        SelectedRole,
    };

    explicit LocationListModel(QObject* parent = nullptr);

    // Shows the records at `rows` (positions in `state.serverList`, in order). Views keep their rows
    // when the same records stay shown and only hear which rows changed; a different set of records
    // resets the model.
    void show(const ServerListState& state, std::vector<qsizetype> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The record of a row, or null for an index that is not one of the rows.
    VpnServerPtr serverAt(const QModelIndex& index) const;
    // The row showing that very record, or -1.
    int rowOf(const VpnServer* server) const;
    // The row of the selection, or -1 when it is not shown.
    int selectedRow() const { return rowOf(_state.selectedServer.get()); }

private:
    const VpnServer* _record(int row) const { return _state.serverList[_rows[std::size_t(row)]].get(); }
    bool _sameRecords(const ServerListState& state, const std::vector<qsizetype>& rows) const;

    ServerListState _state;
    std::vector<qsizetype> _rows;
};

} // namespace quindle
