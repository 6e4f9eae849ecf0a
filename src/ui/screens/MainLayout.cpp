#include "MainLayout.h"

#include "account/MembershipStateNotifier.h"
#include "core/Diagnostics.h"
#include "core/Failure.h"
#include "home/HomeScreen.h"
#include "navigation/Navigator.h"
#include "settings/SettingsScreen.h"
#include "theme/Colors.h"
#include "widgets/Icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quindle {

namespace {
constexpr int railWidth = 70;
constexpr int iconSize = 28;
constexpr int topGap = 40;

struct RailEntry {
    Icon icon;
    const char* name;
    const char* tip;
};
constexpr RailEntry railEntries[] = {
    {Icon::language, "dashboardRailButton", "Dashboard"},
    {Icon::settingsFilled, "settingsRailButton", "Settings"},
};

// The rail's background with its hairline along the right edge.
class RailBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), colors::pageBackground);
        // The last pixel column: with the rail 70 wide, x is 69.
        painter.fillRect(QRect(width() - 1, 0, 1, height()), colors::border);
    }
};

// Takes the shared pointer by value, so the coroutine itself keeps the notifier alive while it
// waits, even if the layout is gone by then. A failure is only logged, and the screen carries on
// with the state it has.
QCoro::Task<> refreshQuietly(std::shared_ptr<MembershipStateNotifier> membership)
{
    try {
        co_await membership->refresh();
    } catch (const std::exception& error) {
        diagnostic(QStringLiteral("Could not read the stored membership: ") + failureText(error));
    }
}
} // namespace

MainLayout::MainLayout(Navigator& navigator, QWidget* parent)
    : MainLayout(navigator, HomeTimings{}, parent)
{
}

MainLayout::MainLayout(Navigator& navigator, HomeTimings homeTimings, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
    , _navIndex(navigator.container().read(navIndexProvider))
{
    setObjectName(QStringLiteral("mainLayout"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Builds the rail first, which also sets the two button pointers that _showIndex uses.
    row->addWidget(_buildRail());

    // Both pages are built once and kept: the dashboard's timers and listeners live on while the
    // settings are shown.
    _pages = new QStackedWidget(this);
    _pages->setObjectName(QStringLiteral("mainPages"));
    auto* dashboard = new QWidget(_pages);
    dashboard->setObjectName(QStringLiteral("dashboardPage"));
    auto* dashboardColumn = new QVBoxLayout(dashboard);
    dashboardColumn->setContentsMargins(0, 0, 0, 0);
    _home = new HomeScreen(navigator, std::move(homeTimings), dashboard);
    dashboardColumn->addWidget(_home);
    _pages->addWidget(dashboard);
    auto* settings = new QWidget(_pages);
    settings->setObjectName(QStringLiteral("settingsPage"));
    auto* settingsColumn = new QVBoxLayout(settings);
    settingsColumn->setContentsMargins(0, 0, 0, 0);
    settingsColumn->addWidget(new SettingsScreen(navigator, settings));
    _pages->addWidget(settings);
    row->addWidget(_pages, 1);

    // Registered once the pages and buttons exist, because _showIndex touches both. The direct
    // call below then applies the index already held, which may be the settings page from an
    // earlier visit.
    _listener = _navIndex->addListener([this](int, int next) { _showIndex(next); });
    _showIndex(_navIndex->state());
    // Waits for the event loop, so the refresh starts after the constructor has returned. With
    // this as the context object, the call is dropped if the layout is deleted first.
    QTimer::singleShot(0, this, &MainLayout::_refreshMembership);
}

MainLayout::~MainLayout()
{
    // The listener captures this, so leaving it registered would have a later index change call
    // into a deleted layout.
    _navIndex->removeListener(_listener);
}

QWidget* MainLayout::_buildRail()
{
    auto* rail = new RailBackground(this);
    rail->setObjectName(QStringLiteral("navRail"));
    rail->setFixedWidth(railWidth);
    auto* column = new QVBoxLayout(rail);
    // The right margin of 1 keeps the buttons clear of the hairline, so they are centred in the 69
    // pixels left of it.
    column->setContentsMargins(0, topGap, 1, 16);
    column->setSpacing(0);
    _dashboardButton = _railButton(0);
    _settingsButton = _railButton(1);
    column->addWidget(_dashboardButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(_settingsButton, 0, Qt::AlignHCenter);
    return rail;
}

QToolButton* MainLayout::_railButton(int index)
{
    const RailEntry& entry = railEntries[index];
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(entry.name));
    button->setToolTip(QLatin1String(entry.tip));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(48, 48);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 12px; background: transparent; }"
                                         "QToolButton:hover { background: #EEF0F3; }"));
    connect(button, &QToolButton::clicked, this, [this, index] {
        // Pressing the button of the page already on show leaves the index alone, so listeners
        // aren't notified for nothing.
        if (_navIndex->state() != index)
            _navIndex->set(index);
    });
    return button;
}

void MainLayout::_showIndex(int index)
{
    _pages->setCurrentIndex(index);
    QToolButton* const buttons[] = {_dashboardButton, _settingsButton};
    for (int i = 0; i < 2; ++i) {
        const QColor colour = i == index ? colors::brandBlue : colors::secondaryText;
        buttons[i]->setIcon(iconFor(railEntries[i].icon, colour, iconSize));
    }
}

void MainLayout::_refreshMembership()
{
    // The route may have closed before its first frame (a log-out at once); the layout then waits
    // only for its deletion, and the membership holder may already be the next user's.
    if (!_navigator.holds(this))
        return;
    refreshQuietly(_navigator.container().read(membershipStateProvider));
}

} // namespace quindle
