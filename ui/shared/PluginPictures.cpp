/*
 * Finds, loads and stores plug-in pictures by a key made from the plug-in's id or name. Lookups
 * turn id and name into slugs, scan the picture folders into an index of key to file once, and
 * remember loaded pixmaps. Capturing uses a second index with its own stale flag, to see whether a
 * picture already exists before it saves a new one. After a capture, forgetPluginPictures clears
 * the display side so that the next lookup scans again. The static tables have no locks, so calls
 * must stay on one thread.
 */
#include "ui/shared/PluginPictures.h"

#include "plugins/scan/ResourcesRoot.h"
#include "ui/shared/PluginPictureService.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QHash<QString, QString>& blankCache()
{
    static QHash<QString, QString> cache; // absolute path -> "size:mtime|0" or "|1"
    return cache;
}

int& decodeCount()
{
    static int count = 0;
    return count;
}

QString ownPicturesFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Morvellan/Plugin Pictures");
}

/** One folder's pictures: key to file name. */
QHash<QString, QString> scanFolder(const QString& folder, bool deleteBlank)
{
    QHash<QString, QString> table;
    const QFileInfoList files = QDir(folder).entryInfoList({ QStringLiteral("*.png"), QStringLiteral("*.jpg") },
                                                          QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        // The key is only lower-cased, not turned into a slug, so the lookups here find a file
        // only if its base name already has slug form: "big-synth.png" matches, "Big Synth.png"
        // does not.
        const QString key = file.completeBaseName().toLower();
        if (key.isEmpty())
            continue;
        // For one key a PNG replaces an earlier JPEG; a JPEG never replaces anything.
        if (table.contains(key) && !file.fileName().endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            continue;
        // Skipping a blank file leaves its key free, so an earlier JPEG of this folder or a
        // picture from a later folder can serve instead.
        if (pluginpictures::isBlankPictureFile(file.absoluteFilePath())) {
            if (deleteBlank)
                QFile::remove(file.absoluteFilePath());
            continue;
        }
        table.insert(key, file.fileName());
    }
    return table;
}

} // namespace

QHash<QString, QString>& pictureIndex()
{
    static QHash<QString, QString> index;
    return index;
}

bool& pictureIndexBuilt()
{
    static bool built = false;
    return built;
}

void indexPluginPictures()
{
    // Once built, the index stays as it is until forgetPluginPictures clears the flag; files added
    // in between go unseen.
    if (pictureIndexBuilt())
        return;
    // Blank pictures are deleted only from the program's own pictures folder,
    // never from a folder named by the environment or from the shipped previews.
    const bool envFolder = !qEnvironmentVariable("MORVELLAN_PLUGIN_PREVIEW_DIR").isEmpty();
    const QString own = ownPicturesFolder();
    pluginpictures::buildPictureIndex(pluginpictures::pictureFolders(), envFolder ? QString() : own);
}

namespace pluginpictures {

QString previewsFolder()
{
    return resourcesRoot() + QStringLiteral("/plugin-previews");
}

QString picturesFolder()
{
    const QString env = qEnvironmentVariable("MORVELLAN_PLUGIN_PREVIEW_DIR");
    if (!env.isEmpty())
        return env;
    const QString own = ownPicturesFolder();
    return own.isEmpty() ? previewsFolder() : own;
}

QStringList pictureFolders()
{
    QStringList folders { picturesFolder() };
    const QString previews = previewsFolder();
    // The environment folder replaces both others. Without a data location picturesFolder already
    // is the previews folder, and the test keeps it from being listed twice.
    if (qEnvironmentVariable("MORVELLAN_PLUGIN_PREVIEW_DIR").isEmpty() && !folders.contains(previews))
        folders.append(previews);
    return folders;
}

void buildPictureIndex(const QStringList& folders, const QString& deletableFolder)
{
    pictureIndexBuilt() = true;
    ++displayIndexBuilds();
    fillPictureIndex(pictureIndex(), folders, deletableFolder);
}

int& displayIndexBuilds()
{
    static int builds = 0;
    return builds;
}

// Rebuilds the index from nothing. Folders earlier in the list win for a key, so a user's own
// picture hides a shipped preview. Blank files are deleted only in the folder whose text equals
// deletableFolder; an empty one deletes nothing.
void fillPictureIndex(QHash<QString, QString>& index, const QStringList& folders, const QString& deletableFolder)
{
    index.clear();
    for (const QString& folder : folders) {
        const bool deleteBlank = !deletableFolder.isEmpty() && folder == deletableFolder;
        const QHash<QString, QString> table = scanFolder(folder, deleteBlank);
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            if (!index.contains(it.key()))
                index.insert(it.key(), QDir(folder).absoluteFilePath(it.value()));
    }
}

// Judges small files only: above 16384 bytes a file counts as not blank without being decoded. The
// verdict is cached per path together with size and modification time, so a changed file is
// decoded again.
bool isBlankPictureFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.size() > 16384)
        return false;
    const QString signature =
        QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    const QString absolute = info.absoluteFilePath();
    const QString cached = blankCache().value(absolute);
    // The separator is part of the comparison so that a time which is merely a prefix cannot
    // match: "10:12|" does not fit "10:123|0".
    if (cached.startsWith(signature + QLatin1Char('|')))
        return cached.endsWith(QLatin1Char('1'));
    ++decodeCount();
    const bool blank = isBlankImage(QImage(path));
    blankCache().insert(absolute, signature + (blank ? QStringLiteral("|1") : QStringLiteral("|0")));
    return blank;
}

// Blank means null, 7 pixels or less on a side, fewer than 4 colours in use, or one colour
// covering at least 99 percent of the samples. Colours are compared coarsely, so slight noise on a
// flat area does not count as content.
bool isBlankImage(const QImage& source)
{
    if (source.isNull() || source.width() <= 7 || source.height() <= 7)
        return true;
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    // The step aims at about 40000 samples: 1920 by 1080 gives the root of 51.84, so 7, while 200
    // by 200 and smaller pictures are read in full. The lower bound also keeps a step of 0 from
    // looping forever.
    int step = int(std::sqrt(double(image.width()) * image.height() / 40000.0));
    if (step < 2)
        step = 1;
    std::vector<int> bins(4096, 0);
    int samples = 0;
    for (int y = 0; y < image.height(); y += step) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += step) {
            const QRgb p = row[x];
            // The top 4 bits of each channel form a 12-bit bin number, hence 4096 bins: red 255,
            // green 128, blue 16 gives 15, 8 and 1, which is bin 3969. Alpha is ignored.
            ++bins[std::size_t(((qRed(p) >> 4) << 8) | ((qGreen(p) >> 4) << 4) | (qBlue(p) >> 4))];
            ++samples;
        }
    }
    if (samples == 0)
        return true;
    const int used = int(std::count_if(bins.begin(), bins.end(), [](int n) { return n > 0; }));
    const int fullest = *std::max_element(bins.begin(), bins.end());
    return used < 4 || fullest >= 0.99 * samples;
}

// Counts the decodes isBlankPictureFile really made; answers from its cache do not add to it.
int decodedPictureCount()
{
    return decodeCount();
}

bool hasLuminanceSpread(const QImage& source)
{
    if (source.isNull())
        return false;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // Samples a grid of roughly 48 to 95 points a side: a width of 640 gives a step of 13 and 50
    // columns. The lower bound of 1 covers pictures narrower than 48.
    const int dx = std::max(1, image.width() / 48);
    const int dy = std::max(1, image.height() / 48);
    int low = 255, high = 0;
    for (int y = 0; y < image.height(); y += dy) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += dx) {
            const QRgb p = row[x];
            // The weights add up to 32, so white stays 255 and the result keeps the range 0 to
            // 255.
            const int l = (5 * qBlue(p) + 16 * qGreen(p) + 11 * qRed(p)) / 32;
            low = std::min(low, l);
            high = std::max(high, l);
        }
    }
    // Brightness from 100 to 111 is a spread of 11 and fails; 100 to 112 passes.
    return high - low >= 12;
}

bool savePicture(const QImage& source, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Only wider pictures are scaled, with the height following: 1280 by 800 is stored as 640 by
    // 400. The file suffix decides the format.
    const QImage image = source.width() > 640 ? source.scaledToWidth(640, Qt::SmoothTransformation) : source;
    return image.save(path);
}

} // namespace pluginpictures

namespace {

QHash<QString, QPixmap>& pixmapCache()
{
    static QHash<QString, QPixmap> cache; // joined keys -> picture, null for a miss
    return cache;
}

// Starts true so that the first harvest lookup builds the index.
bool& harvestIndexStale()
{
    static bool stale = true;
    return stale;
}

/** The first key's entry in the index, empty when none. */
QString firstIndexed(const QHash<QString, QString>& index, const QStringList& keys)
{
    for (const QString& key : keys) {
        const QString path = index.value(key.toLower());
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace

QString pluginPicturesFolder()
{
    return pluginpictures::picturesFolder();
}

// Letters and digits are lower-cased, separators become a hyphen and other characters vanish: "Big
// Synth_2 (x64)" gives "big-synth-2-x64". Hyphens are not merged, so "A & B" gives "a--b". Saved
// files carry these slugs as names, so changing the rule would orphan them.
QString pluginPictureSlug(const QString& text)
{
    QString slug;
    slug.reserve(text.size());
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            slug += c.toLower();
        else if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_') || c.isSpace())
            slug += QLatin1Char('-');
    }
    return slug;
}

// The id's slug comes before the name's, which sets both the search order and the key a new
// picture is saved under. Equal slugs appear once, and a text whose characters all vanish gives no
// key.
QStringList pluginPictureKeys(const QString& id, const QString& name)
{
    QStringList keys;
    if (const QString slug = pluginPictureSlug(id); !id.isEmpty() && !slug.isEmpty())
        keys.append(slug);
    if (const QString slug = pluginPictureSlug(name); !name.isEmpty() && !slug.isEmpty() && !keys.contains(slug))
        keys.append(slug);
    return keys;
}

QString pluginPicturePath(const QString& first, const QString& second)
{
    const QStringList keys = pluginPictureKeys(first, second);
    if (keys.isEmpty())
        return {};
    indexPluginPictures();
    return firstIndexed(pictureIndex(), keys);
}

QPixmap pluginPicture(const QString& id, const QString& name)
{
    const QStringList keys = pluginPictureKeys(id, name);
    if (keys.isEmpty())
        return {};
    // A slug cannot contain the bar, so the joined text is unambiguous. forgetPluginPictures must
    // join the keys in the same way to hit this entry.
    const QString joined = keys.join(QLatin1Char('|'));
    const auto hit = pixmapCache().constFind(joined);
    if (hit != pixmapCache().constEnd())
        return *hit;
    indexPluginPictures();
    QPixmap picture;
    for (const QString& key : keys) {
        const QString path = pictureIndex().value(key.toLower());
        // A file that is indexed but does not load lets the next key have its turn.
        if (!path.isEmpty() && picture.load(path))
            break;
        picture = QPixmap();
    }
    // Misses are stored as null pixmaps too, so a plug-in without a picture costs no further
    // search until forgetPluginPictures drops the entry.
    pixmapCache().insert(joined, picture);
    return picture;
}

// Asks the disk directly, without index or blank test, and only for PNG files; the key is used as
// given.
QString pluginPictureFileForKey(const QString& key)
{
    for (const QString& folder : pluginpictures::pictureFolders()) {
        const QString path = folder + QLatin1Char('/') + key + QStringLiteral(".png");
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString pluginPictureSavePath(const QString& key)
{
    return pluginPicturesFolder() + QLatin1Char('/') + key + QStringLiteral(".png");
}

QHash<QString, QString>& harvestPictureIndex()
{
    static QHash<QString, QString> index;
    return index;
}

void markHarvestPicturesStale()
{
    harvestIndexStale() = true;
}

// Fills the harvest index under the same deletion rule as indexPluginPictures, but leaves the
// display index and its build counter alone.
void indexHarvestPictures()
{
    if (!harvestIndexStale())
        return;
    harvestIndexStale() = false;
    const bool envFolder = !qEnvironmentVariable("MORVELLAN_PLUGIN_PREVIEW_DIR").isEmpty();
    pluginpictures::fillPictureIndex(harvestPictureIndex(), pluginpictures::pictureFolders(),
                                     envFolder ? QString() : ownPicturesFolder());
}

bool hasPluginPicture(const QString& id, const QString& name)
{
    return !harvestPicturePath(id, name).isEmpty();
}

QString harvestPicturePath(const QString& id, const QString& name)
{
    indexHarvestPictures();
    return firstIndexed(harvestPictureIndex(), pluginPictureKeys(id, name));
}

// Saves a picture of an open editor if the plug-in has none yet. Nothing is stored for a hidden or
// minimised window, an editor under 80 by 60, or a grab that is nearly uniform, as an editor that
// has not painted yet would give.
void captureEditorPicture(QWidget* editor, const QString& id, const QString& name)
{
    const QStringList keys = pluginPictureKeys(id, name);
    // Tested before the grab, so an existing picture is never overwritten and the costly part is
    // skipped.
    if (!editor || keys.isEmpty() || hasPluginPicture(id, name))
        return;
    QWidget* top = editor->window();
    if (!editor->isVisible() || !top || top->isMinimized() || (top->windowState() & Qt::WindowMinimized))
        return;
    if (editor->width() < 80 || editor->height() < 60)
        return;
    const QImage image = editor->grab().toImage();
    if (!pluginpictures::hasLuminanceSpread(image) || pluginpictures::isBlankImage(image))
        return;
    if (!pluginpictures::savePicture(image, pluginPictureSavePath(keys.first())))
        return;
    // Both sides must learn of the new file: the harvest index, so that the next capture stops
    // early, and the display caches, so that a remembered miss does not hide it.
    markHarvestPicturesStale();
    forgetPluginPictures(id, name);
}

void captureEditorPictureLater(QWidget* editor, const QString& name, int delayMs)
{
    if (!editor)
        return;
    const QPointer<QWidget> guarded(editor);
    // The editor is the timer's context object, so the call is dropped if the editor is destroyed
    // during the delay. With an empty id the picture is saved under the name's slug.
    QTimer::singleShot(delayMs, editor, [guarded, name] {
        if (guarded)
            captureEditorPicture(guarded, QString(), name);
    });
}

// Takes over a picture file made elsewhere. True means the plug-in has a picture afterwards,
// including one it had before, which is kept; an unusable shot gives false even then, since the
// image is checked first.
bool storeShotPicture(const QString& file, const QString& clapPluginId, const QString& name)
{
    const QImage image(file);
    if (image.isNull() || image.width() < 80 || image.height() < 60 || pluginpictures::isBlankImage(image))
        return false;
    const QStringList keys = pluginPictureKeys(clapPluginId, name);
    if (keys.isEmpty())
        return false;
    if (hasPluginPicture(clapPluginId, name))
        return true;
    if (!pluginpictures::savePicture(image, pluginPictureSavePath(keys.first())))
        return false;
    // Lists look CLAP plug-ins up by name as well: the picture goes under that key too.
    if (keys.size() > 1 && !QFileInfo::exists(pluginPictureSavePath(keys[1])))
        pluginpictures::savePicture(image, pluginPictureSavePath(keys[1]));
    markHarvestPicturesStale();
    return true;
}

// Clears what the display side remembers: the decoded pictures at the paths where captures are
// saved, the pixmap entry and the index flag. The next lookup that misses the pixmap cache scans
// the folders again.
void forgetPluginPictures(const QString& id, const QString& name)
{
    const QStringList keys = pluginPictureKeys(id, name);
    for (const QString& key : keys)
        pluginPictureCache().forget(pluginPictureSavePath(key));
    pixmapCache().remove(keys.join(QLatin1Char('|')));
    pictureIndexBuilt() = false;
}
