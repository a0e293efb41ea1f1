#pragma once
// One plug-in of the search overlay with its other formats nested, the folding
// of a plug-in's formats into one entry, and the labels and categories of
// plug-ins: what a plug-in does, its search words, its format label and rank.
// [[ gui_thread ]]

#include <QList>
#include <QString>
#include <QStringList>

namespace spotlight {

/** One plug-in; plain value, copies its other formats deeply. */
struct Entry {
    QString name;
    QString path;              // file or bundle; empty for plug-ins without a file
    QString pluginRef;         // built-in id, else CLAP id, else AU id, else "vst3:" + class id
    QString pictureId;         // built-in id, else CLAP id
    QString picturePath;       // filled by the overlay from its hooks
    QString maker;             // "Morvellan" for built-in plug-ins
    QString format;            // "Built in", "VST3", "CLAP", "AU" or "VST2"
    QString key;               // "id:..." or "path:..." (favourites, recent list, overrides)
    QString pathKey;           // "path:" + the normalised path
    QString category;          // a key of categoryTable()
    bool isInstrument = false;
    bool nameShared = false;   // another entry has the same name, ignoring case
    QString unavailableReason; // empty when it can be added
    QList<Entry> otherFormats; // best format first; none of their own
    bool offerFormats = false; // the entry offers a choice among its formats
};

/** "path:" + the path with forward slashes, cleaned and lower-cased; empty without a path. */
QString pathKeyFor(const QString& path);

/** For each entry, the index of the entry that stands for its plug-in. */
QList<int> preferredIndices(const QList<Entry>& entries);

/** Folds the formats of one plug-in (same cleaned name and kind) into its preferred entry. */
void foldFormats(QList<Entry>& entries);

struct Category {
    QString key;
    QString label;
    bool instrument = false;
};

/** The 18 categories in display order. */
const QList<Category>& categoryTable();

/** The category's search words, its key first; empty for "other", "otherInst" and unknown keys. */
QStringList categoryWords(const QString& key);

/** The table's label; empty for an unknown key. */
QString categoryLabel(const QString& key);

/** The user's override for the key; empty for an empty key or none. */
QString categoryOverride(const QString& key);

/** Override, stock id, sub-categories, VST3 module information, then the name. */
QString pluginCategory(const QString& key, const QString& name, const QString& path, const QString& builtInId,
                       bool isInstrument, const QStringList& subCategories);

/** The first sub-category that names a category of the kind; empty when none. */
QString categoryFromSubCategories(const QStringList& subCategories, bool isInstrument);

/** The category by words in the name; never empty. */
QString categoryFromName(const QString& name, bool isInstrument);

/** "Audio", "Pattern", "MIDI", "Automation" for 0 to 3; empty otherwise. */
QString libraryKindLabel(int kind);

} // namespace spotlight

namespace plugins {

/** "VST2, 32-bit" for a VST2 entry whose name ends with " (32-bit)"; else the format. */
QString formatLabel(const QString& format, const spotlight::Entry& entry);

} // namespace plugins

namespace pluginscan {

/** True when every format of a plug-in is offered ("plugins/showEveryFormat", else the older keys). */
bool hidesDuplicateFormats();

/** The path with forward slashes, cut after its first ".vst3" (any case); empty without one. */
QString isVst3Path(const QString& path);

/** Adds the key to or removes it from the favourite plug-ins (written sorted). */
void setFavoritePlugin(const QString& key, bool on);

} // namespace pluginscan

/** Puts the key first in the recent plug-ins (at most 24) and stores the list; nothing for an empty key. */
void notePluginUsed(const QString& key);
