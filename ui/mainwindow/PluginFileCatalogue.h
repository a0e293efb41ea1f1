#pragma once
// The catalogue as the flat lists that the plug-in search, the browser and the
// settings show: one item per plug-in with its key, identity, format label,
// maker and category. [[ gui_thread ]]

#include <QList>
#include <QSet>
#include <QString>

struct PluginDescriptor;

struct CatalogItem {
    QString name;
    QString path;
    QString key;          // builtin uid, else CLAP id, else AU id, else "vst3:" + class id
    QString id;           // builtin uid, else CLAP id
    QString spare1;
    QString vendor;
    QString formatLabel;  // "AU", "Built in", "CLAP", "VST3" or "VST2"
    QString identity;     // "id:..." or "path:..."; empty without either
    QString pathIdentity; // "path:" + the normalised path; empty without a path
    QString category;
    bool isInstrument = false;
    QString spare2;
    QList<CatalogItem> alternatives;
    bool alternativesHidden = false;
};

/** The item of one catalogue entry; false for an entry with nothing to load it by. */
bool catalogItemFor(const PluginDescriptor& entry, bool instrument, CatalogItem* item);

/** Kind 1 effects, 2 instruments, anything else instruments then effects.
    `ids` receives path + "|" + key per item; `fold` folds the formats of one plug-in. */
QList<CatalogItem> catalogPlugins(int kind, QSet<QString>* ids = nullptr, bool fold = false);

/** Gathers one plug-in's formats under the preferred one. */
QList<CatalogItem> foldCatalogFormats(const QList<CatalogItem>& items);
