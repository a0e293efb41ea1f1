#pragma once
// The process-wide list of the media files this session made (recordings,
// renders, slices, unique copies, imports, stems). The autosave names the ones
// that exist in its summary, and the quit-time handling of unsaved media starts
// from it. [[ gui_thread ]]

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class AssetBin
{
public:
    enum Kind : int32_t {
        Recording = 0,
        Render = 1,
        Slice = 2,
        UniqueCopy = 3,
        Import = 4,
        Kit = 5,
        Stem = 6,
    };

    struct Entry {
        QString path;     // cleaned
        int32_t kind = Recording;
        QString name;
        QDateTime added;
        QString origin;   // empty for files this session made; kRecovered for files a recovery named
        QString home;     // the "Audio" folder a save copied the file into; empty while no project holds it
    };

    /** Marks the entries of files that a recovered session's summary named: this
        session did not make them. */
    static inline const QString kRecovered = QStringLiteral("recovered");

    /** The process-wide bin, made empty on first use; touches no file. */
    static AssetBin& instance();

    /** Adds a file, or only renames the entry of a file already there (same path,
        any letter case) when the name is not empty. Empty paths are ignored. */
    void noteFile(const QString& path, int32_t kind, const QString& name, const QString& origin = {});

    /** Removes the first entry of the path (cleaned, any letter case); nothing when none. */
    void removeFile(const QString& path);

    const QList<Entry>& entries() const { return m_entries; }

    /** Entries no project holds yet (no home), not of a rendered kit, whose file
        exists; in list order. */
    QList<Entry> unsavedEntries() const;

    /** Deletes the files of the given paths that have an entry without a home,
        removing those entries; the number of files deleted. Only files this
        session made inside the program's own generated or temporary folders are
        deleted; a recovered file or one elsewhere keeps its file and entry. */
    int deleteUnsaved(const QStringList& paths);

    /** Copies every existing file into the folder (made when missing) unless it
        lies there or was copied there before; a same-named file of equal size and
        content is reused, else the next "<name>_N". Entries move to their
        copies with the folder as home. Returns old path -> new path of the files
        moved; a failed copy keeps its entry as it was. */
    QHash<QString, QString> copyIntoFolder(const QString& folder);

    /** The folders whose generated files deleteUnsaved may remove. */
    static QStringList generatedFolders();
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
};
