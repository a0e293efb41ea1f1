#pragma once
// Crash keys, formats and hashes of plug-in records: what ties a crash suspect
// to a project's plug-in. Pure text functions. [[ any_thread ]]

#include <QString>

namespace crash {

/** Backslashes to "/", cleaned, lower case. */
QString pathKey(const QString& path);

/** "au:"+auId, else "uid:"+stockUid, else "mvp:"+pathKey for a ".mvp" path,
    else pathKey(path). */
QString pluginKey(const QString& path, const QString& stockUid, const QString& auId);

/** "au", "stock", "vst3", "clap", "vst2" or "plugin". Linux ".so" files count
    like ".dll": "vst2". */
QString pluginFormat(const QString& path, const QString& stockUid, const QString& auId);

/** 32-bit FNV-1a of the key's UTF-8 bytes as 8 lower-case hex digits. */
QString keyHash(const QString& key);

} // namespace crash

/** Same as crash::keyHash. */
inline QString crashHash(const QString& crashKey)
{
    return crash::keyHash(crashKey);
}
