/*
 * Finds the resource folder by climbing from the executable's folder and keeps the answer for the
 * process.
 */
#include "plugins/scan/ResourcesRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString resourcesRoot()
{
    static const QString root = [] {
        const QString program = QCoreApplication::applicationDirPath();
        if (QFileInfo(program + QStringLiteral("/icons-on-dark")).isDir())
            return program;
        QDir dir(program);
        // cdUp fails at the root, which ends the search. From "/a/bin" it tests "/a",
        // "/a/resources", then "/".
        while (dir.cdUp()) {
            if (QFileInfo(dir.filePath(QStringLiteral("icons-on-dark"))).isDir())
                return dir.absolutePath();
            if (QFileInfo(dir.filePath(QStringLiteral("resources/icons-on-dark"))).isDir())
                return dir.absoluteFilePath(QStringLiteral("resources"));
        }
        return program;
    }();
    return root;
}
