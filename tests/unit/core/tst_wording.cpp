#include "core/ElapsedTime.h"
#include "core/Failure.h"
#include "core/UserFacingError.h"

#include <QTest>

#include <functional>
#include <stdexcept>

using namespace quindle;

using Thrower = std::function<void()>;
// Test columns pass through QVariant, so the function type has to be known as a metatype before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(Thrower)

// What a handler has caught; null when there was nothing to catch.
using Caught = std::function<std::exception_ptr()>;
Q_DECLARE_METATYPE(Caught)

namespace {

template <typename Thrown> Caught caught(Thrown thrown)
{
    return [thrown] { return std::make_exception_ptr(thrown); };
}

// Failures of other layers derive from these; the kind they derive from decides their words.
class StoreFailure : public Failure {
public:
    using Failure::Failure;
};
class ResolveTimeout : public TimeoutFailure {
public:
    using TimeoutFailure::TimeoutFailure;
};

} // namespace

class WordingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void userFacingError_data()
    {
        QTest::addColumn<Thrower>("raise");
        QTest::addColumn<QString>("text");
        const QString noNet = QStringLiteral("No internet connection. Please check your network and try again.");
        const QString timedOut = QStringLiteral("The request timed out. Please try again in a moment.");
        QTest::newRow("socket") << Thrower([] { throw SocketFailure(QStringLiteral("Connection refused")); }) << noNet;
        QTest::newRow("time-out with its own message")
            << Thrower([] { throw TimeoutFailure(QStringLiteral("Exception: gave up after 20 s")); }) << timedOut;
        QTest::newRow("malformed data") << Thrower([] { throw FormatFailure(QStringLiteral("bad")); })
                                        << QStringLiteral("Received an unexpected response from the server.");
        QTest::newRow("tls") << Thrower([] { throw TlsFailure(QStringLiteral("handshake")); })
                             << QStringLiteral("Couldn't establish a secure connection. Please try again.");
        QTest::newRow("http protocol") << Thrower([] { throw HttpProtocolFailure(QStringLiteral("broken")); })
                                       << QStringLiteral("Network error. Please try again.");
        QTest::newRow("raised with a message")
            << Thrower([] { throw Failure(QStringLiteral("Sign-in failed")); }) << QStringLiteral("Sign-in failed");
        QTest::newRow("prefix only removed once")
            << Thrower([] { throw Failure(QStringLiteral("Exception: twice")); }) << QStringLiteral("Exception: twice");
        QTest::newRow("other exception") << Thrower([] { throw std::runtime_error("disk full"); })
                                         << QStringLiteral("disk full");
    }

    void userFacingError()
    {
        QFETCH(Thrower, raise);
        QFETCH(QString, text);
        try {
            raise();
            // Reached only when the row's function returns normally; without it such a row would
            // pass with nothing compared.
            QFAIL("nothing thrown");
        } catch (const std::exception& failure) {
            QCOMPARE(quindle::userFacingError(failure), text);
            // The pointer form has to be checked inside the handler, because
            // std::current_exception gives null once the handler has been left.
            QCOMPARE(quindle::userFacingError(std::current_exception()), text);
        }
    }

    void wordings_data()
    {
        QTest::addColumn<Caught>("raise");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("textForm");
        QTest::addColumn<QString>("reason");
        const QString lost = QStringLiteral("Connection refused");
        QTest::newRow("socket") << caught(SocketFailure(lost))
                                << QStringLiteral("No internet connection. Please check your network and try again.")
                                << QStringLiteral("SocketException: Connection refused") << lost;
        QTest::newRow("time-out") << caught(TimeoutFailure(QStringLiteral("after 20 s")))
                                  << QStringLiteral("The request timed out. Please try again in a moment.")
                                  << QStringLiteral("TimeoutException: after 20 s") << QStringLiteral("after 20 s");
        QTest::newRow("derived from a time-out")
            << caught(ResolveTimeout(QStringLiteral("dns")))
            << QStringLiteral("The request timed out. Please try again in a moment.")
            << QStringLiteral("TimeoutException: dns") << QStringLiteral("dns");
        QTest::newRow("malformed data") << caught(FormatFailure(QStringLiteral("bad")))
                                        << QStringLiteral("Received an unexpected response from the server.")
                                        << QStringLiteral("FormatException: bad") << QStringLiteral("bad");
        QTest::newRow("tls") << caught(TlsFailure(QStringLiteral("handshake")))
                             << QStringLiteral("Couldn't establish a secure connection. Please try again.")
                             << QStringLiteral("HandshakeException: handshake") << QStringLiteral("handshake");
        QTest::newRow("http protocol") << caught(HttpProtocolFailure(QStringLiteral("broken")))
                                       << QStringLiteral("Network error. Please try again.")
                                       << QStringLiteral("HttpException: broken") << QStringLiteral("broken");
        QTest::newRow("raised with a message")
            << caught(Failure(QStringLiteral("Failed to start VPN: x"))) << QStringLiteral("Failed to start VPN: x")
            << QStringLiteral("Exception: Failed to start VPN: x") << QStringLiteral("Failed to start VPN: x");
        QTest::newRow("another layer's failure")
            << caught(StoreFailure(QStringLiteral("locked"))) << QStringLiteral("locked")
            << QStringLiteral("Exception: locked") << QStringLiteral("locked");
        QTest::newRow("message that looks like a text form")
            << caught(Failure(QStringLiteral("Exception: twice"))) << QStringLiteral("Exception: twice")
            << QStringLiteral("Exception: Exception: twice") << QStringLiteral("Exception: twice");
        QTest::newRow("other exception") << caught(std::runtime_error("disk full")) << QStringLiteral("disk full")
                                         << QStringLiteral("disk full") << QStringLiteral("disk full");
        QTest::newRow("other exception worded like ours")
            << caught(std::runtime_error("Exception: disk full")) << QStringLiteral("disk full")
            << QStringLiteral("Exception: disk full") << QStringLiteral("Exception: disk full");
        QTest::newRow("not an exception")
            << caught(42) << QStringLiteral("Something went wrong. Please try again.")
            << QStringLiteral("Exception: unknown failure") << QStringLiteral("unknown failure");
        QTest::newRow("nothing caught") << Caught([] { return std::exception_ptr(); })
                                        << QStringLiteral("Something went wrong. Please try again.")
                                        << QStringLiteral("Exception: unknown failure")
                                        << QStringLiteral("unknown failure");
    }

    void wordings()
    {
        QFETCH(Caught, raise);
        QFETCH(QString, sentence);
        QFETCH(QString, textForm);
        QFETCH(QString, reason);
        const std::exception_ptr failure = raise();
        QCOMPARE(quindle::userFacingError(failure), sentence);
        QCOMPARE(quindle::userFacingError(failure, FailureWording::textForm), textForm);
        QCOMPARE(quindle::userFacingError(failure, FailureWording::reason), reason);
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            // Caught by reference, the same failure reads the same.
            QCOMPARE(quindle::userFacingError(error), sentence);
            QCOMPARE(quindle::userFacingError(error, FailureWording::textForm), textForm);
            QCOMPARE(quindle::userFacingError(error, FailureWording::reason), reason);
            QCOMPARE(quindle::failureText(error), textForm);
        } catch (...) {
        }
    }

    void failureText()
    {
        QCOMPARE(Failure(QStringLiteral("Failed to start VPN: x")).text(),
                 QStringLiteral("Exception: Failed to start VPN: x"));
    }

    void elapsedText_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << QStringLiteral("0:00");
        // A start that lies ahead of the present, as after a clock change, counts as zero and
        // never gives a minus sign.
        QTest::newRow("start 5 s in the future") << qint64(-5000) << QStringLiteral("0:00");
        // Part seconds are cut off, not rounded: 7,900 ms is 0:07, not 0:08.
        QTest::newRow("seven seconds") << qint64(7'900) << QStringLiteral("0:07");
        QTest::newRow("12:30") << qint64((12 * 60 + 30) * 1000) << QStringLiteral("12:30");
        // The last value without an hour field. One second later the hour appears and the minutes
        // are padded to two digits, giving 1:00:00.
        QTest::newRow("59:59") << qint64((59 * 60 + 59) * 1000) << QStringLiteral("59:59");
        QTest::newRow("one hour") << qint64(3600 * 1000) << QStringLiteral("1:00:00");
        QTest::newRow("1:02:09") << qint64((3600 + 2 * 60 + 9) * 1000) << QStringLiteral("1:02:09");
        // Hours keep counting past a day; they do not wrap to 3:00:00.
        QTest::newRow("27 hours") << qint64(27LL * 3600 * 1000) << QStringLiteral("27:00:00");
    }

    void elapsedText()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        // The 123 ms matter: 7,900 ms later the clock reads 14:07:17.023. Subtracting the
        // displayed seconds would give 8, while the true difference is still 7 full seconds.
        const QDateTime start(QDate(2026, 3, 5), QTime(14, 7, 9, 123));
        QCOMPARE(quindle::elapsedText(start, start.addMSecs(elapsedMs)), text);
    }
};

QTEST_GUILESS_MAIN(WordingTest)
#include "tst_wording.moc"
