#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvellan"));
    QApplication::setApplicationVersion(QStringLiteral("2027.0.0"));

    QLabel window(QStringLiteral("Morvellan 2027.0.0"));
    window.setWindowTitle(QStringLiteral("Morvellan"));
    window.resize(640, 360);
    window.show();

    if (const char* ms = std::getenv("MORVELLAN_DEV_QUIT_AFTER_MS")) {
        const int delay = std::atoi(ms);
        if (delay > 0)
            QTimer::singleShot(delay, &app, &QCoreApplication::quit);
    }
    return app.exec();
}
