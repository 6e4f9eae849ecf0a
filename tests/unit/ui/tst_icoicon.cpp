/*
 * Checks iconFromIco against Qt's own icon reader, on the shipped assets and on files derived from
 * one of them. The first test wants the assets read without an image-format plug-in being mapped
 * into the process; later tests build a QIcon from the same path and compare sizes, and for the
 * shipped icons pixels too. Because those comparisons make Qt load its reader, the plug-in test
 * has to stay first among the slots, which QTest runs in order of declaration.
 */
#include "indicators/TrayPresentation.h"
#include "theme/Fonts.h"
#include "widgets/IcoIcon.h"

#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace quindle;

namespace {

// The image-format plug-ins mapped into this process; the first test runs before anything else
// could have asked Qt's image reader about a file of unknown kind.
QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QStringList plugins;
    if (!maps.open(QIODevice::ReadOnly))
        return plugins;
    // A library is mapped in several segments, each with its own line, so a name already listed is
    // skipped. The text kept starts at the last slash, as in "/libqico.so".
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/") && !plugins.contains(QString::fromUtf8(line.mid(line.lastIndexOf('/')))))
            plugins << QString::fromUtf8(line.mid(line.lastIndexOf('/')));
    return plugins;
}

QByteArray assetBytes(const QString& asset)
{
    // A resource that cannot be opened gives an empty array.
    QFile file(tray::assetResource(asset));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class IcoIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { initAssets(); }

    void readsNoPluginForTheShippedIcons()
    {
        // Without this check a missing map would give an empty list, and the final comparison
        // would pass without having looked at anything.
        if (!QFile::exists(QStringLiteral("/proc/self/maps")))
            QSKIP("no process map to read here");
        for (const QString& asset :
             {tray::assets::appIcon, tray::assets::connectedIcon, tray::assets::connectedOverlay})
            QVERIFY(!iconFromIco(tray::assetResource(asset)).isNull());
        QCOMPARE(loadedImagePlugins(), QStringList());
    }

    // Every size Qt's own reader finds, with the same pixels.
    void sameSizesAndPixelsAsQtsReader_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::newRow("application") << tray::assets::appIcon;
        QTest::newRow("connected") << tray::assets::connectedIcon;
        QTest::newRow("overlay") << tray::assets::connectedOverlay;
    }
    void sameSizesAndPixelsAsQtsReader()
    {
        QFETCH(QString, asset);
        const QIcon ours = iconFromIco(tray::assetResource(asset));
        const QIcon qts(tray::assetResource(asset));
        QVERIFY(!qts.availableSizes().isEmpty());
        QCOMPARE(ours.availableSizes(), qts.availableSizes());
        // Both images are brought to one format, so a difference in how the pixels are stored does
        // not count as a difference in the picture.
        for (const QSize& size : qts.availableSizes())
            QCOMPARE(ours.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                     qts.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
    }

    // A file this reading does not follow goes to Qt's reader whole, which reads what it can of it.
    void otherFilesGoToQtsReader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        const QByteArray icon = assetBytes(tray::assets::connectedOverlay);
        QByteArray pastTheEnd = icon;
        // An .ico file starts with a 6-byte header followed by 16-byte directory entries, and
        // bytes 12 to 15 of an entry hold its image's offset. The first entry is pointed at
        // icon.size(), one byte beyond the last.
        qToLittleEndian<quint32>(quint32(icon.size()), pastTheEnd.data() + 6 + 12);
        QByteArray notPng = icon;
        // Follows the first entry's offset to its image and overwrites the first byte, which
        // breaks the PNG signature and leaves the directory as it was.
        notPng[qFromLittleEndian<quint32>(icon.constData() + 6 + 12)] = 'x';
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not an icon") << QByteArrayLiteral("GIF89a") << false;
        QTest::newRow("directory only") << icon.first(6 + 16) << false;
        QTest::newRow("an entry past the end") << pastTheEnd << true;
        QTest::newRow("an entry not PNG") << notPng << true;
    }
    void otherFilesGoToQtsReader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("icon.ico"));
        // For the "missing" row nothing is written, so the path names a file that does not exist.
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        const QIcon icon = iconFromIco(path);
        QCOMPARE(!icon.availableSizes().isEmpty(), readable);
        QCOMPARE(icon.availableSizes(), QIcon(path).availableSizes());
    }
};

QTEST_MAIN(IcoIconTest)
#include "tst_icoicon.moc"
