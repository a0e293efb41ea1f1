#pragma once
// What identifies this user to the collaboration service (the install key and
// the name shown to collaborators), the folders collaboration material lives
// in, the guards on names and paths that come from other people, and a cache
// of file hashes keyed by path, size and modification time. [[ gui_thread ]]

#include <QHash>
#include <QString>

#include <cstdint>

namespace collab {

/** 64 lowercase hex digits, made from the system's secure random source and
    stored on first use (a malformed stored key is replaced). */
QString installKey();
QString myName();
/** Stores the name trimmed and cut to 40 characters. */
void setMyName(const QString& name);

/** The per-user collaboration folder (not created here). */
QString folder();
/** folder() + "/<id>/v<version>". */
QString versionFolder(const QString& id, int version);

/** A text usable as one file or folder name; "Project" when nothing is left. */
QString safeFileName(const QString& name);
/** The root joined with a relative path under "Audio/" (backslashes read as
    slashes), or empty when the path is refused. */
QString safeMediaPath(const QString& root, const QString& relative);

/** One known file: its stamp ("<size>:<mtime ms>") and its SHA-256. */
struct HashEntry
{
    QString stamp;
    QString sha256;
};
using HashCache = QHash<QString, HashEntry>;

QString hashCachePath();
/** The process-wide cache, loaded from its file ({key: {"s", "h"}}) at first call. */
HashCache& hashCache();
/** The cache key of a path: cleaned; case folded only for drive-letter paths. */
QString hashKey(const QString& path);
/** SHA-256 of a regular file as lowercase hex, or empty; answered from the
    cache while the size and modification time are unchanged. */
QString fileSha256(const QString& path, std::int64_t* size = nullptr);
void saveFileHashes();

} // namespace collab
