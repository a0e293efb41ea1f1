/*
 * Turns project files in the user's templates folder into start-card entries, and clears old files
 * out of temporary sub-folders. Listing gathers candidate paths first and passes each to
 * readUserTemplate, whose empty id marks a file to leave out. Nothing is cached, so each listing
 * reads the files again.
 */
#include "ui/startscreen/StartTemplates.h"

#include "engine/devices/takes/TakeRecorder.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/StartScreenText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace startpage {

namespace {

using startscreen::ts;

} // namespace

QString templatesFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("Morvellan/Templates"));
}

StartEntry readUserTemplate(const QString& path, morvellan::ProjectState* state)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    bool ok = false;
    const morvellan::ProjectState read = morvellan::readProjectDocument(f.readAll(), &ok);
    if (!ok)
        return {};
    // Made absolute and cleaned, so different spellings of a path give one id:
    // /docs/a/../T.morvellan becomes file:/docs/T.morvellan.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    StartEntry e;
    e.id = QStringLiteral("file:") + clean;
    e.templatePath = clean;
    e.title = QFileInfo(clean).completeBaseName();
    // Only the card's tempo is limited (5 becomes 20, 1200 becomes 999); the state handed back
    // keeps the value read.
    e.tempo = std::clamp(read.metadata.tempo, 20.0, 999.0);
    e.numerator = read.metadata.timeSignatureNumerator;
    e.denominator = read.metadata.timeSignatureDenominator;
    e.clickOn = false;
    int withClips = 0;
    // Counts tracks, not clips: a track with five clips adds one.
    for (const morvellan::TrackState& t : read.tracks)
        withClips += t.clips.isEmpty() ? 0 : 1;
    e.description = withClips == 0   ? ts("Your template")
        : withClips == 1             ? ts("Your template, 1 track with clips")
                                     : ts("Your template, %1 tracks with clips").arg(withClips);
    e.actionText = ts("Create from %1").arg(e.title);
    // Written only after a successful read, so the caller's state is untouched on failure.
    if (state)
        *state = read;
    return e;
}

QList<StartEntry> listUserTemplates(QList<morvellan::ProjectState>* states)
{
    QList<StartEntry> out;
    const QDir folder(templatesFolder());
    if (!folder.exists())
        return out;
    QStringList candidates;
    for (const QFileInfo& f : folder.entryInfoList({ QStringLiteral("*.morvellan") }, QDir::Files, QDir::Name))
        candidates << f.absoluteFilePath();
    for (const QFileInfo& sub : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // A sub-folder Techno counts only through Techno/Techno.morvellan; other projects inside
        // it are ignored.
        const QString own = sub.absoluteFilePath() + QLatin1Char('/') + sub.fileName() + QStringLiteral(".morvellan");
        if (QFileInfo(own).isFile())
            candidates << own;
    }
    for (const QString& path : std::as_const(candidates)) {
        morvellan::ProjectState state;
        const StartEntry e = readUserTemplate(path, &state);
        if (e.id.isEmpty())
            continue;
        // Entry and state are appended together after the check, so equal indexes match as long as
        // the caller's list starts empty.
        out << e;
        if (states)
            states->append(state);
    }
    return out;
}

void openTemplatesFolder()
{
    const QString folder = templatesFolder();
    QDir().mkpath(folder);
    openLocalPath(folder);
}

int cleanTempFolder(const QString& folder, int days)
{
    // Zero or negative days count as 1; a negative value would otherwise put the cut-off in the
    // future and make every file old enough.
    const QDateTime cutOff = QDateTime::currentDateTime().addDays(-std::max(1, days));
    const QDir root(folder);
    // The empty check matters because QDir takes an empty path as the working directory, whose
    // sub-folders would then be cleaned.
    if (folder.isEmpty() || !root.exists())
        return 0;
    int removed = 0;
    // Links are skipped at both levels, so nothing is deleted through them. The sub-folders
    // themselves stay, and only successful removals are counted.
    for (const QFileInfo& sub : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        for (const QFileInfo& f : QDir(sub.absoluteFilePath()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
            if (f.lastModified() < cutOff && QFile::remove(f.absoluteFilePath()))
                ++removed;
    }
    return removed;
}

int cleanTempFolder(int days)
{
    return cleanTempFolder(QString::fromStdString(audiodev::takesFolder()), days);
}

} // namespace startpage
