/*
 * Finds the project to open among the command-line arguments. A first pass gives up on the whole
 * line as soon as it meets an option; only then does a second pass hold each argument against the
 * extension table and the file system, and the first one that exists wins. The extension test
 * looks at the text alone, so the single-instance receiver can use it before it touches the disk.
 */
#include "app/LaunchArguments.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace projectlaunch {

const QStringList& projectExtensions()
{
    static const QStringList list {
        QStringLiteral(".morvellan"),
        QStringLiteral(".mrv"),
        QStringLiteral(".morvproj"),
        QStringLiteral(".flp"),
        QStringLiteral(".flm"),
        QStringLiteral(".dawproject"),
        QStringLiteral(".rpp"),
        QStringLiteral(".als"),
        QStringLiteral(".song"),
        QStringLiteral(".song.autosave"),
        QStringLiteral(".logicx"),
        QStringLiteral(".band"),
        QStringLiteral(".aaf"),
    };
    return list;
}

bool hasProjectExtension(const QString& text)
{
    for (const QString& ext : projectExtensions()) {
        if (text.endsWith(ext, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString launchFileFromArguments(const QStringList& arguments)
{
    if (arguments.size() <= 1)
        return {};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Options are ruled out before a path is looked at, so "a.flp -x" opens nothing although
        // the path comes first.
        if (arguments.at(i).startsWith(QLatin1Char('-')))
            return {};
    }
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString text = arguments.at(i);
        if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
            text = QUrl(text, QUrl::TolerantMode).toLocalFile();
        if (text.isEmpty())
            continue;

        const QFileInfo info(text);
        if (hasProjectExtension(text) && info.isFile())
            return QDir::cleanPath(info.absoluteFilePath());

        // Bundle projects (.logicx, .band) are folders; cleaning drops a
        // trailing separator so "Demo.logicx/" still counts.
        const QString cleaned = QDir::cleanPath(text);
        for (const QString& ext : projectExtensions()) {
            if (!cleaned.endsWith(ext, Qt::CaseInsensitive))
                continue;
            const QFileInfo folder(cleaned);
            if (folder.isDir())
                return QDir::cleanPath(folder.absoluteFilePath());
            // The folder test does not depend on which extension matched, so trying the remaining
            // ones could not change the answer.
            break;
        }
    }
    return {};
}

} // namespace projectlaunch
