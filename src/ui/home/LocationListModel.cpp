/*
 * Presents chosen positions of a server list state as flat rows. The model keeps its own copy of
 * the state together with the positions, and the two are replaced as a pair in show, since a
 * position means something only in the list it was made for. Rows are told apart by the address of
 * their record, which is what lets show choose between a full reset and signals for single roles.
 */
#include "LocationListModel.h"

#include <QStringList>

namespace quindle {

LocationListModel::LocationListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Compares objects, not positions: a record that moved from position 4 to 2 of the list still
// matches if it stays in the same row. An equal copy in a new object does not match, which is how
// changed contents lead to a reset. A different order does not match either.
bool LocationListModel::_sameRecords(const ServerListState& state, const std::vector<qsizetype>& rows) const
{
    if (rows.size() != _rows.size())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (state.serverList[rows[i]].get() != _state.serverList[_rows[i]].get())
            return false;
    }
    return true;
}

void LocationListModel::show(const ServerListState& state, std::vector<qsizetype> rows)
{
    if (!_sameRecords(state, rows)) {
        beginResetModel();
        _state = state;
        _rows = std::move(rows);
        endResetModel();
        return;
    }
    // The old selection and favourites must be read before the state is replaced. The rows hold
    // the same records here, so the row differs only if the selection itself moved.
    const int selectedBefore = selectedRow();
    const bool favoritesChanged = state.favoriteServers != _state.favoriteServers;
    _state = state;
    _rows = std::move(rows);
    const int selectedNow = selectedRow();
    if (selectedBefore != selectedNow) {
        // Moving from row 2 to row 5 repaints both; a selection that is not shown has row -1 and
        // is skipped.
        for (const int row : {selectedBefore, selectedNow}) {
            if (row >= 0)
                Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
        }
    }
    // A view repaints what it shows of a range, so one signal over all rows costs no more than one row.
    if (favoritesChanged && !_rows.empty())
        Q_EMIT dataChanged(index(0), index(int(_rows.size()) - 1), {FavoriteRole});
}

int LocationListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(_rows.size());
}

VpnServerPtr LocationListModel::serverAt(const QModelIndex& index) const
{
    // An index of another model may carry a row number that fits here, hence the test on the
    // model.
    if (!index.isValid() || index.model() != this || index.row() >= int(_rows.size()))
        return nullptr;
    return _state.serverList[_rows[std::size_t(index.row())]];
}

int LocationListModel::rowOf(const VpnServer* server) const
{
    if (!server)
        return -1;
    for (std::size_t row = 0; row < _rows.size(); ++row) {
        if (_record(int(row)) == server)
            return int(row);
    }
    return -1;
}

QVariant LocationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(_rows.size()))
        return {};
    // Read without a null test, so the shown positions must hold records.
    const VpnServer& server = *_record(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case NameRole:
        return server.name;
    case CountryCodeRole:
        return server.countryCode;
    case CountryRole:
        return server.country;
    case FavoriteRole:
        return _state.isFavorite(server);
    case P2pRole:
        return server.p2p;
    case StreamingRole:
        return server.streaming;
    case SelectedRole:
        return &server == _state.selectedServer.get();
    // Puts into words what the row shows by icons and colour, for example "Germany, allows P2P,
    // favorite". An unknown country is left out.
    case Qt::AccessibleDescriptionRole: {
        QStringList facts;
        if (!server.country.isEmpty())
            facts << server.country;
        if (server.p2p)
            facts << QStringLiteral("allows P2P");
        if (server.streaming)
            facts << QStringLiteral("unblocks streaming");
        if (_state.isFavorite(server))
            facts << QStringLiteral("favorite");
        if (&server == _state.selectedServer.get())
            facts << QStringLiteral("selected");
        return facts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> LocationListModel::roleNames() const
{
    // Starts from the base names so that the standard roles keep theirs.
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(NameRole, "name");
    names.insert(CountryCodeRole, "countryCode");
    names.insert(CountryRole, "country");
    names.insert(FavoriteRole, "favorite");
    names.insert(P2pRole, "p2p");
    names.insert(StreamingRole, "streaming");
    names.insert(SelectedRole, "selected");
    return names;
}

} // namespace quindle
