#pragma once

#include "HomeTimings.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace quindle {

class ConnectionLogDialog;
class ConnectionPanel;
class HomeReactions;
class LocationSidebar;
class Navigator;

// The dashboard: the location sidebar on the left and the connection panel on the right - the
// location about to be used or in use, the button that connects and disconnects, the connection's
// facts and the log. The screen lays the two out and shows what its reactions decide; a change
// updates the widgets in place.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeScreen(Navigator& navigator, HomeTimings timings = {}, QWidget* parent = nullptr);
    ~HomeScreen() override;

    LocationSidebar* sidebar() const { return _sidebar; }
    HomeReactions& reactions() const { return *_reactions; }
    // The open connection log, or null.
    ConnectionLogDialog* logDialog() const;

private:
    void _rebuild();
    void _showLog();

    Navigator& _navigator;
    std::unique_ptr<HomeReactions> _reactions;
    LocationSidebar* _sidebar = nullptr;
    ConnectionPanel* _panel = nullptr;
    QPointer<ConnectionLogDialog> _logDialog;
};

} // namespace quindle
