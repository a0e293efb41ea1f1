#pragma once

// Icons: the shipped sets for dark and light themes (":/icons-on-dark",
// ":/icons-on-light"), the one-colour line glyphs (":/icons-line/16|20", or
// MORVELLAN_ICONS_LINE_DIR) and the icon folders packages bring, searched
// first. Line glyphs are tinted with a palette colour when drawn. Every step
// is cached; the caches are emptied when the extra folders change. GUI thread only.

#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QSvgRenderer;

/** The line glyph root: MORVELLAN_ICONS_LINE_DIR when it has a "20" folder, else ":/icons-line". */
QString findLineIconsRoot();

/** folder + "/" + size + "/" + name + ".svg" */
QString iconSvgPath(const QString& folder, const QString& name, int size);

/** Strict: a regular file, no link, of 1 to 65,536 bytes; else: the path exists.
    Answers are kept per path and flag. */
bool iconFileUsable(const QString& path, bool strict);

/** The extra icon folders, searched before the line glyphs. */
const QStringList& iconSearchFolders();

/** The first strictly usable folder/size/name.svg over the extra folders, or empty. */
QString themeIconFile(const QString& name, int size);

/** The drawing for a glyph at a pixel size: the extra folders' (either size,
    the nearer first), else the line glyph's; empty when there is none. */
QString iconFileFor(const QString& name, int px);

/** The resource path of a shipped icon's variant for the current theme. */
QString themedIcon(const QString& file);

/** A parsed drawing, shared; null for an empty path or an invalid drawing. */
std::shared_ptr<QSvgRenderer> cachedSvgRenderer(const QString& path);

/** A glyph rendered at px x ratio and tinted in `colour`; null when there is nothing to draw. */
QPixmap renderTintedIcon(const QString& name, int px, const QColor& colour, double ratio);

/** Draws the tinted glyph centred in `rect`, on whole device pixels. */
void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, int px, const QColor& colour);

/** A drawing scaled into round(size x ratio) square, tinted when `colour` is valid. */
QPixmap renderTintedSvg(QSvgRenderer* renderer, int size, double ratio, const QColor& colour);

/** The Mute / Solo / Arm button icon: inked when lit while stateCap.glyph is "ink". */
QIcon trackButtonIcon(const QString& file, const QIcon& fallback, int px);

/** The folder holding the program's loose resource folders. */
QString findResourceRoot();

namespace icons {

/** The line glyph root, fixed at first use. */
const QString& lineRoot();

/** Replaces the extra folders; unless both old and new are empty, empties
    every icon cache and increases the folder generation. */
void setSearchFolders(const QStringList& folders);

/** Increased whenever the extra folders are replaced. */
int folderGeneration();

/** The first usable folder/size/name.svg over the search folders, in folder
    order (a regular file, no link, 1 to 65,536 bytes; answers cached); else empty. */
QString folderIconFile(const QString& name, int size);

QHash<QString, QPixmap>& tintedPixmapCache();
QHash<QString, QIcon>& cache();

} // namespace icons

/** The file check cache: "path|strict" (or "path|loose") to the answer. */
QHash<QString, bool>& iconCheckCache();

/** The parsed drawings by path (null for an invalid one). */
QHash<QString, std::shared_ptr<QSvgRenderer>>& svgRendererCache();
