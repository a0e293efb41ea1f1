/*
 * Finds the drawing for an icon name, renders it through QSvgRenderer and hands out tinted pixmaps
 * or icons. A glyph request goes from name and size to a file path, then to a shared parsed
 * drawing, then to a pixmap, with a cache at each stage. Replacing the search folders empties
 * these caches together and raises a generation number. Shipped dark and light icons take a
 * shorter way: themedIcon picks the path from the current theme. The caches are plain statics
 * without locks, so calls must come from one thread.
 */
#include "ui/theme/Icons.h"

#include "ui/theme/ThemePalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The icon sets are compiled into this library; a static library's
// resources are registered by hand. Naming them here also links them in,
// so the dark and light sets are there from start-up on.
static void registerLineIcons()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this function stays at global scope.
    Q_INIT_RESOURCE(icons_line);
    Q_INIT_RESOURCE(icons_on_dark);
    Q_INIT_RESOURCE(icons_on_light);
}

namespace {

constexpr qint64 kMaxIconBytes = 65536;
constexpr int kLookStateCapGlyph = 6;

QStringList& searchFolders()
{
    static QStringList folders;
    return folders;
}

int& generation()
{
    static int g = 0;
    return g;
}

// The preferred size comes first and the other is the fallback: 14 gives 16 then 20, and 18 gives
// 20 then 16.
QList<int> sizesFor(int px)
{
    return px <= 16 ? QList<int> { 16, 20 } : QList<int> { 20, 16 };
}

QImage tinted(QImage image, const QColor& colour)
{
    QPainter p(&image);
    // SourceIn keeps the image's alpha and replaces its colour, so a half-transparent edge pixel
    // becomes half-transparent `colour`.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    return image;
}

} // namespace

QString findLineIconsRoot()
{
    const QString dir = qEnvironmentVariable("MORVELLAN_ICONS_LINE_DIR");
    if (!dir.isEmpty() && QFileInfo(dir + QStringLiteral("/20")).isDir())
        return dir;
    return QStringLiteral(":/icons-line");
}

QString iconSvgPath(const QString& folder, const QString& name, int size)
{
    return folder + QLatin1Char('/') + QString::number(size) + QLatin1Char('/') + name + QStringLiteral(".svg");
}

bool iconFileUsable(const QString& path, bool strict)
{
    // Keyed by the flag too: a loose "exists" must not pass a later strict check.
    const QString key = path + (strict ? QStringLiteral("|strict") : QStringLiteral("|loose"));
    // Negative answers are kept too: a file that appears later stays unseen until this cache is
    // emptied, as icons::setSearchFolders does.
    auto& cache = iconCheckCache();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    const QFileInfo info(path);
    const bool usable = strict ? info.isFile() && !info.isSymLink() && info.size() >= 1 && info.size() <= kMaxIconBytes
                               : info.exists();
    cache.insert(key, usable);
    return usable;
}

const QStringList& iconSearchFolders()
{
    return searchFolders();
}

QString themeIconFile(const QString& name, int size)
{
    for (const QString& folder : searchFolders()) {
        const QString path = iconSvgPath(folder, name, size);
        if (iconFileUsable(path, true))
            return path;
    }
    return QString();
}

// Tries both sizes in the extra folders before any line glyph. At 16 px, a package that brings
// only the 20 drawing still wins over the shipped 16 one.
QString iconFileFor(const QString& name, int px)
{
    const QList<int> sizes = sizesFor(px);
    if (!searchFolders().isEmpty())
        for (int size : sizes)
            if (const QString path = icons::folderIconFile(name, size); !path.isEmpty())
                return path;
    for (int size : sizes) {
        const QString path = iconSvgPath(icons::lineRoot(), name, size);
        if (iconFileUsable(path, false))
            return path;
    }
    return QString();
}

QString themedIcon(const QString& file)
{
    const QString dark = QStringLiteral(":/icons-on-dark/") + file;
    if (!isLightTheme())
        return dark;
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? file : file.left(dot);
    const QString ext = dot < 0 ? QString() : file.mid(dot);
    // Candidates run from the most specific name to the plain one. For "mute-icon.svg" they are
    // "mute-icon-dark.svg", "mute-dark.svg", "mute.svg" and "mute-icon.svg"; for "play-hover.svg"
    // they are "play-hover-dark.svg", "play-dark-hover.svg" and "play-hover.svg". When none exists
    // the dark set's path is returned unchecked.
    QStringList candidates { base + QStringLiteral("-dark") + ext };
    if (base.endsWith(QLatin1String("-hover")))
        candidates.append(base.chopped(6) + QStringLiteral("-dark-hover") + ext);
    if (base.endsWith(QLatin1String("-icon"))) {
        candidates.append(base.chopped(5) + QStringLiteral("-dark") + ext);
        candidates.append(base.chopped(5) + ext);
    }
    candidates.append(file);
    for (const QString& candidate : candidates) {
        const QString path = QStringLiteral(":/icons-on-light/") + candidate;
        if (QFileInfo::exists(path))
            return path;
    }
    return dark;
}

std::shared_ptr<QSvgRenderer> cachedSvgRenderer(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    auto& cache = svgRendererCache();
    const auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return it.value();
    auto renderer = std::make_shared<QSvgRenderer>(path);
    // An invalid drawing is stored as null, so it is not parsed again on each request. Callers
    // share ownership, and a renderer they hold outlives the clearing of the cache.
    if (!renderer->isValid())
        renderer.reset();
    cache.insert(path, renderer);
    return renderer;
}

QPixmap renderTintedIcon(const QString& name, int px, const QColor& colour, double ratio)
{
    const QString path = iconFileFor(name, px);
    if (path.isEmpty() || px <= 0 || ratio <= 0.0)
        return QPixmap();
    const int d = std::max(1, int(std::lround(px * ratio)));
    // The ratio belongs in the key beside d: 16 px at 1.25 and 20 px at 1.0 both give d = 20, yet
    // the pixmaps carry different device pixel ratios.
    const QString key = path + QLatin1Char('|') + QString::number(d) + QLatin1Char('|')
        + QString::number(colour.rgba(), 16) + QLatin1Char('|') + QString::number(ratio, 'f', 3);
    auto& cache = icons::tintedPixmapCache();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    QPixmap result;
    if (const auto renderer = cachedSvgRenderer(path)) {
        QImage image(d, d, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image is copied and tinted.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer->render(&p, QRectF(0, 0, d, d));
        }
        result = QPixmap::fromImage(tinted(image, colour));
        result.setDevicePixelRatio(ratio);
    }
    cache.insert(key, result);
    return result;
}

void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, int px, const QColor& colour)
{
    double ratio = 1.0;
    // The engine may paint on another device than painter.device(), for example when a widget is
    // drawn into a different surface; the ratio has to be that of the real target.
    if (painter.paintEngine() && painter.paintEngine()->paintDevice())
        ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    else if (painter.device())
        ratio = painter.device()->devicePixelRatioF();
    const QPixmap pm = renderTintedIcon(name, px, colour, ratio);
    if (pm.isNull())
        return;
    QPointF at(rect.x() + (rect.width() - px) / 2.0, rect.y() + (rect.height() - px) / 2.0);
    const QTransform t = painter.deviceTransform();
    // Snaps the corner to a whole device pixel to keep the glyph sharp. At a scale of 1.5, x =
    // 10.25 maps to 15.375, rounds to 15 and comes back as 10. Under rotation or shear the point
    // is left as it is.
    if (t.type() <= QTransform::TxScale && t.isInvertible()) {
        const QPointF device = t.map(at);
        at = t.inverted().map(QPointF(std::floor(device.x() + 0.5), std::floor(device.y() + 0.5)));
    }
    painter.drawPixmap(at, pm);
}

QPixmap renderTintedSvg(QSvgRenderer* renderer, int size, double ratio, const QColor& colour)
{
    if (!renderer || renderer->defaultSize().isEmpty())
        return QPixmap();
    const int d = std::max(1, int(std::lround(size * ratio)));
    QImage image(d, d, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // Keeps the drawing's proportions, unlike renderTintedIcon, which fills the square. A 40
        // by 20 drawing with d = 32 is drawn 32 by 16, leaving 8 pixels free above and below.
        const QSizeF drawn = QSizeF(renderer->defaultSize()).scaled(d, d, Qt::KeepAspectRatio);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer->render(&p, QRectF(QPointF((d - drawn.width()) / 2.0, (d - drawn.height()) / 2.0), drawn));
    }
    QPixmap pm = QPixmap::fromImage(colour.isValid() ? tinted(image, colour) : image);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

QIcon trackButtonIcon(const QString& file, const QIcon& fallback, int px)
{
    const ThemePalette& p = currentPalette();
    if (p.look[kLookStateCapGlyph] != 1 || px <= 0)
        return fallback;
    QColor ink;
    if (file.startsWith(QLatin1String("mute-track-icon")))
        ink = p[PaletteRole::muteInk];
    else if (file.startsWith(QLatin1String("solo-track-icon")))
        ink = p[PaletteRole::soloInk];
    else if (file.startsWith(QLatin1String("record-track-icon")))
        ink = p[PaletteRole::armInk];
    else
        return fallback;
    const auto renderer = cachedSvgRenderer(themedIcon(file));
    if (!renderer)
        return fallback;
    QIcon icon;
    // Two ratios let QIcon choose for normal and high-density screens. One failed pixmap gives up
    // the whole icon, so a half-filled one is not returned.
    for (double ratio : { 1.0, 2.0 }) {
        // The invalid colour means no tint: the unlit state shows the drawing's own colours.
        const QPixmap drawn = renderTintedSvg(renderer.get(), px, ratio, QColor());
        const QPixmap inked = renderTintedSvg(renderer.get(), px, ratio, ink);
        if (drawn.isNull() || inked.isNull())
            return fallback;
        icon.addPixmap(drawn, QIcon::Normal, QIcon::Off);
        icon.addPixmap(inked, QIcon::Normal, QIcon::On);
        // Active is set as well, so a lit button keeps its ink while hovered.
        icon.addPixmap(inked, QIcon::Active, QIcon::On);
    }
    return icon;
}

QString findResourceRoot()
{
    const QString app = QCoreApplication::applicationDirPath();
    if (QFileInfo(app + QStringLiteral("/icons-on-dark")).isDir())
        return app;
    QDir dir(app);
    // Looks for "resources" in the program's folder and up to three parents: from /a/b/c/d the
    // last one tried is /a/resources. Failing that, the program's folder is returned.
    for (int i = 0; i < 4; ++i) {
        const QString candidate = dir.filePath(QStringLiteral("resources"));
        if (QFileInfo(candidate + QStringLiteral("/icons-on-dark")).isDir())
            return candidate;
        if (!dir.cdUp())
            break;
    }
    return app;
}

namespace icons {

const QString& lineRoot()
{
    static const QString root = [] {
        // Registers the resources before a root inside them is handed out. As the static is set
        // once, a later change of the environment variable has no effect.
        registerLineIcons();
        return findLineIconsRoot();
    }();
    return root;
}

QString folderIconFile(const QString& name, int size)
{
    return themeIconFile(name, size);
}

void setSearchFolders(const QStringList& folders)
{
    if (folders.isEmpty() && searchFolders().isEmpty())
        return;
    // Each cache below may hold results from the old folders, so they are emptied together.
    // Setting the same non-empty list again does this too, which makes changed files in those
    // folders visible. The generation lets holders of their own copies notice.
    searchFolders() = folders;
    iconCheckCache().clear();
    tintedPixmapCache().clear();
    cache().clear();
    svgRendererCache().clear();
    ++generation();
}

int folderGeneration()
{
    return generation();
}

QHash<QString, QPixmap>& tintedPixmapCache()
{
    static QHash<QString, QPixmap> pixmaps;
    return pixmaps;
}

QHash<QString, QIcon>& cache()
{
    static QHash<QString, QIcon> iconsByPath;
    return iconsByPath;
}

} // namespace icons

QHash<QString, bool>& iconCheckCache()
{
    static QHash<QString, bool> answers;
    return answers;
}

QHash<QString, std::shared_ptr<QSvgRenderer>>& svgRendererCache()
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    return renderers;
}
