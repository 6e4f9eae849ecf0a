// The frameless window's resize strip along its edges, and the content that reaches into it.
#include "shell/WindowEdgeResizer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

using namespace quindle;

class WindowEdgesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pressesOnControlsAreTheirs_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<int>("edges");
        // A window 900 x 700 with a scrolling page; near its bottom a button cut by the edge (the
        // settings' "Log out"), a field at the right edge, a plain text at the bottom.
        QTest::newRow("button cut by the bottom edge") << QPoint(450, 697) << 0;
        QTest::newRow("the button's label") << QPoint(430, 698) << 0;
        QTest::newRow("field at the right edge") << QPoint(897, 300) << 0;
        QTest::newRow("text at the bottom edge") << QPoint(120, 697) << int(Qt::BottomEdge);
        QTest::newRow("the page's own edge") << QPoint(2, 300) << int(Qt::LeftEdge);
        QTest::newRow("corner") << QPoint(898, 698) << int(Qt::BottomEdge | Qt::RightEdge);
        QTest::newRow("inside, on the button") << QPoint(450, 680) << 0;
    }
    void pressesOnControlsAreTheirs()
    {
        QFETCH(QPoint, press);
        QFETCH(int, edges);
        QWidget window;
        window.resize(900, 700);
        auto* scroll = new QScrollArea(&window);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setGeometry(window.rect());
        auto* page = new QWidget;
        page->resize(900, 760);
        scroll->setWidget(page);
        auto* button = new QPushButton(QStringLiteral("Log out"), page);
        button->setGeometry(380, 670, 140, 50);
        auto* label = new QLabel(QStringLiteral("Log out"), button);
        label->setGeometry(40, 20, 60, 20);
        (new QLineEdit(page))->setGeometry(700, 280, 200, 40);
        (new QLabel(QStringLiteral("Version 1.0"), page))->setGeometry(100, 680, 100, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(int(WindowEdgeResizer::edgesToDrag(window, press)), edges);
    }
};

QTEST_MAIN(WindowEdgesTest)
#include "tst_windowedges.moc"
