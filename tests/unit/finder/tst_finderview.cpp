/*
 * Checks how FindProtocolPresentation turns the state of a protocol search into what the finder
 * shows: header, button, progress line and rows. The table-driven slots read their rows from the
 * matching _data function, fill a fresh FindProtocolState with just the fields under test, and
 * compare the FinderView that view() returns. No state passes from one test to the next, and no
 * widget is created. Expected texts and colours are written out in full, so a change of wording in
 * the presentation has to be repeated here.
 */
#include "finder/FindProtocolPresentation.h"

#include <QTest>

using namespace quindle;
using namespace Qt::StringLiterals;

// The columns below carry these enums through QVariant, in addColumn as well as in QFETCH, which
// needs a declared meta-type. The macro specialises a Qt template and therefore has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(quindle::FinderPhase)
Q_DECLARE_METATYPE(quindle::FinderIcon)
Q_DECLARE_METATYPE(quindle::FinderButton::Kind)

namespace {

// The location name given to view() by the tests that are not about the name itself. The "testing"
// row of header_data repeats it inside the expected subtitle, so the two have to change together.
const QString nl = QStringLiteral("Netherlands");

} // namespace

class FinderViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labels_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("label");
        QTest::newRow("hysteria2") << "hysteria2"
                                   << "Hysteria2";
        // The home panel's protocolLabel is expected to write this name with blanks around the
        // dot, so the two labels cannot share one string.
        QTest::newRow("vless has no blanks around the dot") << "vless" << QStringLiteral("VLESS·Reality");
        QTest::newRow("openvpn_udp") << "openvpn_udp"
                                     << "OpenVPN UDP";
        QTest::newRow("openvpn_tcp") << "openvpn_tcp"
                                     << "OpenVPN TCP";
        QTest::newRow("ikev2") << "ikev2"
                               << "IKEv2";
        // A token that label() does not know falls back to IKEv2, not to an empty text or to the
        // token itself.
        QTest::newRow("anything else") << "wireguard"
                                       << "IKEv2";
    }
    void labels()
    {
        QFETCH(QString, token);
        QFETCH(QString, label);
        QCOMPARE(FindProtocolPresentation::label(token), label);
    }

    // The rows cover the three phases: an unfinished search is testing, a finished one with a
    // winner is a success, and a finished one with _noneWorked set has failed.
    void header_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("noneWorked");
        QTest::addColumn<QString>("winner");
        QTest::addColumn<FinderPhase>("phase");
        QTest::addColumn<FinderIcon>("icon");
        // Accents are compared as numbers of the form 0xRRGGBB. Qt Test checks each streamed value
        // against its column's type, so the int literals below need the uint() around them.
        QTest::addColumn<uint>("accent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<FinderButton::Kind>("buttonKind");
        QTest::addColumn<QString>("buttonLabel");
        QTest::newRow("testing") << false << false << QString() << FinderPhase::testing << FinderIcon::explore
                                 << uint(0x009FE3) << "Quindle Pathfinder"
                                 << QStringLiteral("Testing protocols on Netherlands…") << FinderButton::Kind::text
                                 << "Cancel";
        QTest::newRow("success") << true << false << "vless" << FinderPhase::success << FinderIcon::checkCircle
                                 << uint(0x00C896) << QStringLiteral("Connected via VLESS·Reality")
                                 << QStringLiteral("Set as your protocol — future connections use it directly.")
                                 << FinderButton::Kind::raised << "Done";
        QTest::newRow("none worked")
            << true << true << QString() << FinderPhase::noneWorked << FinderIcon::errorOutline << uint(0xFF9500)
            << "No protocol worked"
            << "None of the protocols reached the internet on this network. Try a different location."
            << FinderButton::Kind::raised << "Done";
    }
    void header()
    {
        QFETCH(bool, finished);
        QFETCH(bool, noneWorked);
        QFETCH(QString, winner);
        QFETCH(FinderPhase, phase);
        QFETCH(FinderIcon, icon);
        QFETCH(uint, accent);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(FinderButton::Kind, buttonKind);
        QFETCH(QString, buttonLabel);
        FindProtocolState state;
        state._finished = finished;
        state._noneWorked = noneWorked;
        // Rows without a winner leave the field at its default, so "no winner" is tested as a new
        // state has it and not as an empty token.
        if (!winner.isEmpty())
            state._winner = winner;

        const FinderView view = FindProtocolPresentation::view(state, nl);

        // Comparing whole structs makes a difference in a single field fail the row. The outer
        // parentheses are needed because the preprocessor would otherwise take the commas inside
        // the braces for further macro arguments.
        QCOMPARE(view.header, (FinderHeader{phase, icon, accent, title, subtitle}));
        QCOMPARE(view.button, (FinderButton{buttonKind, buttonLabel}));
    }

    // The location's name is the service's: one line, kept from turning the words around it.
    void testingSubtitleHoldsTheNameOnOneLine()
    {
        // The line break has to become one blank, and the right-to-left override U+202E at the end
        // has to vanish without leaving a blank before the ellipsis.
        const FinderView view = FindProtocolPresentation::view(FindProtocolState{}, QStringLiteral("New\nYork\u202E"));
        QCOMPARE(view.header.subtitle, QStringLiteral("Testing protocols on New York…"));
    }

    // Step and colour are int columns because -1 has to stand for "absent", which neither FindStep
    // nor an unsigned colour could express.
    void row_data()
    {
        QTest::addColumn<int>("step"); // -1: not tried
        QTest::addColumn<QString>("reason");
        QTest::addColumn<FinderIcon>("icon");
        QTest::addColumn<int>("colour"); // -1: the spinner's own
        QTest::addColumn<QString>("stateText");
        // An untried row shares its grey with the failed ones, so the icon and the empty text are
        // what tell them apart.
        QTest::newRow("not tried") << -1 << QString() << FinderIcon::radioEmpty << 0x98A2B3 << QString();
        QTest::newRow("testing") << int(FindStep::testing) << QString() << FinderIcon::spinner << -1
                                 << QStringLiteral("Testing…");
        QTest::newRow("works") << int(FindStep::works) << QString() << FinderIcon::checkCircle << 0x00C896 << "Works";
        QTest::newRow("failed with its reason")
            << int(FindStep::failed) << "No traffic" << FinderIcon::cancelOutline << 0x98A2B3 << "No traffic";
        // With no reason recorded the row still says something: "Unavailable" takes the place of
        // the missing text.
        QTest::newRow("failed without a reason")
            << int(FindStep::failed) << QString() << FinderIcon::cancelOutline << 0x98A2B3 << "Unavailable";
    }
    void row()
    {
        QFETCH(int, step);
        QFETCH(QString, reason);
        QFETCH(FinderIcon, icon);
        QFETCH(int, colour);
        QFETCH(QString, stateText);
        const QString token = QStringLiteral("openvpn_tcp");
        FindProtocolState state;
        state._order = {token};
        // For -1 the token gets no entry in _steps at all; being listed in _order is enough to
        // produce a row.
        if (step >= 0)
            state._steps[token] = FindStep(step);
        if (!reason.isEmpty())
            state._reasons[token] = reason;

        const FinderView view = FindProtocolPresentation::view(state, nl);

        // One known candidate is enough to replace the progress line with rows, even while that
        // candidate is untried.
        QCOMPARE(view.progressLine, std::nullopt);
        // Turns the column back into the optional the row holds: 0x00C896 becomes that colour,
        // while -1 becomes no colour, as expected of the spinner.
        const std::optional<std::uint32_t> iconColour =
            colour < 0 ? std::nullopt : std::optional(std::uint32_t(colour));
        QCOMPARE(view.rows, (QList<FinderRow>{{token, QStringLiteral("OpenVPN TCP"), icon, iconColour, stateText}}));
    }

    // The progress line is expected just while the order is empty and the search unfinished. Once
    // either changes the line is gone, even if there are no rows to take its place.
    void body_data()
    {
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QString>("progressLine"); // empty: rows instead
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("starting") << QStringList() << false << QStringLiteral("Starting…") << QStringList();
        QTest::newRow("candidates known") << QStringList{u"ikev2"_s, u"openvpn_tcp"_s} << false << QString()
                                          << QStringList{u"IKEv2"_s, u"OpenVPN TCP"_s};
        // Server data that did not load: straight from the spinner line to the end, with no rows.
        QTest::newRow("finished with nothing to try") << QStringList() << true << QString() << QStringList();
        QTest::newRow("finished") << QStringList{u"vless"_s, u"hysteria2"_s} << true << QString()
                                  << QStringList{u"VLESS·Reality"_s, u"Hysteria2"_s};
    }
    void body()
    {
        QFETCH(QStringList, order);
        QFETCH(bool, finished);
        QFETCH(QString, progressLine);
        QFETCH(QStringList, rows);
        FindProtocolState state;
        state._order = order;
        state._finished = finished;
        // No row here names a winner, so a finished search has to be one in which nothing worked.
        state._noneWorked = finished;

        const FinderView view = FindProtocolPresentation::view(state, nl);

        QCOMPARE(view.progressLine, progressLine.isEmpty() ? std::nullopt : std::optional(progressLine));
        QStringList labels;
        for (const FinderRow& row : view.rows)
            labels << row.label;
        // Compares the list as a whole, which also fixes the order: rows follow _order, not the
        // alphabet or the outcome.
        QCOMPARE(labels, rows);
    }

    // After a success the earlier transports keep their reasons and the later ones stay untried.
    void rowsAfterSuccess()
    {
        FindProtocolState state;
        state._finished = true;
        state._winner = QStringLiteral("hysteria2");
        state._order = {QStringLiteral("ikev2"), QStringLiteral("hysteria2"), QStringLiteral("openvpn_udp")};
        // openvpn_udp is left out on purpose of both maps, so its row has to come out with an
        // empty text although the search is over.
        state._steps = {{QStringLiteral("ikev2"), FindStep::failed}, {QStringLiteral("hysteria2"), FindStep::works}};
        state._reasons = {{QStringLiteral("ikev2"), QStringLiteral("Dropped")}};

        const FinderView view = FindProtocolPresentation::view(state, nl);

        QStringList texts;
        for (const FinderRow& row : view.rows)
            texts << row.stateText;
        QCOMPARE(texts, (QStringList{u"Dropped"_s, u"Works"_s, QString()}));
        QCOMPARE(view.header.title, QStringLiteral("Connected via Hysteria2"));
    }
};

// Runs on a QCoreApplication, which is enough because the view is plain data. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(FinderViewTest)
#include "tst_finderview.moc"
