#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quindle"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quindle"));
    window.setMinimumSize(900, 700);
    window.show();
    return QApplication::exec();
}
