#pragma once

// Package archives (".mvpkg", zip): the directory check before anything is
// unpacked, install into the packages home and export of a package folder.

#include "ui/theme/PackageServices.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace PackageInstall {

struct Result
{
    bool ok = false;
    QString id;
    QString name;
    QString message;
    bool cancelled = false;
};

struct ArchiveEntry
{
    QString name;
    qint64 uncompressedSize = 0;
    qint64 compressedSize = 0;
    bool isDir = false;
};

constexpr qint64 kMaxArchiveBytes = 64ll << 20;
constexpr qint64 kMaxEntryBytes = 32ll << 20;
constexpr qint64 kMaxTotalBytes = 256ll << 20;
constexpr int kMaxEntries = 4096;
constexpr int kScriptApiLevel = 14;

/** Reads the central directory of a zip held in memory; nothing is inflated. */
bool listArchiveEntries(const QByteArray& bytes, QList<ArchiveEntry>& entries, QString* message);

bool checkEntryPath(const QString& path, QString* message);

/** Lists and checks the entries; `carriesCode` tells whether scripts or skin Lua are inside. */
bool checkArchive(const QByteArray& bytes, QList<ArchiveEntry>& entries, bool& carriesCode, QString* message);

/** Every picture under the folder opens and stays within 4 MiB and 4096 pixels a side. */
bool checkAssets(const QString& folder, QString* message);

/** Whether the package declares code that runs: scripts, or a skin with Lua. */
bool declaresScripts(const Packages::Package& package);

/** Whether any file below the folder ends in ".lua" (any case). */
bool holdsLuaFile(const QString& folder);

/** Whether installing the package asks first: declared code, a "scripts"
    permission, or any Lua file in its folder whatever the manifest says. */
bool carriesScripts(const Packages::Package& package);

using Confirm = std::function<bool(const Packages::Package&)>;

Result installFromArchive(const QString& archivePath, const Confirm& confirm);

Result exportToArchive(const Packages::Package& package, const QString& targetPath);

bool copyFolder(const QString& source, const QString& destination);

/** Test seam: makes the move of the unpacked folder into the home fail. */
std::function<bool(const QString& from, const QString& to)>& moveHook();

} // namespace PackageInstall
