/*
 * Wires the dashboard together: presses on the connection panel go to the reactions, and their
 * changed signal brings a fresh look back to the panel. The constructor connects both directions,
 * draws once and only then sets off the start-up reactions. The log dialog is created on request
 * and fed by logChanged while it exists.
 */
#include "HomeScreen.h"

#include "ConnectionLogDialog.h"
#include "ConnectionPanel.h"
#include "HomeReactions.h"
#include "LocationSidebar.h"
#include "navigation/Navigator.h"
#include "theme/AppTheme.h"
#include "theme/Colors.h"

#include <QHBoxLayout>

namespace quindle {

HomeScreen::HomeScreen(Navigator& navigator, HomeTimings timings, QWidget* parent)
    : QWidget(parent)
    , _navigator(navigator)
{
    setObjectName(QStringLiteral("homeScreen"));
    // Copied before `timings` is moved into the reactions, because the panel built further down
    // needs the same values.
    const HomeTimings panelTimings = timings;
    _reactions = std::make_unique<HomeReactions>(
        navigator.container(), [this] { return _navigator.holds(this); }, std::move(timings),
        std::make_unique<ScreenWindow>(this), std::make_unique<ScreenPrompts>(this));

    AppTheme::apply(this, AppTheme::lightTheme());
    QPalette background = palette();
    background.setColor(QPalette::Window, colors::pageBackground);
    setPalette(background);
    setAutoFillBackground(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _sidebar = new LocationSidebar(navigator.container(), this);
    row->addWidget(_sidebar);
    _panel = new ConnectionPanel(panelTimings, this);
    row->addWidget(_panel, 1);

    HomeReactions* reactions = _reactions.get();
    connect(_panel, &ConnectionPanel::mainButtonPressed, reactions, &HomeReactions::pressMainButton);
    connect(_panel, &ConnectionPanel::settingsRequested, reactions, &HomeReactions::openSettings);
    connect(_panel, &ConnectionPanel::reconnectRequested, reactions, &HomeReactions::reconnectFromBanner);
    connect(_panel, &ConnectionPanel::restoreRequested, reactions, &HomeReactions::restoreInternet);
    connect(_panel, &ConnectionPanel::logRequested, this, &HomeScreen::_showLog);
    connect(reactions, &HomeReactions::changed, this, &HomeScreen::_rebuild);
    connect(reactions, &HomeReactions::logChanged, this, [this](const QString& log) {
        if (_logDialog)
            _logDialog->setLog(log);
    });

    // Fill the panel before start(), with changed already connected, so that whatever the start-up
    // reactions alter reaches a panel that shows a look.
    _rebuild();
    _reactions->start();
}

// The reactions go first: nothing they finish may reach a screen half taken down.
HomeScreen::~HomeScreen()
{
    _reactions.reset();
}

ConnectionLogDialog* HomeScreen::logDialog() const
{
    return _logDialog;
}

void HomeScreen::_rebuild()
{
    // lookToShow() also fixes the state the next main-button press acts on, so its result has to
    // reach the panel.
    _panel->setLook(_reactions->lookToShow());
}

void HomeScreen::_showLog()
{
    // The QPointer turns null once the dialog is destroyed, so there is at most one.
    if (_logDialog) {
        _logDialog->raise();
        _logDialog->activateWindow();
        return;
    }
    _logDialog = new ConnectionLogDialog(_reactions->vpnState().vpnLog, this);
    _logDialog->open();
}

} // namespace quindle
