/*
 * Holds one process-wide pair of callbacks and matches a plug-in path against the crash suspects
 * they report.
 */
#include "plugins/readycopy/ReadyCopyHooks.h"

#include "plugins/load/CrashKeys.h"

#include <QFileInfo>

namespace readycopy {

namespace {
Hooks& hooks()
{
    static Hooks h;
    return h;
}
} // namespace

void setHooks(Hooks h)
{
    hooks() = std::move(h);
}

void note(const QString& text)
{
    if (hooks().note)
        hooks().note(text);
}

QList<SuspectKey> currentSuspects()
{
    return hooks().suspects ? hooks().suspects() : QList<SuspectKey>();
}

bool matchesSuspect(const QString& path, const QList<SuspectKey>& suspects)
{
    const QString file = QFileInfo(path).fileName();
    QString hash;
    // The path's crash hash is worked out when the first suspect with a hash needs it and kept for
    // the rest. A suspect with neither hash nor module matches nothing.
    for (const SuspectKey& s : suspects) {
        if (s.hash.isEmpty()) {
            if (!s.module.isEmpty() && file.compare(s.module, Qt::CaseInsensitive) == 0)
                return true;
            continue;
        }
        if (hash.isEmpty())
            hash = crashHash(crash::pluginKey(path, QString(), QString()));
        if (hash == s.hash)
            return true;
    }
    return false;
}

} // namespace readycopy
