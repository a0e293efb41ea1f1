/*
 * Finds the project package in a path by text alone, without looking at the disk. The public
 * functions clean the path first and then let packageEnd locate the suffix, so they agree on where
 * a package ends.
 */
#include "interchange/logic/LogicPaths.h"

#include <QDir>

namespace logicimport {

namespace {
QString cleaned(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Cleaning also drops a trailing slash, so that "Song.logicx/" still ends with the suffix.
    return QDir::cleanPath(p);
}

// The end of the package name in the cleaned path; -1 without one.
qsizetype packageEnd(const QString& p)
{
    for (const QLatin1String suffix : {QLatin1String(".logicx"), QLatin1String(".band")}) {
        if (p.endsWith(suffix, Qt::CaseInsensitive))
            return p.size();
        // For "/a/Song.logicx/Alternatives/000" the end falls just after ".logicx", which makes
        // "/a/Song.logicx" the root.
        const qsizetype at = p.indexOf(suffix + QLatin1String("/Alternatives/"), 0, Qt::CaseInsensitive);
        if (at >= 0)
            return at + suffix.size();
    }
    return -1;
}
} // namespace

bool isLogicProjectPath(const QString& path)
{
    return !path.isEmpty() && packageEnd(cleaned(path)) >= 0;
}

QString packageRoot(const QString& path)
{
    const QString p = cleaned(path);
    const qsizetype end = packageEnd(p);
    return end < 0 ? p : p.left(end);
}

bool isGarageBandPath(const QString& path)
{
    return isLogicProjectPath(path) && packageRoot(path).endsWith(QLatin1String(".band"), Qt::CaseInsensitive);
}

} // namespace logicimport
