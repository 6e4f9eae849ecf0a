#pragma once

#include "app/ProcessValues.h"
#include "home/HomeTimings.h"

#include <QWidget>

#include <memory>

class QStackedWidget;
class QToolButton;

namespace quindle {

class HomeScreen;
class Navigator;

// The signed-in part of the application: a narrow rail on the left and the two main pages, the
// dashboard and the settings, both kept alive while the user switches between them. The selected
// page lives in navIndexProvider, beyond this screen.
class MainLayout : public QWidget {
    Q_OBJECT
public:
    explicit MainLayout(Navigator& navigator, QWidget* parent = nullptr);
    MainLayout(Navigator& navigator, HomeTimings homeTimings, QWidget* parent = nullptr);
    ~MainLayout() override;

    QStackedWidget* pages() const { return _pages; }
    HomeScreen* home() const { return _home; }

private:
    QWidget* _buildRail();
    QToolButton* _railButton(int index);
    void _showIndex(int index);
    void _refreshMembership();

    Navigator& _navigator;
    std::shared_ptr<NavIndex> _navIndex;
    StateHolder<int>::ListenerId _listener = 0;
    QStackedWidget* _pages = nullptr;
    HomeScreen* _home = nullptr;
    QToolButton* _dashboardButton = nullptr;
    QToolButton* _settingsButton = nullptr;
};

} // namespace quindle
