/*
 * Finds picture files in an ordered list of folders and indexes them by lower-case base name,
 * weeding out blank ones. indexPluginPictures picks the folders and hands them to
 * buildPictureIndex, which scans each through scanFolder; that asks isBlankPictureFile, which
 * decodes small files and lets isBlankImage judge the pixels. The index, its built flag, the blank
 * answers and the decode counter are function statics shared by the whole process.
 */
#include "ui/mainwindow/PluginPictures.h"

#include "plugins/scan/ResourcesRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    // An empty result means there is no such place; picturesFolder then falls back to the
    // previews.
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
        // Only the last extension is cut off: "Synth.v2.PNG" gives the key "synth.v2".
        const QString key = file.completeBaseName().toLower();
        if (key.isEmpty())
            continue;
        // For one key a PNG replaces an earlier JPEG; a JPEG never replaces anything.
        if (table.contains(key) && !file.fileName().endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
            continue;
        // Blank files are dropped before they take the key, so a blank PNG doesn't displace a good
        // JPEG.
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
    // The flag counts, not the content: an index that came out empty is not scanned again until
    // the flag is cleared.
    if (pictureIndexBuilt())
        return;
    // Blank pictures are deleted only from the program's own pictures folder,
    // never from a folder named by the environment or from the shipped previews.
    const bool envFolder = !qEnvironmentVariable("MORVELLAN_PLUGIN_PREVIEW_DIR").isEmpty();
    const QString own = ownPicturesFolder();
    // An empty second argument turns deletion off for every folder.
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
    if (qEnvironmentVariable("MORVELLAN_PLUGIN_PREVIEW_DIR").isEmpty() && !folders.contains(previews))
        folders.append(previews);
    return folders;
}

void buildPictureIndex(const QStringList& folders, const QString& deletableFolder)
{
    pictureIndexBuilt() = true;
    QHash<QString, QString>& index = pictureIndex();
    index.clear();
    for (const QString& folder : folders) {
        // The folders are compared as text, so the deletable one must be spelled just as it is in
        // the list.
        const bool deleteBlank = !deletableFolder.isEmpty() && folder == deletableFolder;
        const QHash<QString, QString> table = scanFolder(folder, deleteBlank);
        // The first folder to supply a key keeps it, so a user's picture hides the shipped one of
        // the same name.
        for (auto it = table.constBegin(); it != table.constEnd(); ++it)
            if (!index.contains(it.key()))
                index.insert(it.key(), QDir(folder).absoluteFilePath(it.value()));
    }
}

bool isBlankPictureFile(const QString& path)
{
    const QFileInfo info(path);
    // Larger files count as not blank without being decoded. A missing file has size 0, goes on,
    // fails to decode and so counts as blank.
    if (info.size() > 16384)
        return false;
    // Size and time together form the stamp, so a file rewritten in place no longer matches its
    // old answer and is decoded again.
    const QString signature =
        QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    const QString absolute = info.absoluteFilePath();
    const QString cached = blankCache().value(absolute);
    // The bar ends the stamp: without it "12:34" would also match an entry stored as "12:345|1".
    if (cached.startsWith(signature + QLatin1Char('|')))
        return cached.endsWith(QLatin1Char('1'));
    ++decodeCount();
    const bool blank = isBlankImage(QImage(path));
    blankCache().insert(absolute, signature + (blank ? QStringLiteral("|1") : QStringLiteral("|0")));
    return blank;
}

bool isBlankImage(const QImage& source)
{
    if (source.isNull() || source.width() <= 7 || source.height() <= 7)
        return true;
    // The loop below reads each row as 32-bit QRgb values, so other layouts must be converted
    // first.
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);
    // Aims at roughly 40,000 samples: 800 x 600 gives the root of 12, about 3.46, so step 3 and
    // 267 x 200 = 53,400 samples.
    int step = int(std::sqrt(double(image.width()) * image.height() / 40000.0));
    // Small pictures round down to 0, which would keep the loops from ever advancing.
    if (step < 2)
        step = 1;
    std::vector<int> bins(4096, 0);
    int samples = 0;
    for (int y = 0; y < image.height(); y += step) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += step) {
            const QRgb p = row[x];
            // The top four bits of each channel form a 12-bit bin number, so near shades share a
            // bin: red 0xFF, green 0x80, blue 0x40 gives 0xF84, bin 3972.
            ++bins[std::size_t(((qRed(p) >> 4) << 8) | ((qGreen(p) >> 4) << 4) | (qBlue(p) >> 4))];
            ++samples;
        }
    }
    if (samples == 0)
        return true;
    const int used = int(std::count_if(bins.begin(), bins.end(), [](int n) { return n > 0; }));
    const int fullest = *std::max_element(bins.begin(), bins.end());
    // The second test catches a nearly flat picture with a few specks: 9,950 of 10,000 samples in
    // one bin is blank however many bins the rest use.
    return used < 4 || fullest >= 0.99 * samples;
}

int decodedPictureCount()
{
    return decodeCount();
}

} // namespace pluginpictures
