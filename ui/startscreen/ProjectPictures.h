#pragma once
// A recent project's pictures on the start screen: where its thumbnail and
// cover live (an MD5 key of its path in the "project-thumbs" folder), the
// song sketch text and its drawing, the tilted "warp" view of thumbnails,
// the cover badge, and the shelf's background picture loader.
// [[ gui_thread ]] unless noted.

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>

class QPainter;

/** The program's data folder + "/project-thumbs"; not created here. [[ any_thread ]] */
QString projectThumbsFolder();

/** 32 lower-case hex digits of MD5 over the absolute cleaned path (lower-cased
    where paths ignore letter case); empty for an empty path. [[ any_thread ]] */
QString projectPictureKey(const QString& projectPath);
/** folder/key.png, empty without a key. [[ any_thread ]] */
QString projectThumbPath(const QString& projectPath);
/** folder/key-cover.png, empty without a key. [[ any_thread ]] */
QString projectCoverPath(const QString& projectPath);

/** A parsed song sketch: rows and clips with start and end in 0..1. */
struct SongSketch
{
    struct Clip
    {
        int row = 0;
        double start = 0.0;
        double end = 0.0;
        bool pattern = false;
    };
    int rows = 0;
    QList<Clip> clips;
};

/** "1|rows|row,start,end,kind;..." read; an empty sketch for anything else. [[ any_thread ]] */
SongSketch parseSongSketch(const QString& text);

/** The sketch's clips as bars, or "No preview yet" without any. */
void drawSongSketch(QPainter& painter, const QRectF& rect, const QString& sketch, bool highlighted);

/** The image turned away in perspective, covering w x h at the ratio. [[ any_thread ]] */
QImage warpThumbnail(const QImage& source, const QSize& target, double ratio);
/** A card of height / width `aspect` (width 2 about its centre) turned by
    21, -10.5 and -3 degrees and seen with a 52 degree field of view: its
    four projected corners, or none when a corner falls behind the viewer.
    [[ any_thread ]] */
QPolygonF tiltedCardOutline(double aspect);
/** The projected, fitted quad warpThumbnail maps the source onto, in target
    pixels; the target rectangle itself when the projection fails. [[ any_thread ]] */
QPolygonF warpTargetQuad(const QSize& target);
/** The quad warpThumbnail maps from: the largest centred part of the source
    with the target's aspect. [[ any_thread ]] */
QPolygonF warpSourceQuad(const QSizeF& source, const QSize& target);

/** The warped thumbnail from the global pixmap cache; false when none could be made. */
bool drawProjectThumbnail(QPainter& painter, const QRectF& rect, const QString& thumbPath, bool present,
                          double ratio);

/** Where a badge of `size` sits in a card picture: its bottom-right corner,
    inset by max(4, size / 9). */
QRectF coverBadgeRect(const QRectF& pictureRect, int size);
void drawCoverBadge(QPainter& painter, const QRectF& pictureRect, const QString& coverPath, bool present,
                    int size, double ratio, const QPixmap* ready = nullptr);

/** The pixmap covering the rectangle with rounded corners, or a dashed placeholder with a plus. */
void drawRoundedPicture(QPainter& painter, const QRectF& rect, const QPixmap& pixmap, double radius);

/** The image scaled to cover a square of `side`, centred crop. [[ any_thread ]] */
QImage coverSquare(const QImage& source, int side);

namespace recentshelf {

/** Decodes pictures on the global pool, capped at a maximum width; results
    come back by queued calls and vanish when the loader is gone. */
class PictureLoader : public QObject
{
public:
    explicit PictureLoader(int maxWidth = 1280, QObject* parent = nullptr);

    /** The image when loaded; else null, starting a load when none runs. */
    QImage image(const QString& path);
    /** True for an empty path or one whose load has finished. */
    bool settled(const QString& path) const;
    int revision() const { return m_revision; }
    bool loading(const QString& path) const { return m_loading.contains(path); }

    /** Called after each arrival (the shelf repaints). */
    std::function<void()> onArrived;

    void deliver(const QString& path, const QImage& image);

private:
    int m_maxWidth;
    QHash<QString, QImage> m_cache;
    QSet<QString> m_loading;
    int m_revision = 0;
};

} // namespace recentshelf
