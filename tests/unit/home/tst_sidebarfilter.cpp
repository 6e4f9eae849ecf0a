// Which locations the sidebar shows for a filter and a search, what stands in for an empty list,
// which location choosing a filter selects, and which row counts as the selected one.
#include "home/LocationListModel.h"
#include "home/SidebarFilter.h"

#include <QTest>

#include <algorithm>
#include <numeric>

using namespace quindle;

namespace {

// Rows of the table fill this by position. The two flags sit side by side with the same type, so
// swapping them in a row would compile and silently change what the filters are expected to show.
struct Place {
    // Also the key for favourites. Characters 3 to 5 are the short name that favoritesOf()
    // matches, so a new row needs a two-letter prefix, a dash and three letters of its own.
    const char* domain;
    const char* name;
    const char* code;
    const char* city;
    const char* country;
    bool p2p;
    bool streaming;
};

// In list order. The first P2P location (Amsterdam) is not the first streaming one (New York).
const Place places[] = {
    {"de-ber.example.net", "Berlin", "DE", "Berlin", "Germany", false, false},
    {"us-nyc.example.net", "New York", "US", "New York", "United States", false, true},
    {"nl-ams.example.net", "Amsterdam", "NL", "Amsterdam", "Netherlands", true, false},
    {"de-fra.example.net", "Frankfurt", "DE", "Frankfurt", "Germany", true, true},
    {"se-sto.example.net", "Stockholm", "SE", "Stockholm", "Sweden", true, false},
    {"mx-mex.example.net", "Ciudad de México", "MX", "Mexico City", "Mexico", false, false},
    {"ca-yul.example.net", "Canada East", "CA", "Montreal", "Canada", false, false},
    {"xx-unk.example.net", "Unlisted Relay", "", "", "", false, false},
};

// Builds new records on each call, so two calls give equal texts but different objects. A test
// that cares which record is selected has to take it from the same list it puts in the state.
QList<VpnServerPtr> placeList(bool withMarks = true)
{
    QList<VpnServerPtr> list;
    for (const Place& place : places) {
        VpnServer server{.domain = QString::fromUtf8(place.domain),
                         .ip = QStringLiteral("192.0.2.1"),
                         .name = QString::fromUtf8(place.name),
                         .countryCode = QString::fromUtf8(place.code),
                         .city = QString::fromUtf8(place.city),
                         .country = QString::fromUtf8(place.country)};
        // The flags can only be taken away here: Frankfurt has both in the table and neither when
        // withMarks is false.
        server.p2p = withMarks && place.p2p;
        server.streaming = withMarks && place.streaming;
        list << share(std::move(server));
    }
    return list;
}

// The favourites as short names ("ber sto") to domains.
QSet<QString> favoritesOf(const QString& shortNames)
{
    // A set forgets the order of the short names, so "sto ber" and "ber sto" give the same
    // favourites and any order in a result must come from the list.
    QSet<QString> favorites;
    for (const QString& name : shortNames.split(u' ', Qt::SkipEmptyParts)) {
        // For "de-ber.example.net" the three characters after "de-" are "ber". A short name that
        // fits no place is dropped without a warning, so a typo shows up only as a missing
        // favourite.
        for (const Place& place : places) {
            if (QString::fromUtf8(place.domain).mid(3, 3) == name)
                favorites.insert(QString::fromUtf8(place.domain));
        }
    }
    return favorites;
}

// Hands back the list's own pointer, not a copy of the record, and the first one if a name occurs
// twice; null when no name fits.
VpnServerPtr byName(const QList<VpnServerPtr>& list, const QString& name)
{
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const VpnServerPtr& server) { return server->name == name; });
    return found == list.end() ? nullptr : *found;
}

// The rows are indexes into this state's list and are not checked, so they must come from a call
// with the same state. Their order is kept, which lets the tests compare order as well as content.
QStringList namesAt(const ServerListState& state, const std::vector<qsizetype>& rows)
{
    QStringList names;
    for (const qsizetype row : rows)
        names << state.serverList[row]->name;
    return names;
}

// Parts are not trimmed: a blank after a comma would become part of the next name. An empty text
// gives an empty list.
QStringList names(const char* commaSeparated)
{
    return QString::fromUtf8(commaSeparated).split(u',', Qt::SkipEmptyParts);
}

} // namespace

class SidebarFilterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The search looks at name, country code and country only, as a substring of the lower-cased
    // texts; the query arrives lower-cased but untrimmed.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty keeps all") << QString()
                                         << names("Berlin,New York,Amsterdam,Frankfurt,Stockholm,Ciudad de México,"
                                                  "Canada East,Unlisted Relay");
        // Found through "Germany"; neither name nor code of the two contains it.
        QTest::newRow("country") << "ger" << names("Berlin,Frankfurt");
        // Berlin and Frankfurt match by the code DE, Stockholm by "sweden" and the last by the
        // middle word of its name.
        QTest::newRow("code and inside words") << "de" << names("Berlin,Frankfurt,Stockholm,Ciudad de México");
        // Trimming the query would give the four hits of "de". Joining the fields with blanks
        // would also go wrong, as "berlin de germany" contains " de".
        QTest::newRow("leading blank") << " de" << names("Ciudad de México");
        QTest::newRow("trailing blank") << "de " << names("Ciudad de México");
        // Montreal is the city of Canada East, whose name, code and country all lack the word.
        QTest::newRow("city only") << "montreal" << QStringList();
        QTest::newRow("domain not searched") << "example" << QStringList();
        QTest::newRow("accented name") << QString::fromUtf8("méx") << names("Ciudad de México");
        // "United States" does not contain "us", so only the code can bring this hit.
        QTest::newRow("code") << "us" << names("New York");
        QTest::newRow("no match") << "zzz" << QStringList();
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        const ServerListState state{placeList(), nullptr, {}};
        SidebarFilter filter;
        QCOMPARE(namesAt(state, filter.shownRows(state, filterKeys::all.toString(), query)), expected);
    }

    // The filter narrows first, the search then; an empty result has its own text per filter.
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("favorites");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("emptyText");
        // The text depends on the filter alone, not on why the list is empty.
        const QString noFavorites = QStringLiteral("No favorite locations yet");
        const QString noneFound = QStringLiteral("No locations found");
        QTest::newRow("favorites, none marked") << "favorites"
                                                << ""
                                                << "" << QStringList() << noFavorites;
        // The favourites are named in the opposite order to show that the result follows the list.
        QTest::newRow("favorites in list order") << "favorites"
                                                 << ""
                                                 << "sto ber" << names("Berlin,Stockholm") << noFavorites;
        // Berlin is a favourite here and only the search hides it, yet the text stays that of the
        // favourites filter.
        QTest::newRow("favorites, search hides them") << "favorites"
                                                      << "zzz"
                                                      << "ber" << QStringList() << noFavorites;
        QTest::newRow("favorites and search") << "favorites"
                                              << "swe"
                                              << "ber sto" << names("Stockholm") << noFavorites;
        QTest::newRow("p2p") << "p2p"
                             << ""
                             << "" << names("Amsterdam,Frankfurt,Stockholm") << noneFound;
        // The search alone would find Berlin too, which is not P2P.
        QTest::newRow("p2p and search") << "p2p"
                                        << "ger"
                                        << "" << names("Frankfurt") << noneFound;
        // The favourite Berlin must have no effect under another filter.
        QTest::newRow("streaming") << "streaming"
                                   << ""
                                   << "ber" << names("New York,Frankfurt") << noneFound;
        // "swe" finds Stockholm, which lacks the streaming flag.
        QTest::newRow("streaming, no match") << "streaming"
                                             << "swe"
                                             << "" << QStringList() << noneFound;
        QTest::newRow("all, no match") << "all"
                                       << "zzz"
                                       << "ber" << QStringList() << noneFound;
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, query);
        QFETCH(QString, favorites);
        QFETCH(QStringList, expected);
        QFETCH(QString, emptyText);
        const ServerListState state{placeList(), nullptr, favoritesOf(favorites)};
        SidebarFilter shown;
        QCOMPARE(namesAt(state, shown.shownRows(state, filter, query)), expected);
        // Checked for rows with results too, since the text is asked for by filter without looking
        // at the list.
        QCOMPARE(SidebarFilter::emptyText(filter), emptyText);
    }

    // The search keys follow the list: a re-sorted or replaced list must not be searched with the
    // keys of the one before.
    void searchFollowsNewList()
    {
        // One object serves all the steps below on purpose: a new one for each list could not show
        // keys left over from an earlier call.
        SidebarFilter filter;
        const QString all = filterKeys::all.toString();
        const ServerListState first{placeList(), nullptr, {}};
        QCOMPARE(namesAt(first, filter.shownRows(first, all, QStringLiteral("ger"))), names("Berlin,Frankfurt"));

        // Copies the pointers, so the records are the same and only their positions change. Berlin
        // and Frankfurt were rows 0 and 3; with the old keys those rows would now name Unlisted
        // Relay and Stockholm.
        QList<VpnServerPtr> reversed = first.serverList;
        std::reverse(reversed.begin(), reversed.end());
        const ServerListState resorted = first.copyWith(reversed);
        QCOMPARE(namesAt(resorted, filter.shownRows(resorted, all, QStringLiteral("ger"))), names("Frankfurt,Berlin"));

        // Only Berlin and New York remain. Keys kept from the reversed list would match "de" at
        // rows 2, 3, 4 and 7, all past the end of this one.
        const ServerListState shorter{first.serverList.mid(0, 2), nullptr, {}};
        QCOMPARE(namesAt(shorter, filter.shownRows(shorter, all, QStringLiteral("de"))), names("Berlin"));
        const ServerListState empty{};
        QVERIFY(filter.shownRows(empty, all, QStringLiteral("de")).empty());
    }

    // Choosing P2P or Streaming moves a selection that lacks the property to the first location of
    // the whole list that has it; anything else leaves the selection alone.
    void selectionForFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("selected"); // empty: nothing selected
        QTest::addColumn<bool>("withMarks");   // false: no location has either property
        QTest::addColumn<QString>("expected"); // empty: the selection stays
        QTest::newRow("p2p, selection lacks it") << "p2p"
                                                 << "Berlin" << true << "Amsterdam";
        // Amsterdam comes earlier in the list, but a selection that already fits is not moved to
        // it.
        QTest::newRow("p2p, selection has it") << "p2p"
                                               << "Stockholm" << true << "";
        QTest::newRow("p2p, nothing selected") << "p2p"
                                               << "" << true << "Amsterdam";
        // Amsterdam is P2P, which does not count for this filter; New York is the first with the
        // streaming flag.
        QTest::newRow("streaming, selection lacks it") << "streaming"
                                                       << "Amsterdam" << true << "New York";
        QTest::newRow("streaming, selection has it") << "streaming"
                                                     << "Frankfurt" << true << "";
        // With no candidate the answer is null, which means leaving Berlin selected, not clearing
        // the selection.
        QTest::newRow("p2p, none has it") << "p2p"
                                          << "Berlin" << false << "";
        QTest::newRow("streaming, none has it") << "streaming"
                                                << "" << false << "";
        // Berlin stays although the state holds no favourites at all.
        QTest::newRow("favorites") << "favorites"
                                   << "Berlin" << true << "";
        QTest::newRow("all") << "all"
                             << "Berlin" << true << "";
    }
    void selectionForFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, selected);
        QFETCH(bool, withMarks);
        QFETCH(QString, expected);
        // Kept in a variable because the selection, the state and the final check must all refer
        // to the same records.
        const QList<VpnServerPtr> list = placeList(withMarks);
        // A misspelt name would also give null here and quietly turn the row into the case with
        // nothing selected.
        const ServerListState state{list, selected.isEmpty() ? nullptr : byName(list, selected), {}};
        const VpnServerPtr choice = SidebarFilter::selectionFor(filter, state);
        // Null becomes a null string, which Qt compares as equal to the empty one in the table.
        QCOMPARE(choice ? choice->name : QString(), expected);
        if (choice) // one of the list's own records, so the row shows it as selected
            QVERIFY(list.contains(choice));
    }

    // The selected row is the row of the selected record itself: another record of the same
    // location (a duplicate in the backend's answer) is not selected with it.
    void selectedRowIsTheRecordItself()
    {
        QList<VpnServerPtr> list = placeList();
        // A copy of Amsterdam with the same values in every field, so only the identity of the
        // object can tell the two apart.
        const VpnServerPtr twin = share(VpnServer(*list[2]));
        // Placed after the original, so a lookup by domain or name would stop at row 2 and fail
        // the test.
        list.insert(3, twin);
        LocationListModel model;
        // Nine zeros, then filled with 0 to 8: every location is shown, and a row number equals
        // its index in the list.
        std::vector<qsizetype> rows(std::size_t(list.size()));
        std::iota(rows.begin(), rows.end(), 0);
        model.show(ServerListState{list, twin, {}}, rows);
        QCOMPARE(model.selectedRow(), 3);
        // Goes through all rows so that row 2, the original, is also seen to be unselected.
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(model.index(row).data(LocationListModel::SelectedRole).toBool(), row == 3);
    }
};

// Runs with a QCoreApplication only, so tests added here cannot create widgets.
QTEST_GUILESS_MAIN(SidebarFilterTest)
#include "tst_sidebarfilter.moc"
