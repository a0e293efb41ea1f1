#pragma once
// Paths stored in projects may come from Windows: drive letters ("D:/Old",
// "D:\Old"), UNC shares ("\\host\share") and backslashes. Qt on Linux treats
// all of those as relative names with odd characters, so every place that
// resolves a stored path goes through these helpers.

#include <QString>
#include <QStringList>

namespace winpath {

/** Backslashes turned into slashes. */
QString toSlashes(const QString& path);

/** "X:/", "X:\" or a UNC "\\host\" / "//host/" prefix. */
bool isWindowsAbsolute(const QString& path);

/** Absolute here or on Windows: a native absolute path or a Windows one. */
bool isAbsoluteAnyPlatform(const QString& path);

/** Slashes, then QDir::cleanPath. */
QString clean(const QString& path);

/** Last component, with either separator. */
QString fileName(const QString& path);

/** Components split at either separator, empty parts dropped. */
QStringList components(const QString& path);

/** A stored path resolved against a folder: empty for an empty path; the cleaned
    path when it is absolute (either platform) or the folder is empty; otherwise the
    cleaned join of folder and path. */
QString resolve(const QString& folder, const QString& path);

/** Whether a file or folder exists at the path. A Windows absolute path never
    exists on a system without drive letters (it would otherwise be taken as a
    name relative to the working folder). */
bool exists(const QString& path);
/** As exists(), but only for regular files (or links to them). */
bool isFile(const QString& path);

/** Whether names that differ only in letter case name the same file: true on
    Windows and macOS, and for paths written on Windows; false for native paths
    on Linux. */
bool isCaseInsensitive(const QString& path);

/** The identity of a file for maps of missing, relinked or relocated media: the
    resolved, cleaned path, lower-cased where isCaseInsensitive(). */
QString identityKey(const QString& resolvedPath);

} // namespace winpath
