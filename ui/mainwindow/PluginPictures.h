#pragma once
// The process-wide index of plug-in pictures: picture key (a file's complete
// base name in lower case) to the picture file, built once from the user's
// pictures folder and then the shipped previews. Blank pictures are left out.
// [[ gui_thread ]]

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

/** Builds the index unless it is built; every picture lookup calls it first. */
void indexPluginPictures();

/** The index: key to absolute picture path. */
QHash<QString, QString>& pictureIndex();

/** Whether the index is built; the plug-in manager clears it after changing
    pictures on disk, so the next lookup rebuilds the index. */
bool& pictureIndexBuilt();

namespace pluginpictures {

/** MORVELLAN_PLUGIN_PREVIEW_DIR when set, else the user's own pictures folder
    (the generic data folder followed by "/Morvellan/Plugin Pictures"), else the
    previews folder. */
QString picturesFolder();

/** The resource folder followed by "/plugin-previews". */
QString previewsFolder();

/** The pictures folder, then the previews folder unless
    MORVELLAN_PLUGIN_PREVIEW_DIR is set or it is already listed. */
QStringList pictureFolders();

/** Empties the index and fills it from the folders in order (a key found in an
    earlier folder is kept). Blank pictures are left out; those in
    `deletableFolder` are also deleted. */
void buildPictureIndex(const QStringList& folders, const QString& deletableFolder);

/** A file of 16,384 bytes or less whose image is blank; answers are kept per
    file size and modification time. */
bool isBlankPictureFile(const QString& path);

/** Unreadable, 7 pixels or less on a side, or sampled colours in fewer than 4
    bins of 4096 or one bin holding 99 % of the samples. */
bool isBlankImage(const QImage& image);

/** How many picture files the blank test has decoded in this process. */
int decodedPictureCount();

} // namespace pluginpictures
