#pragma once
// The process-wide list of the media files this session made (recordings,
// renders, slices, unique copies, imports, stems). The autosave names the ones
// that exist in its summary, and the quit-time handling of unsaved media starts
// from it. [[ gui_thread ]]

#include <QDateTime>
#include <QList>
#include <QString>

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
        Stem = 6,
    };

    struct Entry {
        QString path;     // cleaned
        int32_t kind = Recording;
        QString name;
        QDateTime added;
        QString origin;   // empty for files this session made; kRecovered for files a recovery named
    };

    /** Marks the entries of files that a recovered session's summary named: this
        session did not make them. */
    static inline const QString kRecovered = QStringLiteral("recovered");

    /** The process-wide bin, made empty on first use; touches no file. */
    static AssetBin& instance();

    /** Adds a file, or only renames the entry of a file already there (same path,
        any letter case) when the name is not empty. Empty paths are ignored. */
    void noteFile(const QString& path, int32_t kind, const QString& name, const QString& origin = {});

    const QList<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
};
