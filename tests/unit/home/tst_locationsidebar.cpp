// The location sidebar against a real server list (served by the fake backend) and a VPN manager
// over a scripted driver: searching, the filters with their notes and empty texts, the selection
// rule of the P2P and Streaming filters, clicks on rows and hearts, the engaged list, the keyboard,
// and rows with awkward names.
#include "AccountFixture.h"
#include "Samples.h"
#include "ScriptedVpnDriver.h"
#include "TestSupport.h"
#include "app/ProcessValues.h"
#include "catalogue/ServerListNotifier.h"
#include "core/ProviderContainer.h"
#include "home/LocationDelegate.h"
#include "home/LocationListModel.h"
#include "home/LocationSidebar.h"
#include "storage/PreferencesManager.h"
#include "theme/AppTheme.h"
#include "vpn/VPNManagerNotifier.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFontMetrics>
#include <QGraphicsEffect>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QToolTip>

#include <nlohmann/json.hpp>

using namespace quindle;
using test::await;
using test::text;

namespace {

// One location of the fake server list, kept as plain UTF-8 literals so a whole table can be
// written in place. serversBody() turns each one into the JSON the sidebar's list is loaded from.
struct Spot {
    const char* id; // the domain is id + ".quindle.example"
    const char* name;
    const char* code;
    const char* city;
    const char* country;
    bool p2p;
    bool streaming;
};

// Served in this order; the favourite (Tokyo) is listed first.
const std::vector<Spot> twelveSpots = {
    {"us-nyc", "New York", "US", "New York", "United States", false, true},
    {"de-fra", "Frankfurt", "DE", "Frankfurt", "Germany", true, true},
    {"de-ber", "Berlin", "DE", "Berlin", "Germany", false, false},
    {"nl-ams", "Amsterdam", "NL", "Amsterdam", "Netherlands", true, false},
    {"gb-lon", "London", "GB", "London", "United Kingdom", false, true},
    {"se-sto", "Stockholm", "SE", "Stockholm", "Sweden", true, false},
    {"ch-zrh", "Zurich", "CH", "Zurich", "Switzerland", true, false},
    {"jp-tyo", "Tokyo", "JP", "Tokyo", "Japan", false, true},
    {"mx-mex", "Ciudad de México", "MX", "Mexico City", "Mexico", false, false},
    {"sg-sin", "Singapore", "SG", "Singapore", "Singapore", true, false},
    {"ca-yul", "Canada East", "CA", "Montreal", "Canada", false, false},
    {"au-syd", "Sydney", "AU", "Sydney", "Australia", false, true},
};

// Favourites and the saved selection are stored under this domain, so ids have to pass through
// here before they are compared with or written to the preferences: "de-ber" becomes
// "de-ber.quindle.example".
QString domainOf(const char* id)
{
    return QString::fromUtf8(id) + QStringLiteral(".quindle.example");
}

// Builds the reply for the server list request, in the order of `spots`. With `withMarks` false
// both properties are sent as false for each location, which gives a list where the P2P and
// Streaming filters match nothing while names and countries stay the same.
QByteArray serversBody(const std::vector<Spot>& spots, bool withMarks)
{
    std::vector<json::Value> elements;
    for (const Spot& spot : spots) {
        // The sample supplies a complete element for this domain and protocol; the assignments
        // below replace just the fields the sidebar tests care about. The protocol is the same one
        // that Rig sets as the transport.
        json::Value element = test::samples::location(domainOf(spot.id).toStdString(), {"ikev2"});
        element["name"] = spot.name;
        element["country_code"] = spot.code;
        element["city"] = spot.city;
        element["country"] = spot.country;
        element["p2p"] = withMarks && spot.p2p;
        element["streaming"] = withMarks && spot.streaming;
        elements.push_back(std::move(element));
    }
    return test::samples::serversBody(std::move(elements));
}

// Blanks are not trimmed and a comma cannot be part of a name, so entries are written without a
// space after the comma. Skipping empty parts makes "" an empty list instead of a list holding one
// empty name.
QStringList names(const char* commaSeparated)
{
    return text(commaSeparated).split(u',', Qt::SkipEmptyParts);
}

// Stands at namespace scope because the `= {}` default argument of Rig's constructor needs these
// member initialisers, which a class nested in Rig could not offer at that point. Tests set fields
// by designated initialisers, which must follow the order of declaration. `favorites` and
// `savedSelection` hold bare ids, not domains, and an empty `savedSelection` stores nothing.
struct RigOptions {
    std::vector<Spot> spots = twelveSpots;
    bool withMarks = true;
    QStringList favorites{QStringLiteral("jp-tyo")};
    QString savedSelection = QStringLiteral("nl-ams");
};

// A clean device serving `spots` over IKEv2, a container of its own with scripted tunnel drivers, and
// the sidebar over it at its natural size, shown once the list and its selection have arrived.
struct Rig {
    using Options = RigOptions;

    test::AccountFixture device;
    test::ScriptedDriverFactory drivers;
    ProviderContainer container;
    std::unique_ptr<LocationSidebar> sidebar;
    // Watches every change of the list model from its first one on, and fails the test on a change
    // that breaks the model's rules (rows, indexes, the signals around a reset or a move).
    std::unique_ptr<QAbstractItemModelTester> modelTester;

    explicit Rig(Options options = {})
    {
        WindowsVpnConfig::transport = QStringLiteral("ikev2");
        VPNManagerNotifier::resetSessionLog();
        device.api.on("GET", QStringLiteral("/api/servers"), {.body = serversBody(options.spots, options.withMarks)});
        for (const QString& id : options.favorites)
            await(PreferencesManager().addFavoriteServer(domainOf(qPrintable(id))));
        if (!options.savedSelection.isEmpty())
            await(PreferencesManager().saveLastSelectedServer(domainOf(qPrintable(options.savedSelection))));
        sidebar = std::make_unique<LocationSidebar>(container);
        modelTester = std::make_unique<QAbstractItemModelTester>(
            sidebar->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        AppTheme::apply(sidebar.get(), AppTheme::lightTheme());
        sidebar->resize(LocationSidebar::fixedWidth, 640);
        sidebar->show();
        if (!QTest::qWaitFor([&] { return servers().state().selectedServer && model().rowCount() > 0; }, 10000))
            qFatal("The server list did not arrive");
        QCoreApplication::processEvents();
    }

    ServerListNotifier& servers() { return *container.read(serverListProvider); }
    // Read from the container on each call and never cached, because followsReplacedManager()
    // invalidates the provider and a stored reference would still mean the old manager.
    VPNManagerNotifier& vpn() { return *container.read(vpnManagerProvider); }
    LocationListModel& model() { return *sidebar->model(); }
    QListView& view() { return *sidebar->listView(); }
    // The parts of the sidebar are found by object name, so these strings have to stay the same as
    // the names the widgets are given.
    QLineEdit& search() { return *sidebar->findChild<QLineEdit*>(QStringLiteral("locationSearch")); }
    QLabel& emptyText() { return *sidebar->findChild<QLabel*>(QStringLiteral("locationsEmptyText")); }
    QWidget& listArea() { return *sidebar->findChild<QWidget*>(QStringLiteral("locationListArea")); }

    // The names a user would see, in row order. A hidden view counts as showing nothing, whatever
    // the model holds, so an empty result fits the case where the empty text has taken the list's
    // place.
    QStringList shownNames()
    {
        if (!view().isVisible())
            return {};
        QStringList shown;
        for (int row = 0; row < model().rowCount(); ++row)
            shown << model().index(row).data().toString();
        return shown;
    }
    QString selectedName()
    {
        const VpnServerPtr selected = servers().state().selectedServer;
        return selected ? selected->name : QString();
    }
    // Domains, not names. They are sorted so that two snapshots compare equal whatever order the
    // container yields them in.
    QStringList favorites()
    {
        QStringList domains(servers().state().favoriteServers.begin(), servers().state().favoriteServers.end());
        domains.sort();
        return domains;
    }
    // Looks through the full server list, not the filtered rows, so it also finds a location that
    // the search or a filter hides. The first match wins, and an unknown name gives null.
    VpnServerPtr record(const QString& name)
    {
        for (const VpnServerPtr& server : servers().state().serverList)
            if (server->name == name)
                return server;
        return nullptr;
    }

    // Goes from name to record to row, and the model is asked with the address of the list's own
    // record. The result is an invalid index when the location is not among the rows shown.
    QModelIndex indexOf(const QString& name)
    {
        const int row = model().rowOf(record(name).get());
        return row < 0 ? QModelIndex() : model().index(row);
    }
    // The parts of a shown row, in viewport coordinates, scrolled into view first.
    LocationDelegate::Parts partsOf(const QString& name)
    {
        const QModelIndex index = indexOf(name);
        // visualRect() depends on the scroll position, so the view has to scroll and settle before
        // the rectangle is taken. The returned parts hold only until the list scrolls or is sorted
        // again.
        view().scrollTo(index);
        QCoreApplication::processEvents();
        return LocationDelegate::partsFor(view().visualRect(index), index.data(LocationListModel::P2pRole).toBool(),
                                          index.data(LocationListModel::StreamingRole).toBool(),
                                          view().layoutDirection());
    }
    // Item views take their mouse input on the viewport, and the rectangles from partsOf() are in
    // its coordinates, so the click is sent there and not to the view.
    void clickAt(const QPoint& position) { QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, position); }
    // Clicks the centre of the button, as mouseClick() does when given no position. The helper has
    // to return void because QVERIFY expands to a plain return.
    void clickSegment(const char* objectName)
    {
        auto* segment = sidebar->findChild<QAbstractButton*>(QLatin1String(objectName));
        QVERIFY(segment);
        QTest::mouseClick(segment, Qt::LeftButton);
    }
    // Keys are sent one at a time, so the query changes with each letter as it would for a user.
    // The text is added to what the field already holds, and an empty string types nothing.
    void type(const QString& typed)
    {
        search().setFocus();
        QTest::keyClicks(&search(), typed);
    }
    // Speaks through the newest driver, which after a manager has been replaced is the new
    // manager's. The status reaches the manager's state in its own time, so the call waits for it
    // and callers can check the sidebar straight away.
    void report(VpnStatus status)
    {
        drivers.last()->report(status);
        if (!QTest::qWaitFor([&] { return vpn().state().vpnStatus == status; }, 5000))
            qFatal("The status did not arrive");
    }
};

// Handles waiting events first so that the picture shows the latest state. A file that cannot be
// written gives a warning and does not fail the test. Both callers check beforehand that the
// folder variable is set.
void saveScreenshot(QWidget& widget, const char* fileName)
{
    const QString folder = qEnvironmentVariable("QUINDLE_SCREENSHOT_DIR");
    QCoreApplication::processEvents();
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QString::fromLatin1(fileName));
    if (!widget.grab().save(path))
        qWarning("Could not save %s", qPrintable(path));
}

} // namespace

class LocationSidebarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Typed text becomes the lower-cased, untrimmed query; name, code and country are searched.
    void searchAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown"); // empty: the empty text instead
        QTest::newRow("country") << "ger"
                                 << "ger" << names("Frankfurt,Berlin");
        QTest::newRow("capitals") << "GER"
                                  << "ger" << names("Frankfurt,Berlin");
        // Four different hits: Frankfurt and Berlin by their code DE, Stockholm by the middle of
        // "Sweden", and Ciudad de México by a word of its name.
        QTest::newRow("code and inside words") << "de"
                                               << "de" << names("Frankfurt,Berlin,Stockholm,Ciudad de México");
        // The blank is part of the query. Only "Ciudad de México" has one before "de"; with
        // trimming, the result would be the four locations of the case above.
        QTest::newRow("leading blank") << " de"
                                       << " de" << names("Ciudad de México");
        // Montreal is the city of "Canada East" and appears in neither its name, code nor country,
        // so nothing matches.
        QTest::newRow("city only") << "Montreal"
                                   << "montreal" << QStringList();
    }
    void searchAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        Rig rig;
        rig.type(typed);
        QCOMPARE(rig.sidebar->query(), query);
        QCOMPARE(rig.shownNames(), shown);
        QCOMPARE(rig.emptyText().isVisible(), shown.isEmpty());
        if (shown.isEmpty())
            QCOMPARE(rig.emptyText().text(), QStringLiteral("No locations found"));
    }

    // The clear button shows only while there is text, and clearing shows the whole list again.
    void clearButtonClearsTheSearch()
    {
        Rig rig;
        auto* clear = rig.search().findChild<QAction*>(QStringLiteral("clearSearch"));
        QVERIFY(clear);
        const QStringList everything = rig.shownNames();
        QVERIFY(!clear->isVisible());
        rig.type(QStringLiteral("ger"));
        QVERIFY(clear->isVisible());
        QCOMPARE(rig.shownNames(), names("Frankfurt,Berlin"));
        clear->trigger();
        QCOMPARE(rig.search().text(), QString());
        QCOMPARE(rig.sidebar->query(), QString());
        QCOMPARE(rig.shownNames(), everything);
        QVERIFY(!clear->isVisible());
    }

    // Each segment narrows the list, marks itself alone, and shows its note when it has one.
    void segments_data()
    {
        QTest::addColumn<QString>("segment");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("note"); // empty: no note
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("favorites") << "favoritesFilterSegment"
                                   << "favorites"
                                   << "" << names("Tokyo");
        QTest::newRow("p2p") << "p2pFilterSegment"
                             << "p2p"
                             << "Only these locations allow torrents"
                             << names("Frankfurt,Amsterdam,Stockholm,Zurich,Singapore");
        QTest::newRow("streaming") << "streamingFilterSegment"
                                   << "streaming"
                                   << "Only these locations unblock streaming"
                                   << names("Tokyo,New York,Frankfurt,London,Sydney");
        QTest::newRow("all") << "allFilterSegment"
                             << "all"
                             << ""
                             << names("Tokyo,New York,Frankfurt,Berlin,Amsterdam,London,Stockholm,Zurich,"
                                      "Ciudad de México,Singapore,Canada East,Sydney");
    }
    void segments()
    {
        QFETCH(QString, segment);
        QFETCH(QString, filter);
        QFETCH(QString, note);
        QFETCH(QStringList, shown);
        Rig rig;
        // Start from another filter so that "all" is a change too.
        rig.sidebar->_setFilter(filter == QLatin1String("all") ? QStringLiteral("favorites") : QStringLiteral("all"));
        rig.clickSegment(qPrintable(segment));
        QCOMPARE(rig.sidebar->filter(), filter);
        QCOMPARE(rig.shownNames(), shown);
        for (auto* button :
             rig.sidebar->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("FilterSegment$"))))
            QCOMPARE(button->isChecked(), button->objectName() == segment);
        auto* noteRow = rig.sidebar->findChild<QWidget*>(QStringLiteral("filterNote"));
        QCOMPARE(noteRow->isVisible(), !note.isEmpty());
        if (!note.isEmpty()) {
            QCOMPARE(rig.sidebar->findChild<QLabel*>(QStringLiteral("filterNoteText"))->text(), note);
            QVERIFY(!rig.sidebar->findChild<QLabel*>(QStringLiteral("filterNoteIcon"))->pixmap().isNull());
        }
    }

    // The keyboard's cursor on a row must not pass for the selection: the selected row's ring is
    // solid, the cursor's is broken along its edge.
    void keyboardCursorIsNotTheSelection()
    {
        Rig rig;
        QModelIndex chosen, other;
        for (int row = 0; row < rig.model().rowCount(); ++row) {
            const QModelIndex index = rig.model().index(row);
            (index.data(LocationListModel::SelectedRole).toBool() ? chosen : other) = index;
        }
        QVERIFY(chosen.isValid() && other.isValid());
        QAbstractItemDelegate* delegate = rig.view().itemDelegate();
        // Along the top edge of a row's box, how often ink and gap take turns.
        const auto turnsAlongTheEdge = [&](const QModelIndex& index, QStyle::State state) {
            QStyleOptionViewItem option;
            option.initFrom(&rig.view());
            option.rect = QRect(0, 0, LocationSidebar::fixedWidth - 32, LocationDelegate::rowHeight);
            option.state = QStyle::State_Enabled | state;
            QImage image(option.rect.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            delegate->paint(&painter, option, index);
            painter.end();
            const QRect box = LocationDelegate::partsFor(option.rect, false, false, Qt::LeftToRight).box;
            int most = 0;
            for (int y = box.top(); y <= box.top() + 2; ++y) {
                int turns = 0;
                bool inked = false;
                for (int x = box.left() + 16; x < box.right() - 16; ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    const bool blue = pixel.blue() - pixel.red() > 40;
                    turns += blue != inked ? 1 : 0;
                    inked = blue;
                }
                most = std::max(most, turns);
            }
            return most;
        };
        QVERIFY2(turnsAlongTheEdge(chosen, {}) <= 2, "the selected row's ring is one solid line");
        QVERIFY2(turnsAlongTheEdge(other, QStyle::State_HasFocus) >= 20, "the cursor's ring is broken");
    }

    // Each segment's label keeps clear of its edges, in the font the theme gives it.
    void segmentLabelsKeepClearOfTheirEdges()
    {
#ifdef Q_OS_WIN
        // The Windows tests run on Qt's offscreen platform under Wine, which finds no font folder
        // there: text is measured in no font a user would see.
        QSKIP("No system font to measure with on the offscreen platform under Wine");
#endif
        Rig rig;
        const auto buttons =
            rig.sidebar->findChildren<QAbstractButton*>(QRegularExpression(QStringLiteral("FilterSegment$")));
        QCOMPARE(buttons.size(), 4);
        for (QAbstractButton* button : buttons) {
            button->ensurePolished();
            // Measured in the theme's own font; a platform that cannot give it (Qt's offscreen
            // platform under Wine has no font folder) measures something else.
            const int ink = QFontMetrics(button->font()).horizontalAdvance(button->text());
            const int clearance = (button->width() - ink) / 2;
            QVERIFY2(clearance >= 8, qPrintable(button->text() + QStringLiteral(": %1 px each side").arg(clearance)));
        }
    }

    // Choosing P2P or Streaming moves a selection without the property to the first location of the
    // whole list that has it, even one the search hides, and saves it as the last selection.
    void filterMovesSelection_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<bool>("withMarks");
        QTest::addColumn<QString>("after");
        // Berlin lacks P2P, and the search for "japan" leaves only Tokyo, which lacks it too. In
        // the whole list Tokyo and New York are passed over and Frankfurt is the first that has
        // it.
        QTest::newRow("p2p hidden by the search") << "Berlin"
                                                  << "japan"
                                                  << "p2pFilterSegment" << true << "Frankfurt";
        QTest::newRow("p2p already") << "Amsterdam"
                                     << ""
                                     << "p2pFilterSegment" << true << "Amsterdam";
        // The search shows Frankfurt, which does have streaming, yet Tokyo is taken because it
        // stands first in the whole list as the favourite.
        QTest::newRow("streaming, favourite first") << "Amsterdam"
                                                    << "germany"
                                                    << "streamingFilterSegment" << true << "Tokyo";
        // With all marks off there is no location to move to, so the selection has to stay where
        // it was.
        QTest::newRow("no location allows p2p") << "Berlin"
                                                << ""
                                                << "p2pFilterSegment" << false << "Berlin";
        QTest::newRow("favorites never selects") << "Berlin"
                                                 << ""
                                                 << "favoritesFilterSegment" << true << "Berlin";
    }
    void filterMovesSelection()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QString, segment);
        QFETCH(bool, withMarks);
        QFETCH(QString, after);
        Rig rig({.withMarks = withMarks});
        await(rig.servers().selectServer(rig.record(before)));
        // Typed before the segment is clicked, so the search is already hiding rows at the moment
        // the filter picks a location.
        rig.type(typed);
        rig.clickSegment(qPrintable(segment));
        QCOMPARE(rig.selectedName(), after);
        // The selection in the state is checked at once above, but saving it may finish later, so
        // the stored value is polled. With nothing saved yet the empty string simply does not
        // match.
        QTRY_COMPARE(await(PreferencesManager().loadLastSelectedServer()).value_or(QString()),
                     rig.record(after)->domain);
        // The selection is the list's own record, so its row (when shown) is the selected one.
        const int selectedRow = rig.model().selectedRow();
        // No row is selected when the search hides the location, as with Tokyo while "germany" is
        // typed, and then there is nothing to compare.
        if (selectedRow >= 0)
            QCOMPARE(rig.model().index(selectedRow).data().toString(), after);
    }

    // With only one favourite under "Favorites", un-marking it empties the list in the same state
    // replacement that removes it.
    void removingLastFavoriteEmptiesAtOnce()
    {
        Rig rig;
        rig.clickSegment("favoritesFilterSegment");
        QCOMPARE(rig.shownNames(), names("Tokyo"));
        bool checked = false;
        // The checks sit inside the listener so that they see the sidebar while the new state is
        // being announced. Checked after the click instead, an empty text that appeared a moment
        // late would pass unnoticed.
        rig.servers().addListener([&](const ServerListState&, const ServerListState& next) {
            if (!next.favoriteServers.isEmpty())
                return;
            // Set before the checks, so that the QTRY_VERIFY below proves the listener ran with no
            // favourites left. Without it, a change that never came would look like success.
            checked = true;
            QVERIFY(rig.emptyText().isVisible());
            QCOMPARE(rig.emptyText().text(), QStringLiteral("No favorite locations yet"));
            QCOMPARE(rig.model().rowCount(), 0);
        });
        rig.clickAt(rig.partsOf(QStringLiteral("Tokyo")).heart.center());
        QTRY_VERIFY(checked);
        QCOMPARE(rig.selectedName(), QStringLiteral("Amsterdam"));
    }

    // A heart click marks the location without selecting it, a row click selects it; while the tunnel
    // is engaged the list is dimmed and both clicks do nothing, and search and filters stay usable.
    void clicksAndTheEngagedList_data()
    {
        QTest::addColumn<VpnStatus>("status");
        QTest::addColumn<bool>("engaged");
        QTest::newRow("disconnected") << VpnStatus::disconnected << false;
        QTest::newRow("error") << VpnStatus::error << false;
        QTest::newRow("invalid") << VpnStatus::invalid << false;
        QTest::newRow("connecting") << VpnStatus::connecting << true;
        QTest::newRow("connected") << VpnStatus::connected << true;
        QTest::newRow("disconnecting") << VpnStatus::disconnecting << true;
        QTest::newRow("reasserting") << VpnStatus::reasserting << true;
        // A status the app cannot name counts as engaged, so the list stays locked; only
        // disconnected, error and invalid leave it open.
        QTest::newRow("unknown") << VpnStatus::unknown << true;
    }
    void clicksAndTheEngagedList()
    {
        QFETCH(VpnStatus, status);
        QFETCH(bool, engaged);
        Rig rig;
        rig.report(status);
        QCOMPARE(rig.listArea().isEnabled(), !engaged);
        // The effect on the list area does the dimming. It stays installed in every status and is
        // merely switched on or off.
        QCOMPARE(rig.listArea().graphicsEffect()->isEnabled(), engaged);
        const QStringList favoritesBefore = rig.favorites();

        rig.clickAt(rig.partsOf(QStringLiteral("Berlin")).heart.center());
        if (engaged) {
            // A click that marks a favourite does so within a turn or two; an engaged list takes none.
            QTest::qWait(20);
            QCOMPARE(rig.favorites(), favoritesBefore);
        } else {
            QTRY_VERIFY(rig.favorites().contains(domainOf("de-ber")));
        }
        QCOMPARE(rig.selectedName(), QStringLiteral("Amsterdam"));

        rig.clickAt(rig.partsOf(QStringLiteral("London")).name.center());
        // Compared right after the click without waiting, so a row click has to change the
        // selection in the state before the click returns.
        QCOMPARE(rig.selectedName(), engaged ? QStringLiteral("Amsterdam") : QStringLiteral("London"));

        // The search and the filters answer in any status (a new favourite comes first).
        rig.type(QStringLiteral("ger"));
        // When the list was open, the heart click above made Berlin a favourite, so it moves ahead
        // of Frankfurt. When engaged, that click did nothing and the served order remains.
        QCOMPARE(rig.shownNames(), engaged ? names("Frankfurt,Berlin") : names("Berlin,Frankfurt"));
        rig.clickSegment("p2pFilterSegment");
        // The filter works on top of the search: of the two German locations only Frankfurt allows
        // P2P.
        QCOMPARE(rig.shownNames(), names("Frankfurt"));
    }

    // A transport switch replaces the VPN manager; the list follows the new one's status.
    void followsReplacedManager()
    {
        Rig rig;
        rig.report(VpnStatus::connected);
        QVERIFY(!rig.listArea().isEnabled());
        rig.container.invalidate(vpnManagerProvider);
        // Counted before the test asks for the new manager, so the replacement has to be built by
        // the invalidation itself. The second driver belongs to it.
        QCOMPARE(rig.drivers.drivers.size(), 2);
        // The new manager has not reported a connection, so the list must open again even though
        // the old one was last connected.
        QVERIFY(rig.listArea().isEnabled());
        rig.report(VpnStatus::connecting);
        QVERIFY(!rig.listArea().isEnabled());
    }

    // Up/Down move through the list, Enter selects the focused row, Ctrl+D marks it, Ctrl+F jumps to
    // the search and Escape empties it; the focused row stays focused while the list changes.
    void keyboard()
    {
        Rig rig;
        rig.sidebar->activateWindow();
        // Keyboard focus and shortcuts work only in an active window, so the key presses below
        // would be lost without this wait.
        QVERIFY(QTest::qWaitForWindowActive(rig.sidebar.get()));
        rig.view().setFocus(Qt::TabFocusReason);
        rig.view().setCurrentIndex(rig.model().index(0));
        // From Tokyo in row 0 the keys lead to New York, Frankfurt, back to New York and to
        // Frankfurt again, so Enter has to select Frankfurt.
        QTest::keyClick(&rig.view(), Qt::Key_Down);
        QTest::keyClick(&rig.view(), Qt::Key_Down);
        QTest::keyClick(&rig.view(), Qt::Key_Up);
        QTest::keyClick(&rig.view(), Qt::Key_Down);
        QTest::keyClick(&rig.view(), Qt::Key_Return);
        QCOMPARE(rig.selectedName(), QStringLiteral("Frankfurt"));

        QTest::keyClick(&rig.view(), Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(rig.favorites().contains(domainOf("de-fra")));
        // Re-sorted with Frankfurt among the favourites; the keyboard is still on it.
        QCOMPARE(rig.view().currentIndex().data().toString(), QStringLiteral("Frankfurt"));

        // Sent to the sidebar and not to the search field, which shows that the shortcut works
        // from outside the field.
        QTest::keyClick(rig.sidebar.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(rig.search().hasFocus());
        QTest::keyClicks(&rig.search(), QStringLiteral("fr"));
        QCOMPARE(rig.shownNames(), names("Frankfurt"));
        QCOMPARE(rig.view().currentIndex().data().toString(), QStringLiteral("Frankfurt"));
        // Escape has to clear both the visible text and the query behind it, after which all
        // twelve locations are back.
        QTest::keyClick(&rig.search(), Qt::Key_Escape);
        QCOMPARE(rig.search().text(), QString());
        QCOMPARE(rig.sidebar->query(), QString());
        QCOMPARE(rig.shownNames().size(), 12);
    }

    // The list opens scrolled to the selection, even one far down the list.
    void opensAtTheSelection()
    {
        Rig rig({.savedSelection = QStringLiteral("au-syd")});
        QCoreApplication::processEvents();
        // Uses indexOf() and not partsOf(), since partsOf() scrolls to the row itself and would
        // hide a list that opened at the top.
        const QRect selected = rig.view().visualRect(rig.indexOf(QStringLiteral("Sydney")));
        QVERIFY(rig.view().viewport()->rect().contains(selected));
        // Sydney is the last of the twelve rows, so a list opened at the selection cannot still be
        // at the top. This also rules out a view tall enough to show it without scrolling.
        QVERIFY(rig.view().verticalScrollBar()->value() > 0);
    }

    // Selection and favourite changes repaint the rows in place; only a different set of shown
    // locations resets the model, and the view is never replaced.
    void rowsUpdateInPlace()
    {
        Rig rig;
        QListView* const view = &rig.view();
        // Both spies start after the rig is ready, so the resets and changes of the first load are
        // not counted.
        QSignalSpy resets(&rig.model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(&rig.model(), &QAbstractItemModel::dataChanged);

        await(rig.servers().selectServer(rig.record(QStringLiteral("London"))));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 2); // the row left and the row taken
        QVERIFY(rig.indexOf(QStringLiteral("London")).data(LocationListModel::SelectedRole).toBool());
        QVERIFY(!rig.indexOf(QStringLiteral("Amsterdam")).data(LocationListModel::SelectedRole).toBool());

        // Under "P2P" a new favourite changes neither the set nor the order of the P2P rows when the
        // favourite is already the first of them.
        rig.sidebar->_setFilter(QStringLiteral("p2p"));
        // Changing the filter swaps the set of rows and may move the selection, so the counts
        // start afresh and what follows is owed to the favourite alone.
        resets.clear();
        changes.clear();
        // Frankfurt is already the first P2P row, so sorting favourites first leaves the five rows
        // as they were, and only the heart needs repainting.
        await(rig.servers().toggleFavorite(rig.record(QStringLiteral("Frankfurt"))));
        QCOMPARE(resets.size(), 0);
        QVERIFY(changes.size() >= 1);
        QVERIFY(rig.indexOf(QStringLiteral("Frankfurt")).data(LocationListModel::FavoriteRole).toBool());

        rig.type(QStringLiteral("s"));
        // One key, one reset: "s" occurs in the name, code or country of the other four P2P
        // locations but not in Frankfurt's, so the set shrinks from five rows to four.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(rig.sidebar->listView(), view);
    }

    // Each part of a row explains itself on hover; a location without a country has no flag tip.
    void tooltips_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("tip"); // empty: none shown
        QTest::newRow("flag") << "Frankfurt"
                              << "flag"
                              << "Germany";
        QTest::newRow("p2p") << "Frankfurt"
                             << "p2p"
                             << "Allows torrents and other P2P traffic";
        QTest::newRow("streaming") << "Frankfurt"
                                   << "streaming"
                                   << "Built to unblock streaming services";
        QTest::newRow("no country") << "Nowhere"
                                    << "flag"
                                    << "";
    }
    void tooltips()
    {
        QFETCH(QString, location);
        QFETCH(QString, part);
        QFETCH(QString, tip);
        std::vector<Spot> spots = twelveSpots;
        spots.push_back({"xx-now", "Nowhere", "", "", "", false, false});
        Rig rig({.spots = spots});
        const LocationDelegate::Parts parts = rig.partsOf(location);
        const QPoint position = part == QLatin1String("flag")  ? parts.flag.center()
                                : part == QLatin1String("p2p") ? parts.p2p.center()
                                                               : parts.streaming.center();
        QHelpEvent help(QEvent::ToolTip, position, rig.view().viewport()->mapToGlobal(position));
        QCoreApplication::sendEvent(rig.view().viewport(), &help);
        QCOMPARE(help.isAccepted(), !tip.isEmpty());
        if (!tip.isEmpty()) {
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), tip);
        }
    }

    // Whatever a name holds, it keeps to the room between the flag and the marks, in either
    // direction and at any width.
    void rowPartsNeverOverlap_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("p2p");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<Qt::LayoutDirection>("direction");
        // Every width is combined with both directions and four mark patterns, 24 cases in all. In
        // `marks` bit 0 is P2P and bit 1 is streaming, so 2 means streaming alone and 3 means
        // both.
        for (const int width : {298, 240, 180}) {
            for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
                for (const int marks : {0, 1, 2, 3}) {
                    QTest::addRow("%d px, marks %d, %s", width, marks, direction == Qt::LeftToRight ? "ltr" : "rtl")
                        << width << bool(marks & 1) << bool(marks & 2) << direction;
                }
            }
        }
    }
    void rowPartsNeverOverlap()
    {
        QFETCH(int, width);
        QFETCH(bool, p2p);
        QFETCH(bool, streaming);
        QFETCH(Qt::LayoutDirection, direction);
        // The row starts at 120 and not at 0, so parts worked out without regard to the row's own
        // top would fall outside the box and fail.
        const QRect row(0, 120, width, LocationDelegate::rowHeight);
        const LocationDelegate::Parts parts = LocationDelegate::partsFor(row, p2p, streaming, direction);
        QCOMPARE(parts.p2p.isEmpty(), !p2p);
        QCOMPARE(parts.streaming.isEmpty(), !streaming);
        QCOMPARE(parts.flag.size(), QSize(40, 28));
        const QRect others[] = {parts.flag, parts.p2p, parts.streaming, parts.heart};
        for (const QRect& other : others) {
            // A mark the location lacks has an empty rectangle, which need not lie inside the box.
            QVERIFY(parts.box.contains(other) || other.isEmpty());
            QVERIFY(!parts.name.intersects(other));
        }
        // The name gives way when space is short, but it must keep some width even at 180 pixels
        // with both marks shown.
        QVERIFY(parts.name.width() > 0 && parts.box.contains(parts.name));
        const QRect marks[] = {parts.p2p, parts.streaming, parts.heart};
        for (const QRect& mark : marks)
            QVERIFY(!mark.intersects(parts.flag));
        QVERIFY(!parts.p2p.intersects(parts.heart) && !parts.streaming.intersects(parts.heart));
        QVERIFY(!parts.p2p.intersects(parts.streaming));
    }

    // Long, right-to-left, emoji and empty names, empty countries and unknown codes are painted
    // without trouble, and the row still answers clicks.
    void awkwardRows()
    {
        const std::vector<Spot> awkward = {
            {"aa-lng", "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch Extra Long Relay Name", "GB", "",
             "United Kingdom", true, true},
            {"aa-rtl",
             "\u0627\u0644\u0642\u0627\u0647\u0631\u0629 \u0627\u0644\u062c\u062f\u064a\u062f\u0629 "
             "\u0633\u064a\u0631\u0641\u0631 \u0633\u0631\u064a\u0639 \u062c\u062f\u0627 \u062c\u062f\u0627",
             "EG", "", "\u0645\u0635\u0631", true, false},
            {"aa-emj",
             "\U0001F1EF\U0001F1F5 Tokyo \U0001F363\U0001F363\U0001F363 fast \U0001F680\U0001F680 relay "
             "\U0001F468\u200D\U0001F469\u200D\U0001F467 family edition",
             "JP", "", "Japan", false, true},
            {"aa-emp", "", "", "", "", false, false},
            {"aa-unk", "Line\nbreak\tand tab", "ZZ", "", "", false, false},
        };
        Rig rig({.spots = awkward, .favorites = {}, .savedSelection = QStringLiteral("aa-rtl")});
        QCOMPARE(rig.model().rowCount(), 5);
        QVERIFY(!rig.sidebar->grab().isNull());
        rig.sidebar->setLayoutDirection(Qt::RightToLeft);
        QVERIFY(!rig.sidebar->grab().isNull());
        rig.sidebar->setLayoutDirection(Qt::LeftToRight);
        const QString emoji = rig.model().index(2).data().toString();
        rig.clickAt(rig.partsOf(emoji).name.center());
        QCOMPARE(rig.selectedName(), emoji);
        if (!qEnvironmentVariableIsEmpty("QUINDLE_SCREENSHOT_DIR"))
            saveScreenshot(*rig.sidebar, "sidebar-awkward-names.png");
    }

    // Makes pictures for people to look at and compares nothing. One rig walks through the states
    // in turn, so each picture builds on the steps before it.
    void screenshots()
    {
        if (qEnvironmentVariableIsEmpty("QUINDLE_SCREENSHOT_DIR"))
            QSKIP("QUINDLE_SCREENSHOT_DIR is not set");
        Rig rig;
        rig.sidebar->setFixedHeight(640);
        saveScreenshot(*rig.sidebar, "sidebar-all.png");
        rig.clickSegment("p2pFilterSegment");
        saveScreenshot(*rig.sidebar, "sidebar-p2p.png");
        rig.clickSegment("allFilterSegment");
        rig.type(QStringLiteral("Montreal"));
        saveScreenshot(*rig.sidebar, "sidebar-no-match.png");
        // Empties the search first; otherwise "Montreal" would still apply and the streaming
        // picture would show no locations.
        QTest::keyClick(&rig.search(), Qt::Key_Escape);
        rig.clickSegment("streamingFilterSegment");
        saveScreenshot(*rig.sidebar, "sidebar-streaming.png");
        rig.clickSegment("favoritesFilterSegment");
        // Tokyo is the only favourite, so toggling it takes the mark away and leaves the Favorites
        // filter with its empty text. This comes before the connection is reported, while the list
        // is not engaged.
        await(rig.servers().toggleFavorite(rig.record(QStringLiteral("Tokyo"))));
        saveScreenshot(*rig.sidebar, "sidebar-favorites-empty.png");
        rig.report(VpnStatus::connected);
        rig.clickSegment("allFilterSegment");
        saveScreenshot(*rig.sidebar, "sidebar-engaged.png");
    }
};

// Supplies main() with the application object that widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(LocationSidebarTest)
#include "tst_locationsidebar.moc"
