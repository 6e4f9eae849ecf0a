#pragma once

#include "SidebarFilter.h"
#include "catalogue/ServerListState.h"
#include "core/StateHolder.h"
#include "vpn/VpnManagerState.h"

#include <QWidget>

#include <memory>

class QButtonGroup;
class QFrame;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStackedWidget;

namespace quindle {

class LocationDelegate;
class LocationListModel;
class ProviderContainer;
class ServerListNotifier;
class VPNManagerNotifier;

// The left pane of the dashboard: a search field, the four filters and the list of locations, where
// the user marks favourites and picks the location the connection panel will use. Observes the
// server list and the VPN manager of `container` on its own, following the manager across transport
// switches. While a tunnel is engaged the list is dimmed and takes no input; search and filters stay
// usable.
class LocationSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 330;

    explicit LocationSidebar(ProviderContainer& container, QWidget* parent = nullptr);
    ~LocationSidebar() override;

    // The search text in lower case, exactly as typed otherwise.
    const QString& query() const { return _query; }
    // "all", "favorites", "p2p" or "streaming".
    const QString& filter() const { return _filter; }

    // Shows the locations of the filter `key`; for "p2p" and "streaming" also moves the selection to a
    // location that has the property, when the current one lacks it.
    void _setFilter(const QString& key);

    LocationListModel* model() const { return _model; }
    QListView* listView() const { return _list; }
    LocationDelegate* delegate() const { return _delegate; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _buildSearch();
    QWidget* _buildFilter();
    QWidget* _buildNote();
    QWidget* _buildListArea();

    void _listenToVpn();
    void _stopListeningToVpn();
    // Derives what the list shows from the state; `viewChanged` (a new search or filter) also brings
    // the list back to its top.
    void _syncList(bool viewChanged);
    void _syncEngaged();
    void _syncFilterControls();
    void _onQueryEdited(const QString& text);
    void _select(const QModelIndex& index);
    void _toggleFavorite(const QModelIndex& index);

    ProviderContainer& _container;
    std::shared_ptr<ServerListNotifier> _servers;
    StateHolder<ServerListState>::ListenerId _serversListener = 0;
    std::shared_ptr<VPNManagerNotifier> _vpn;
    StateHolder<VpnManagerState>::ListenerId _vpnListener = 0;

    QString _query;
    QString _filter = filterKeys::all.toString();
    bool _engaged = false;
    bool _selectionShown = false;
    SidebarFilter _shown;

    QLineEdit* _search = nullptr;
    QButtonGroup* _segments = nullptr;
    QWidget* _note = nullptr;
    QLabel* _noteIcon = nullptr;
    QLabel* _noteText = nullptr;
    QStackedWidget* _listArea = nullptr;
    QGraphicsOpacityEffect* _dimming = nullptr;
    QListView* _list = nullptr;
    QLabel* _emptyText = nullptr;
    LocationListModel* _model = nullptr;
    LocationDelegate* _delegate = nullptr;
};

} // namespace quindle
