#pragma once
// Installing a downloaded ".mvpack" (a ZIP archive): unpacked into a staging
// folder in slices of under 12 ms on the GUI thread, entries outside the pack
// refused, a pack.json required, then moved into the sound packs folder.
// An earlier install of the pack is set aside and dropped only once the new
// one is in place; a folder that is not an install of ours (no pack.json, or
// a symbolic link) is never replaced. [[ gui_thread ]]

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct zip;

namespace packstore {

/** One archive entry as the reader reports it. */
struct Entry
{
    QString path;
    bool isDir = false;
    bool isFile = false;
    bool isSymLink = false;
    qint64 size = 0;
    quint64 index = 0;
};

/** The unpacking side of the sound pack store. */
class Installer
{
public:
    explicit Installer(QObject* context);
    ~Installer();

    /** Opens the archive, makes the staging folder and schedules the first step;
        false after failInstall. */
    bool installPack();
    /** One slice of unpacking; schedules the next or finishes. */
    void unpackStep();
    /** Ends the installation with an error. */
    void failInstall(const QString& message);

    zip* reader = nullptr;
    QList<Entry> entries;
    int nextEntry = 0;
    QString stagingFolder;
    QString archivePath;
    QString packId;
    QString packName;
    QString currentDownload;
    QString installedFolder; // where the last install went
    std::function<void(const QString& id, double fraction, bool unpacking)> onProgress;
    std::function<void(const QString& id)> onInstalled;
    std::function<void(const QString& id, const QString& message)> onFailed;
    QObject* context = nullptr;
    /** Folder rename; tests make it fail. */
    std::function<bool(const QString& from, const QString& to)> renameFolder;

private:
    void closeReader();
    bool writeEntry(const Entry& entry, const QString& target);
    void finish();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/** The folder name of a pack name: unsafe characters to spaces, simplified, no
    leading dots; "Pack" when nothing is left. */
QString packFolderName(const QString& name);

/** Removes a folder and what is in it without following symbolic links; a link
    itself is removed. */
bool removeTree(const QString& path);

} // namespace packstore
