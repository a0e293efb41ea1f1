/*
 * Answers three questions about a project without changing it: which reader its path calls for,
 * how a received copy relates to the user's own saves, and what digest its content has. The
 * functions share no state and can be called in any order.
 */
#include "ui/mainwindow/project/ProjectOpenSteps.h"

#include "interchange/aaf/AafFile.h"
#include "interchange/logic/LogicPaths.h"
#include "model/ProjectState.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace projectopen {

Route routeFor(const QString& path)
{
    const auto ends = [&](const char* suffix) { return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive); };
    if (ends(".flp"))
        return Route::Fl;
    if (ends(".dawproject"))
        return Route::DawProject;
    if (ends(".rpp"))
        return Route::Rpp;
    if (ends(".als"))
        return Route::Als;
    // A path ending in ".song.autosave" fails the plain ".song" test, so it needs its own.
    if (ends(".song") || ends(".song.autosave"))
        return Route::Song;
    if (logicimport::isLogicProjectPath(path))
        return Route::Logic;
    if (ends(".flm"))
        return Route::Flm;
    if (aafimport::isAafFile(path))
        return Route::Aaf;
    return Route::Own;
}

QString copyOriginText(const QStringList& copyLineage, const QStringList& ownLineage)
{
    QString ancestor;
    // Searching from the newest entry back finds the latest save both sides share, not just their
    // first common one.
    for (qsizetype i = copyLineage.size() - 1; i >= 0; --i) {
        if (ownLineage.contains(copyLineage[i])) {
            ancestor = copyLineage[i];
            break;
        }
    }
    if (ancestor.isEmpty())
        return {};
    // Counts the saves after the shared one on each side. With own A, B, C, D and copy A, B, X the
    // ancestor is B: a = 4 - 1 - 1 = 2 saves ago, b = 3 - 1 - 1 = 1 more time.
    const qsizetype a = ownLineage.size() - ownLineage.lastIndexOf(ancestor) - 1;
    const qsizetype b = copyLineage.size() - copyLineage.lastIndexOf(ancestor) - 1;
    QString text = a == 0 ? QStringLiteral("It started from your latest save")
                          : QStringLiteral("It started from your project as it was %1 save%2 ago")
                                .arg(a)
                                .arg(a == 1 ? QString() : QStringLiteral("s"));
    if (b > 0)
        text += QStringLiteral(", and was saved %1 more time%2 after that")
                    .arg(b)
                    .arg(b == 1 ? QString() : QStringLiteral("s"));
    return text + QStringLiteral(".\n\n");
}

} // namespace projectopen

QString projectFingerprint(const morvellan::ProjectState& state)
{
    morvellan::ProjectState copy = state;
    // Without this, two states with the same content but different save histories would get
    // different fingerprints.
    copy.metadata.lineage.clear();
    const QByteArray json = QJsonDocument(copy.toJson()).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex());
}
