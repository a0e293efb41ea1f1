/*
 * Brings chosen audio files into the asset bin and, for pitch mode, onto the piano roll, and picks
 * the folders out of drag data. Both imports ask the hooks for paths and offer each one to
 * addAssetFile; pitch mode then places a clip at once or queues the placement until the audio is
 * loaded. Each hook is tested before use, so an unset one skips its step.
 */
#include "ui/browser/library/AudioImport.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/shared/PadMedia.h"
#include "ui/shared/ImportChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

QStringList foldersFromMime(const QMimeData* mime)
{
    QStringList out;
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl& url : mime->urls()) {
        // An address that is not a local file yields an empty path and is dropped here.
        const QString path = url.toLocalFile();
        if (path.isEmpty() || !QFileInfo(path).isDir())
            continue;
        // "C:/Loops" and "c:/loops" count as one folder, and the first spelling is kept.
        if (!out.contains(path, Qt::CaseInsensitive))
            out << path;
    }
    return out;
}

namespace audioimport {

void importAudio(const Hooks& hooks)
{
    auto settings = app::openNativeSettings();
    const QString start =
        settings->value(settingskey::lastAudioDir, QStandardPaths::writableLocation(QStandardPaths::MusicLocation))
            .toString();
    const QStringList chosen =
        hooks.chooseFiles ? hooks.chooseFiles(QStringLiteral("Import Audio"), start, media::fileDialogMediaFilter())
                          : QStringList {};
    // A cancelled dialog ends here, before the remembered folder is touched.
    if (chosen.isEmpty())
        return;
    // Stored before the import, so the folder is remembered even if every file turns out to be
    // unsupported.
    settings->setValue(settingskey::lastAudioDir, QFileInfo(chosen.front()).absolutePath());

    int imported = 0;
    QString lastImported;
    QStringList skipped;
    for (const QString& path : chosen) {
        if (!isImportable(path)) {
            skipped << QFileInfo(path).fileName();
            continue;
        }
        if (hooks.addAssetFile && hooks.addAssetFile(path, false)) {
            ++imported;
            lastImported = QFileInfo(path).fileName();
        }
    }
    // By now the files are imported; without this hook only the message is dropped.
    if (!hooks.flashStatus)
        return;
    if (!skipped.isEmpty())
        hooks.flashStatus(QStringLiteral("Imported %1; skipped %2 (unsupported format)").arg(imported).arg(skipped.size()));
    else if (imported == 1)
        hooks.flashStatus(QStringLiteral("Imported %1").arg(lastImported));
    else
        hooks.flashStatus(QStringLiteral("Imported %1 files to the Asset Bin").arg(imported));
}

void importAudioForPitchMode(const Hooks& hooks)
{
    const QStringList chosen =
        hooks.chooseFiles ? hooks.chooseFiles(QStringLiteral("Import Audio for Piano Roll Pitch Mode"), QString(),
                                              media::fileDialogMediaFilter())
                          : QStringList {};
    for (const QString& path : chosen) {
        if (!hooks.addAssetFile || !hooks.addAssetFile(path, false))
            continue;
        // The hooks below identify the audio by this cleaned path, so the loaded check, the
        // placement and the load request must all use the same string.
        const QString clean = QDir::cleanPath(path);
        const double start = hooks.playheadSeconds ? hooks.playheadSeconds() : 0.0;
        if (hooks.isLoaded && hooks.isLoaded(clean)) {
            if (hooks.placePianoRollClip)
                hooks.placePianoRollClip(clean, 0, start);
            continue;
        }
        // The placement is queued before loading is requested, so that it is already there however
        // soon the load finishes.
        if (hooks.addPendingPlacement)
            hooks.addPendingPlacement(clean, { 0.0, start, 1.0 });
        if (hooks.ensureAudioLoaded)
            hooks.ensureAudioLoaded(clean);
    }
}

} // namespace audioimport
