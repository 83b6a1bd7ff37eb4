#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Sorvane"));
    window.resize(1180, 760);
    window.show();
    return app.exec();
}
