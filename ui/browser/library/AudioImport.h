#pragma once
// Bringing audio files in from a file dialog ("Import Audio File" and the
// piano roll's pitch-mode import) and the folders carried by a drag. What
// the flows need of the main window comes through hooks. [[ gui_thread ]]

#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;

/** The existing local folders of the drag's addresses, in order, each once (case aside). */
QStringList foldersFromMime(const QMimeData* mime);

namespace audioimport {

struct Hooks
{
    /** The multi-file dialog: (caption, start folder, filter) -> chosen paths. */
    std::function<QStringList(const QString&, const QString&, const QString&)> chooseFiles;
    std::function<bool(const QString& path, bool force)> addAssetFile;
    std::function<void(const QString& text)> flashStatus; // unset: the window has no status label
    // Pitch mode.
    std::function<double()> playheadSeconds;
    std::function<bool(const QString& cleanPath)> isLoaded;
    std::function<void(const QString& cleanPath, int track, double start)> placePianoRollClip;
    std::function<void(const QString& cleanPath, const QList<double>& placement)> addPendingPlacement;
    std::function<void(const QString& cleanPath)> ensureAudioLoaded;
};

/** "Import Audio File": remembers the folder, adds the files to the asset bin, says what happened. */
void importAudio(const Hooks& hooks);
/** "Import Audio (Separate Options)": each file placed at the playhead as a piano-roll clip. */
void importAudioForPitchMode(const Hooks& hooks);

} // namespace audioimport
