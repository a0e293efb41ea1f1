#pragma once
// This system's plug-in file names: VST2 plug-ins are ".so" files (".dll" files
// of Windows plug-ins are read by the same rules), the folder walk lists ".vst3"
// and ".so" files.

#include <QString>
#include <QStringList>

namespace pluginscan {

/** The name filters of the folder walk. */
inline const QStringList& walkFilters()
{
    static const QStringList filters { QStringLiteral("*.vst3"), QStringLiteral("*.so") };
    return filters;
}

/** A program file that may be a VST2 plug-in: ".so", or a Windows ".dll" (any case). */
inline bool isVst2Candidate(const QString& path)
{
    return path.endsWith(QLatin1String(".so"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive);
}

} // namespace pluginscan
