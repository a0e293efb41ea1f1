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

/** The name the user gave the instance; empty when none. [[ gui_thread ]] */
inline QString givenInstanceName(std::int32_t id)
{
    return instanceNames().value(id);
}

/** The instance's label among the engine's listed plug-ins (given name, else its
    own name, else "Plugin %1", with " #n" for repeats); for a hidden instance its
    plain name; for one the engine does not hold, its given name or empty. [[ gui_thread ]] */
QString instanceDisplayName(std::int32_t id);

} // namespace pluginui
