#pragma once
// Small fixtures for the library tests: sound files made by the usual
// command-line tools, ZIP archives made by Python, plain files and folders,
// a fresh folder per test and the artefacts folder for pictures.

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace libtest {

inline QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

/** A new empty folder inside the sandbox. */
inline QString freshFolder(const QString& what)
{
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/") + what
        + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

inline void writeFile(const QString& path, const QByteArray& bytes = QByteArray())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

/** Runs a tool; true when it ran and exited 0. */
inline bool run(const QString& program, const QStringList& args, const QString& workDir = QString())
{
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return false;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

/** A ZIP archive of (name, bytes) entries written by Python's zipfile; a name
    ending in "@link" becomes a symbolic link entry. */
inline bool makeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
    for (const auto& [name, bytes] : entries) {
        if (name.endsWith(QLatin1String("@link"))) {
            script += QStringLiteral("i = zipfile.ZipInfo(%1)\ni.external_attr = 0o120777 << 16\nz.writestr(i, %2)\n")
                          .arg(QLatin1String("'") + name.chopped(5) + QLatin1String("'"),
                               QLatin1String("bytes.fromhex('") + QString::fromLatin1(bytes.toHex()) + QLatin1String("')"));
            continue;
        }
        script += QStringLiteral("z.writestr(%1, bytes.fromhex('%2'))\n")
                      .arg(QLatin1String("'") + name + QLatin1String("'"), QString::fromLatin1(bytes.toHex()));
    }
    script += QStringLiteral("z.close()\n");
    const QString file = path + QStringLiteral(".py");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(script.toUtf8());
    }
    const bool ok = run(QStringLiteral("python3"), { file, path });
    QFile::remove(file);
    return ok;
}

/** Waits through the event loop until the test holds (at most 20 s). */
inline bool waitFor(const std::function<bool()>& test)
{
    QElapsedTimer clock;
    clock.start();
    while (!test()) {
        if (clock.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace libtest
