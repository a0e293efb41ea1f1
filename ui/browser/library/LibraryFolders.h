#pragma once
// Where the user library and the sound packs live on disk: the sound packs
// folder and its roots, the pack list built from pack folders, manifests,
// Splice folders and the folders the user added, the user's pack edits and
// custom covers, free names for new library items and byte sizes as text.
// [[ gui_thread ]]

#include "ui/browser/library/PackContents.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

namespace soundpacks {

/** One sound pack: a folder of sounds, with or without a manifest. */
struct Pack
{
    QString name;
    QString path;        // absolute for manifest packs, cleaned for folder packs
    QString description;
    QString licence;
    QString credit;
    QStringList tags;
    std::array<QColor, 2> colors;
    QString cover;       // empty: none
    bool isFolder = false;
    bool isSplice = false;
    bool removable = false;
    QString note;
    QString key;         // "/" separators, cleaned, lower case
    QString coverCredit;
};

/** Two cover colours from a name: the hue of its FNV-1a hash, HSV(h, 150, 120)
    and HSV(h + 24, 170, 34). */
void nameColors(const QString& name, QColor& first, QColor& second);

} // namespace soundpacks

namespace userlib {

/** One library item file. */
struct Item
{
    int kind = 0; // 0 Audio, 1 Pattern, 2 MIDI, 3 Automation
    QString name;
    QString path;
};

/** The user's edits of a pack. */
struct PackOverrides
{
    QString name;
    QString description;
    QString cover;
};

/** The identity of a pack folder: "/" separators, cleaned, lower case. */
QString packKey(const QString& path);
/** MD5 of the key as 32 lower-case hex digits. */
QString packSettingsId(const QString& key);

/** Every pack: manifest packs (root order, folder-name order), Splice folders, library folders. */
QList<soundpacks::Pack> scanSoundPacks();
void scanSoundPacks(QList<soundpacks::Pack>& out);

/** Appends a folder pack unless the folder is no directory or its key is taken. */
void addFolderPack(QList<soundpacks::Pack>& packs, QSet<QString>& keys, const QString& path, const QString& name,
                   bool isSplice, const QString& note);

/** Audio, Pattern, MIDI, Automation items, each group in case-sensitive name order. */
QList<Item> listLibraryFiles();
/** Drops every "library/folders" entry naming the folder (separators, cleaning, case aside). */
void removeLibraryFolder(const QString& path);

PackOverrides readPackOverrides(const QString& key);
void writePackOverrides(const QString& key, const QString& name, const QString& description, const QString& cover);
/** Stores the picture as the pack's JPEG cover (at most 1400 px); its path, or empty. */
QString storeCustomCover(const QString& key, const QString& pictureFile);
/** Raised whenever a custom cover changes; part of cover picture cache keys. */
int coverGeneration();
void raiseCoverGeneration();

/** Pack path -> its files; emptied on each library reload. */
QHash<QString, QList<library::FileEntry>>& packInfoCache();
/** The pack's files from the cache, collected now when missing. */
QList<library::FileEntry> packFiles(const soundpacks::Pack& pack);

/** A free path for a new item of the kind (the file is not created). */
QString uniqueLibraryPath(int kind, const QString& name);

} // namespace userlib

/** MORVELLAN_SOUND_PACKS_HOME, else Documents/Morvellan/Sound Packs; created, absolute. */
QString soundPacksFolder();
/** The folders scanned for packs: the sound packs folder, the program's "Sound Packs", MORVELLAN_SOUND_PACKS. */
QStringList soundPackRoots();

/** "sounds", "patterns", "instruments" or "items". */
QString describeLibraryCounts(const soundpacks::Pack& pack);
/** Decimal size text: KB, MB with one decimal below 10 MB, whole MB, GB with one decimal. */
QString formatByteSize(qint64 bytes);
