/*
 * Builds package folders on disk: manifest supplies the JSON text, and makePackage writes it and
 * the listed files through writeFile, which creates missing parent folders first.
 */
#pragma once
// Small package folders on disk for the package tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace pkgtest {

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

/** A manifest with the required keys; `extra` is spliced in as more keys. */
inline QByteArray manifest(const QString& id, const QString& provides = QString(), const QString& extra = QString())
{
    // `provides` goes between the brackets as it is, so it must already be JSON array content. The
    // comma before `extra` is added only when there is something to follow it, since a trailing
    // comma would break the JSON.
    QString text = QStringLiteral(R"({"format":"morvellan.package","formatVersion":1,"id":"%1","name":"%1",)"
                                  R"("version":"1.0","author":"A","provides":[%2]%3})")
                       .arg(id, provides, extra.isEmpty() ? QString() : QStringLiteral(",") + extra);
    return text.toUtf8();
}

inline QString makePackage(const QString& root, const QString& folderName, const QByteArray& manifestBytes,
                           const QStringList& files = {})
{
    const QString folder = root + QLatin1Char('/') + folderName;
    writeFile(folder + QStringLiteral("/manifest.json"), manifestBytes);
    for (const QString& f : files)
        writeFile(folder + QLatin1Char('/') + f, "{}");
    return folder;
}

} // namespace pkgtest
