#include "AppRig.h"
#include "shell/CaptionStrip.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QTest>

#include <atomic>

using namespace quindle;

namespace {

// Qt's font database reports every font it matches (and every font it adds) under these categories;
// a text drawn or measured in a font of the system's cannot go without one.
std::atomic<int> fontLookups{0};
QtMessageHandler previousHandler = nullptr;

void countFontLookups(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category).startsWith("qt.text.font")) {
        ++fontLookups;
        return;
    }
    previousHandler(type, context, message);
}

} // namespace

// The first frame (the window with its caption strip and the splash) is made and painted without a
// single font: on Linux any font would wait for fontconfig's configuration to be read first.
class FirstFrameTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFirstFrameLooksUpNoFont()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.*.debug=true"));
        previousHandler = qInstallMessageHandler(countFontLookups);
        test::AppRig rig;
        // As the process shows it: the window shown and its first frame painted, before the event loop
        // runs again.
        QVERIFY(rig.window()->isVisible());
        const QImage frame = rig.window()->grab().toImage();
        QVERIFY(!frame.isNull());
        QCOMPARE(fontLookups.load(), 0);

        // Once the event loop runs the caption's title comes, in the platform's default font: a lookup
        // this test sees.
        auto* title = rig.window()->caption()->findChild<QLabel*>(QStringLiteral("captionTitle"));
        QVERIFY(title && !title->isVisible());
        QTRY_VERIFY(title->isVisible());
        QTRY_VERIFY(fontLookups.load() > 0);
        qInstallMessageHandler(previousHandler);
    }
};

QTEST_MAIN(FirstFrameTest)
#include "tst_firstframe.moc"
