#pragma once
// The window's side of extension pages and windows: a header button and a
// palette action per page, the pages-and-windows menu, the clip preview that
// panels draw with, and the extension section of context menus. [[ gui_thread ]]

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <cstdint>

class MainWindow;
class QMenu;
class QPainter;

namespace extpages {

/** The page's palette action and header button (one button per id). */
void pageAdded(MainWindow& w, const QString& id);
/** Back to the song workspace when the page shows; action and button go. */
void pageRemoved(MainWindow& w, const QString& id);
/** The palette action "window.open.<id>". */
void windowAdded(MainWindow& w, const QString& id);
/** The button's click: the showing page goes back to the song workspace, another opens. */
void pageButtonClicked(MainWindow& w, const QString& id);
/** Fills the menu with the pages and windows (emptied first). */
void fillPagesMenu(MainWindow& w, QMenu& menu);
/** Draws the timeline clip with that uid into the rectangle: notes or a waveform. */
void drawClipPreview(const MainWindow& w, QPainter& painter, std::int64_t uid, const QRectF& rect,
                     const QColor& colour);
/** A symmetric waveform of the peaks, filled; nothing for fewer than 2 peaks or silence. */
void drawPeakWaveform(QPainter& painter, const QRectF& rect, const QColor& colour, const QList<float>& peaks);
/** Notes as (start fraction, end fraction, height fraction) bars, one bar thickness for all. */
struct PreviewNote {
    double start = 0.0;
    double end = 0.0;
    double height = 0.0;
};
void drawPreviewNotes(QPainter& painter, const QRectF& rect, const QColor& colour, const QList<PreviewNote>& notes);
/** The extension entries for a menu ("clip", "track", "mixer", "pianoRoll"), after a separator and "Extensions". */
void appendExtensionActions(QMenu& menu, const QString& menuName, const QVariantMap& args, const QString& clipKind);

} // namespace extpages
