// Helpers shared by the fuzz drivers: a scratch folder kept for the run and
// whole-file writes that abort the run when the disk refuses them.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzfiles {

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

/** A folder that lives as long as the run. */
inline QString scratch()
{
    static QTemporaryDir folder;
    return folder.path();
}

inline QString write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    return path;
}

/** A QCoreApplication for readers that ask for one (settings, names). */
template <typename App = QCoreApplication>
inline App& application(const char* name)
{
    static int argc = 1;
    static char programName[64];
    static char* argv[] = {programName, nullptr};
    static App* app = [name] {
        qstrncpy(programName, name, sizeof programName);
        return new App(argc, argv);
    }();
    return *app;
}

} // namespace fuzzfiles
