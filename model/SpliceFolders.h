#pragma once
// The sample folders of the Splice desktop application, read from its own
// state files (never written). Every failure gives an empty result.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

/** (Splice user name, sample folder) pairs. */
using SpliceFolderList = QList<QPair<QString, QString>>;

/** The file's top-level object; empty when unreadable, over 8 MiB or not an object. */
QJsonObject readJsonObjectFile(const QString& path);

/** The sample folder named by the user's settings.json, when it exists. A user
    name that could leave the users folder gives empty without reading anything. */
QString spliceUserSampleFolder(const QString& root, const QString& user);

/** The current Splice user's sample folder (or the only user's). */
QString currentSpliceSampleFolder(const QString& root);

/** Every user of the root whose sample folder exists, sorted by user name. */
SpliceFolderList spliceUserSampleFolders(const QString& root);

/** This computer's Splice sample folders; Documents/Splice when none is configured. */
SpliceFolderList spliceSampleFolders();
