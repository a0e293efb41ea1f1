#pragma once
// How a clip on the arrangement looks: the three looks (classic, solid,
// banded), the colours derived from a track colour, the tone set of the banded
// look, the cached end caps of a clip body and the shape they are cut from,
// and the small helpers of the fades overlay. [[ gui_thread ]]

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <QList>

#include <cstdint>
#include <memory>

class QPainter;

namespace cliplook {

enum Look { Classic = 0, Solid = 1, Banded = 2 };

/** The look: classic without solid clips, else the theme's clip style. */
Look lookFor(bool solidClips);
/** The theme's clip corner radius (3 when unset). */
double clipRadius();
/** Whether the theme draws bar lines through banded clips. */
bool barLinesOn();

QColor hsv(double h, double s, double v);
double hueOf(const QColor& c); // 0..1; a grey counts as 0

QColor solidBodyColor(const QColor& k);
/** The solid body of k has a relative luminance (sRGB linearised) above 0.42. */
bool isLightBody(const QColor& k);
/** A dark tone of k's hue on a light body, a near white on a dark one. */
QColor contentColorOn(const QColor& k);
QColor solidLineColor(const QColor& k);
QColor classicWaveColor(const QColor& k);

/** The tones of one track colour for the banded look. */
struct ToneSet {
    QColor body, band, content, name, barLine;
    QColor selectedBody, selectedBand, selectedName;
    QColor mutedBody, mutedBand, mutedContent, mutedName, mutedBarLine;
    bool bandLight = false, selectedBandLight = false, mutedBandLight = false;
};
/** The tone set of a colour from the palette's clip-tone numbers. */
ToneSet clipToneFor(const QColor& k);

/** The tones of one clip in its state. */
struct ClipTones {
    QColor body, band, content, name, barLine;
    bool lightBand = false;
};
ClipTones tonesFor(const ToneSet& set, bool selected, bool muted);

/** What the painter hands over to draw one clip body. */
struct BodyStyle {
    QColor fill;
    QColor edge;
    bool hasEdge = false;
    QColor band;
    double bandHeight = 0.0; // whole px; 0 = no band
    double radius = -1.0;    // negative: none given (solid or classic)
    QColor barLine;
};

/** The host's end-cap picture of a style at a height and ratio: 12 px wide
    (6 px each end), shared by every clip with the same facts. */
QPixmap hostCap(const BodyStyle& style, int height, double ratio);

/** A transparent picture of width x height at the device ratio, at least one pixel each way. */
QPixmap clearPicture(double width, double height, double ratio);
struct CapStats {
    qint64 builds = 0;
    qint64 flushes = 0;
    qint64 skinAsks = 0;
    int size = 0;
    qint64 atlasBuilds = 0;
    qint64 atlasFlushes = 0;
    int atlasSize = 0;
};
CapStats& capStats();
/** Empties the shared cap table (tests). */
void clearCaps();

/** The facts of one skin atlas request. */
struct AtlasFacts {
    bool pattern = false;
    bool selected = false;
    bool muted = false;
    QColor color; // the track's own colour, or clipFill
};

/** One stretch of one colour down a column, in logical px from the top. */
struct Run {
    double from = 0.0, to = 0.0;
    QColor colour;
};

/** A shared end-cap picture 24 px wide made with the worn skin's clip parts. */
struct Atlas {
    QPixmap picture;         // columns 0-6 left end, 6-18 middle, 18-24 right end
    bool skinned = false;    // the body or the band came from the skin
    bool complete = true;    // false while a skinned part is queued
    std::uint64_t pass = 0;  // the skin's picture counter when made
    bool middleIsRuns = false;
    QList<Run> middleRuns;
    QPixmap middleTile;
    double middleTileWidth = 0.0;
    bool hasLine = false;
    bool lineIsRuns = false;
    QList<Run> lineRuns;
    QPixmap linePicture;
};

/** Whether a style is drawn through the skin: a skin is worn, the style has a radius
    or an edge (never the classic look) and the skin draws a clip body, band or bar line. */
bool skinPathFor(const BodyStyle& style);
/** The shared atlas entry of a style and facts at a height and ratio. */
std::shared_ptr<const Atlas> atlasFor(const BodyStyle& style, const AtlasFacts& facts, int height, double ratio);
/** The runs of one device column of a picture (at most 8 opaque or translucent ones); false when
    the middle columns are not all alike or hold more runs. */
bool scanColumns(const QImage& image, int from, int to, double ratio, QList<Run>& runs);
void clearAtlas();

/** A rounded rectangle with arcs only on the rounded sides; plain when neither is. */
void drawClipShape(QPainter* painter, const QRectF& r, double radius, bool roundLeft, bool roundRight);

/** The number of curve segments of a fade w px wide. */
int fadeSegments(double w);
/** The text of a bend while it is dragged: "Straight", "+35%", "-13%". */
QString bendLabel(double bend);

/** An icon drawing fitted into w x h and tinted in one colour, cached for the process;
    null under 3 px either way or without a drawing. */
QPixmap tintedIcon(const QString& path, double w, double h, double ratio, const QColor& colour);
/** An icon centred on a rounded plate (radius 3) with an optional 1 px edge, cached. */
QPixmap badgePlate(const QPixmap& icon, const QSizeF& size, QRgb fill, QRgb edge, double ratio);
struct PictureCounters { qint64 glyphRasters = 0, pillBuilds = 0; };
PictureCounters& pictureCounters();

/** "FX" for one effect, "FX %1" for more, at most 99. */
QString fxBadgeText(int count);
/** The cached FX badge picture. */
QPixmap fxBadge(int count, bool allBypassed, double ratio);

} // namespace cliplook
