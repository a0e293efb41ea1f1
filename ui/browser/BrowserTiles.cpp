/*
 * Builds the tiles a card's shelf shows: pack covers, ready pictures, plugin thumbnails and folder
 * names. Each builder returns a tile whose paint closure captures its data by value and does its
 * picture work only when painted. Where a picture may still be on its way, paint and settled share
 * a heap flag: painting updates it, and settled reports whether the wait is over.
 */
#include "ui/browser/BrowserTiles.h"

#include "ui/browser/PluginThumbnails.h"
#include "ui/browser/library/CoverPictures.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace browsernav {

namespace {

// Converts a logical rectangle to device pixels, so crops stay sharp on scaled screens: 100 x 60
// at ratio 1.5 gives 150 x 90.
QSize deviceSize(const QPainter& p, const QRect& r)
{
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    return QSize(int(std::lround(r.width() * ratio)), int(std::lround(r.height() * ratio)));
}

// Scales until the picture covers the whole target, then cuts the overhang equally from both
// sides. A 400 x 200 source for a 100 x 100 target becomes 200 x 100 and is copied from x = 50.
// Setting the ratio last makes the result draw at its logical size.
QPixmap centreCrop(const QImage& source, const QSize& device, double ratio)
{
    const QImage scaled = source.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out = QPixmap::fromImage(scaled.copy((scaled.width() - device.width()) / 2,
                                                 (scaled.height() - device.height()) / 2, device.width(), device.height()));
    out.setDevicePixelRatio(ratio);
    return out;
}

} // namespace

// Paints the pack's cover, or a gradient of its two colours while there is none. The receiver is
// held weakly because the tile may outlive it; once it is gone, no cover is requested and the
// gradient stays.
NavCard::ShelfTile packTile(const soundpacks::Pack& pack, QWidget* receiver)
{
    auto expected = std::make_shared<bool>(false);
    NavCard::ShelfTile tile;
    tile.aspect = 1.0;
    tile.paint = [cover = pack.cover, colors = pack.colors, expected, to = QPointer<QWidget>(receiver)](
                     QPainter& p, const QRect& r) {
        QWidget* widget = to.data();
        const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = (cover.isEmpty() || !widget) ? QPixmap()
                                                              : soundpacks::coverPixmap(cover, r.size(), ratio, widget);
        *expected = picture.isNull() && !cover.isEmpty() && widget;
        if (picture.isNull()) {
            QLinearGradient fill(r.topLeft(), r.bottomRight());
            fill.setColorAt(0.0, colors[0]);
            fill.setColorAt(1.0, colors[1]);
            p.fillRect(r, fill);
            return;
        }
        p.drawPixmap(r.topLeft(), picture);
    };
    // The flag starts false, so this tile counts as settled until a paint finds a named cover that
    // has not arrived.
    tile.settled = [expected] { return !*expected; };
    return tile;
}

NavCard::ShelfTile pictureTile(const QPixmap& picture, double aspect)
{
    auto cache = std::make_shared<QPixmap>();
    NavCard::ShelfTile tile;
    tile.aspect = aspect;
    tile.paint = [picture, cache](QPainter& p, const QRect& r) {
        if (picture.isNull()) {
            p.fillRect(r, currentPalette()[PaletteRole::buttonBg]);
            return;
        }
        const QSize device = deviceSize(p, r);
        if (device.isEmpty())
            return;
        // The crop is redone only when the device size changes. The cache sits behind a shared
        // pointer, so copies of the closure reuse one crop.
        if (cache->isNull() || cache->size() != device)
            *cache = centreCrop(picture.toImage(), device, p.device() ? p.device()->devicePixelRatioF() : 1.0);
        p.drawPixmap(r.topLeft(), *cache);
    };
    return tile;
}

// Starts unsettled, unlike a pack tile, and can settle only through a paint. Without an image it
// fills with the button colour and keeps waiting unless the loader reports a negative aspect.
NavCard::ShelfTile pluginThumbTile(const QString& path, double aspect)
{
    auto expected = std::make_shared<bool>(true);
    auto cache = std::make_shared<QPixmap>();
    NavCard::ShelfTile tile;
    tile.aspect = aspect;
    tile.paint = [path, expected, cache](QPainter& p, const QRect& r) {
        const QSize device = deviceSize(p, r);
        // A crop of the right size is drawn without asking the loader again.
        if (!cache->isNull() && cache->size() == device) {
            *expected = false;
            p.drawPixmap(r.topLeft(), *cache);
            return;
        }
        const QImage image = thumbnailLoader::decodedImage(path);
        if (image.isNull() || device.isEmpty()) {
            *expected = thumbnailLoader::aspectOr(path, 0.0) >= 0;
            p.fillRect(r, currentPalette()[PaletteRole::buttonBg]);
            return;
        }
        *cache = centreCrop(image, device, p.device() ? p.device()->devicePixelRatioF() : 1.0);
        *expected = false;
        p.drawPixmap(r.topLeft(), *cache);
    };
    tile.settled = [expected] { return !*expected; };
    return tile;
}

// Picks the names that fit in 14-pixel rows and sets `more` to the number left out. The last row
// is given up for the "more" line: at height 60 four rows fit, so four names all show, but six
// give three names and more = 3. With room for one row only, two names give no names and more = 2.
QStringList folderTileLines(const QStringList& names, int height, int* more)
{
    const int fit = height / 14;
    const int rows = std::max(fit, 1);
    *more = 0;
    if (names.size() <= rows)
        return names;
    const int shown = fit >= 2 ? fit - 1 : 0;
    *more = int(names.size()) - shown;
    return names.mid(0, shown);
}

NavCard::ShelfTile folderListTile(const QStringList& folders, const QStringList& drives)
{
    QStringList names;
    for (const QString& f : folders) {
        // A root such as "/" has no file name, so its whole path is shown instead.
        const QString name = QFileInfo(f).fileName();
        names << (name.isEmpty() ? QDir::toNativeSeparators(f) : name);
    }
    QString icon = QStringLiteral("ui.folder");
    // Drives stand in only when there are no folders; the two are never mixed.
    if (names.isEmpty()) {
        icon = QStringLiteral("ui.drive");
        names = drives;
    }
    NavCard::ShelfTile tile;
    tile.aspect = 1.45;
    tile.paint = [names, icon](QPainter& p, const QRect& R) {
        // The palette is read at paint time, so a repaint after a theme change picks up the new
        // colours.
        const ThemePalette& pal = currentPalette();
        p.setFont(makeUiFont(11, 400, false));
        int more = 0;
        const QStringList shown = folderTileLines(names, R.height(), &more);
        const int lines = int(shown.size()) + (more > 0 ? 1 : 0);
        // Centres the block of lines, counting the "more" line: four lines in a height of 60 start
        // 2 pixels down.
        int y = R.top() + (R.height() - 14 * lines) / 2;
        for (const QString& name : shown) {
            paintIcon(p, QRectF(R.left(), y + 0.5, 13, 13), icon, 16, pal[PaletteRole::textMuted]);
            p.setPen(pal[PaletteRole::textSecondary]);
            const QRect box(R.left() + 19, y, R.width() - 19, 14);
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(name, Qt::ElideRight, box.width()));
            y += 14;
        }
        if (more > 0) {
            p.setPen(pal[PaletteRole::textMuted]);
            p.drawText(QRect(R.left() + 19, y, R.width() - 19, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("+ %1 more").arg(more));
        }
    };
    return tile;
}

} // namespace browsernav
