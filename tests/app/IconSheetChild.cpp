// Stands in for one single-scale icon sheet run of the program:
//   iconsheet_child --icon-sheet <out> --icon-sheet-single [pass-through...]
// Writes a 100x50 picture times QT_SCALE_FACTOR. ICONSHEET_HANG names a scale
// that never finishes, ICONSHEET_NOPIC one that writes nothing, and
// ICONSHEET_EXPECT the pass-through arguments every run must get.
#include <QGuiApplication>
#include <QImage>
#include <QStringList>
#include <QThread>

int main(int argc, char** argv)
{
    const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR");
    qunsetenv("QT_SCALE_FACTOR");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 3 || args[0] != QLatin1String("--icon-sheet") || args[2] != QLatin1String("--icon-sheet-single"))
        return 2;
    if (scale == qEnvironmentVariable("ICONSHEET_HANG"))
        QThread::sleep(60);
    if (scale == qEnvironmentVariable("ICONSHEET_NOPIC"))
        return 0;
    if (args.mid(3).join(QLatin1Char(' ')) != qEnvironmentVariable("ICONSHEET_EXPECT"))
        return 3;
    const double f = scale.toDouble();
    QImage image(int(100 * f), int(50 * f), QImage::Format_RGB32);
    image.fill(Qt::white);
    return image.save(args[1]) ? 0 : 4;
}
