#pragma once
// Display names of plug-in instances as the mixer and the pattern list name them.

#include <QHash>
#include <QString>

#include <cstdint>

namespace pluginui {

/** The process-wide names by instance id; views set them. [[ gui_thread ]] */
inline QHash<std::int32_t, QString>& instanceNames()
{
    static QHash<std::int32_t, QString> names;
    return names;
}

/** Raised whenever instance names may have changed. [[ gui_thread ]] */
inline qint64& instanceNamesRevision()
{
    static qint64 revision = 0;
    return revision;
}

/** The instance's display name; empty when none. [[ gui_thread ]] */
inline QString instanceDisplayName(std::int32_t id)
{
    return instanceNames().value(id);
}

} // namespace pluginui
