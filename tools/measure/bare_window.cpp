// The yardstick for start-up: a bare Qt Widgets program, nothing but an application and a plain window
// of the client's start size, in a binary of its own that links Qt Widgets and nothing else. It runs
// until it is ended (first_pixels.py times it from outside, at the display).

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quindle"));
    window.resize(900, 700);
    window.show();
    return QApplication::exec();
}
