#pragma once
// What a pack folder offers (sounds, MIDI files, instruments) and the
// background walk of the packs whose contents are not known yet; only the
// newest walk's result is applied, on the GUI thread.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace soundpacks { struct Pack; }

namespace library {

/** One file of a folder the browser can use. */
struct FileEntry
{
    QString name;      // file name without its last suffix
    QString path;
    QString subfolder; // first folder below the walked one; empty at the top
    bool isMidi = false;
    bool isInstrument = false;
};

/** The usable files below the folder, by subfolder and then name (case aside).
    Video files, files without a suffix and sounds or MIDI files inside a
    "Samples" folder are left out. [[ any_thread ]] */
QList<FileEntry> collectFiles(const QString& folder);

} // namespace library

namespace userlib {

using PackScanResult = QHash<QString, QList<library::FileEntry>>;

/** Fills the pack contents cache in the background. [[ gui_thread ]] */
class PackScanner : public QObject
{
public:
    explicit PackScanner(QObject* parent = nullptr);

    /** Starts a walk of the manifest packs not cached yet; false when there are none. */
    bool scanPackContents(const QList<soundpacks::Pack>& packs);
    /** A walk's result: dropped unless it is the newest; uncached folders go into the cache. */
    void applyPackScan(const PackScanResult& result, int generation);

    int scanGeneration = 0;
    std::function<void()> applied; // after a result went into the cache
};

/** The walk itself: each folder's files under its path. [[ any_thread ]] */
PackScanResult packScanJob(const QStringList& folders);

} // namespace userlib
