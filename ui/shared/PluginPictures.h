#pragma once
// The process-wide index of plug-in pictures: picture key (a file's complete
// base name in lower case) to the picture file, built once from the user's
// pictures folder and then the shipped previews. Blank pictures are left out.
// [[ gui_thread ]]

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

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

/** Builds `index` from the folders in order (a key found in an earlier folder wins). */
void fillPictureIndex(QHash<QString, QString>& index, const QStringList& folders, const QString& deletableFolder);

/** Whether the image varies enough to be an editor: luminance spread of 12 or more on a 48 × 48 grid. */
bool hasLuminanceSpread(const QImage& image);

/** Scales to at most 640 wide and saves as PNG, creating the folder; false when the save fails. */
bool savePicture(const QImage& image, const QString& path);

/** How many times the display index listed its folders (tests). */
int& displayIndexBuilds();

} // namespace pluginpictures

/** The folder pictures are written to. */
QString pluginPicturesFolder();

/** Letters and digits lower-cased, '-', '.', '_' and white space each a '-', the rest dropped. */
QString pluginPictureSlug(const QString& text);

/** The keys of the id, then of the name when it differs; empty slugs are left out. */
QStringList pluginPictureKeys(const QString& id, const QString& name);

/** The display index's file of the first of the two keys found; empty when none. */
QString pluginPicturePath(const QString& first, const QString& second);

/** The plug-in's picture, decoded once per process until forgotten; null when none. */
QPixmap pluginPicture(const QString& id, const QString& name);

/** The key's ".png" in the first picture folder that has it; empty when none. */
QString pluginPictureFileForKey(const QString& key);

/** Pictures folder + "/" + key + ".png". */
QString pluginPictureSavePath(const QString& key);

/** The index of the picture bookkeeping, rebuilt after every written picture. */
void indexHarvestPictures();
QHash<QString, QString>& harvestPictureIndex();
void markHarvestPicturesStale();
bool hasPluginPicture(const QString& id, const QString& name);
QString harvestPicturePath(const QString& id, const QString& name);

/** Stores a grab of an in-house editor under the plug-in's first key unless it has a picture. */
void captureEditorPicture(QWidget* editor, const QString& id, const QString& name);
/** The grab of an editor just attached to its tab, once it had time to draw; nothing when the editor went. */
void captureEditorPictureLater(QWidget* editor, const QString& name, int delayMs = 1500);

/** Stores a shot child's picture file under the keys of the id and name; true when it is stored or one exists. */
bool storeShotPicture(const QString& file, const QString& clapPluginId, const QString& name);

/** Makes every display read the plug-in's picture files again. */
void forgetPluginPictures(const QString& id, const QString& name);
