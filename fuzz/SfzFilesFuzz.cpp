// libFuzzer target for the SFZ scanner. The bytes become up to three files
// (split at NUL bytes: "a.sfz", "b.sfz" and "c.sfz" in one folder, so includes
// reach each other); whatever they hold, the scan ends quickly, and a scan that
// stops names its reason and lists nothing.
#include "model/SfzFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const char* const names[] = {"a.sfz", "b.sfz", "c.sfz"};
    for (int i = 0; i < 3; ++i) {
        QFile file(folder.filePath(QLatin1String(names[i])));
        if (i < parts.size()) {
            if (!file.open(QIODevice::WriteOnly) || file.write(parts[i]) != parts[i].size())
                std::abort();
        } else {
            file.remove();
        }
    }
    QElapsedTimer clock;
    clock.start();
    QString error;
    const QStringList files = sfzReferencedFiles(folder.filePath(QStringLiteral("a.sfz")), &error);
    if (!error.isEmpty() && !files.isEmpty())
        std::abort();
    if (error.isEmpty() && !files.contains(QDir::cleanPath(folder.filePath(QStringLiteral("a.sfz")))))
        std::abort();
    if (clock.elapsed() > 2000)
        std::abort();
    return 0;
}
