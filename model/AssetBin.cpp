#include "model/AssetBin.h"

#include "model/WinPath.h"

#include <QFileInfo>

AssetBin& AssetBin::instance()
{
    static AssetBin bin;
    return bin;
}

void AssetBin::noteFile(const QString& path, int32_t kind, const QString& name, const QString& origin)
{
    if (path.isEmpty())
        return;
    const QString clean = winpath::clean(path);
    for (Entry& e : m_entries) {
        if (e.path.compare(clean, Qt::CaseInsensitive) == 0) {
            if (!name.isEmpty())
                e.name = name;
            return;
        }
    }
    Entry e;
    e.path = clean;
    e.kind = kind;
    e.name = name.isEmpty() ? QFileInfo(winpath::fileName(clean)).completeBaseName() : name;
    e.added = QDateTime::currentDateTime();
    e.origin = origin;
    m_entries.append(e);
}
