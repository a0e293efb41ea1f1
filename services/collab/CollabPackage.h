#pragma once
// A collaboration package: a small zip (the project file, "collab.json" and
// the window picture) and the media files that travel beside it, each named
// by a path under "Audio/" and identified by its SHA-256. Built from a copy
// of a project state; the open project is never touched. [[ gui_thread ]]

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

namespace morvellan { struct ProjectState; }

namespace collab {

inline constexpr std::int64_t kPartBytes = 52428800; // also the zip's size limit

struct PackageFile
{
    QString path;   // "Audio/..." inside the package
    QString source; // absolute path on this computer
    QString sha256;
    QString ext;    // lower case
    std::int64_t bytes = 0;
};

struct Package
{
    QString name;
    QByteArray zip; // empty when over the limit
    QString sha256;
    QList<PackageFile> files;
    int notSent = 0;
    int excluded = 0;
    int missing = 0;
    QJsonObject manifest;
};

/** Package paths given out during one build, keyed in lower case both ways. */
struct PackageNames
{
    QHash<QString, QString> bySource; // source -> package path
    QHash<QString, QString> byPath;   // package path -> source

    /** The package path of a source: the one it has, else the wanted path
        numbered ("_1", "_2", ...) until no other source holds it. */
    QString claim(const QString& source, const QString& wanted);
    /** Enters a path the project already names relatively, so that no other
        source is given it later. False when another source holds it. */
    bool reserve(const QString& source, const QString& path);
};

using ExcludeTest = std::function<bool(const QString& absolutePath)>;

bool isPackableExtension(const QString& lowerExt);
/** Adds one file to the package's files, or counts why it stays behind. */
void addPackageFile(Package& package, const QString& source, const QString& packagePath);

Package buildPackage(morvellan::ProjectState state, const QString& projectFolder, const QString& name,
                     const QJsonArray& standIns, const QList<QString>& pluginNames, const QByteArray& picturePng,
                     const ExcludeTest& excluded);

/** What a package would hold, for the send window's preview. */
struct SendPreview
{
    int files = 0;
    std::int64_t bytes = 0;
    int excluded = 0;
    int refused = 0;
    int missing = 0;
};
SendPreview previewFiles(morvellan::ProjectState state, const QString& projectFolder, const ExcludeTest& excluded);

} // namespace collab
