/*
 * Turns a clip's track, start and length into a rectangle at the view's zoom, and tells which hot
 * zone lies under a point. syncGeometry sets the width that the clip rect, the edge zones and the
 * fade and bend handles are measured against, so it has to run after the clip or the zoom changes.
 * Hovering asks those zones in a fixed order to pick the cursor. The label fade and the dissolve
 * keep their progress in the item and only request repaints here.
 */
#include "ui/timeline/ClipItem.h"

#include "model/Curves.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include <QCursor>
#include <QMessageBox>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

// Margin above and below the clip, so clipRect subtracts it twice: a 60 px row leaves 58 px for
// solid clips and 44 px otherwise.
double marginFor(const TimelineView* view) { return (!view || view->solidClips()) ? 1.0 : 8.0; }

/** A uniform value in [0, 1) from two 32-bit outputs (53 bits). */
double uniform53(std::mt19937& gen)
{
    // Keeps the top 27 bits here and the top 26 below; a * 2^26 + b stays under 2^53, so the
    // quotient never reaches 1.
    const std::uint64_t a = gen() >> 5;
    const std::uint64_t b = gen() >> 6;
    return (double(a) * 67108864.0 + double(b)) / 9007199254740992.0;
}

} // namespace

ClipItem::ClipItem(morvellan::ClipData* c, TimelineView* v, QGraphicsItem* parent)
    : QGraphicsObject(parent), clip(c), view(v)
{
    isPattern = clip && clip->kind == QLatin1String("pattern");
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges | ItemUsesExtendedStyleOption);
    setZValue(10);
    geometryStale = false;
    syncGeometry();
}

ClipItem::~ClipItem() = default;

const std::vector<ClipItem::Particle>& ClipItem::dissolveParticles()
{
    // Made when the first dissolve paints: seeding a generator per item is most of an item's making.
    if (!particles.empty())
        return particles;
    // The seed comes from the item's address, in the range 1 to 1000000, so different items
    // usually scatter differently.
    std::mt19937 gen(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this) % 1000000u) + 1u);
    particles.reserve(48);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 12; ++j) {
            const double r1 = uniform53(gen), r2 = uniform53(gen), r3 = uniform53(gen), r4 = uniform53(gen),
                         r5 = uniform53(gen);
            // A grid of 4 rows by 12 columns, each point shifted by up to 0.12 of a cell, so the
            // first column can start at -0.01. The drift is 30 to 140 px right and 20 to 90 px up,
            // the size 2 to 5.5.
            particles.push_back({ (j + r1 * 0.24 - 0.12) / 12.0, (i + r2 * 0.24 - 0.12) * 0.25, 30.0 + r3 * 110.0,
                                  -90.0 + r4 * 70.0, 2.0 + r5 * 3.5 });
        }
    return particles;
}

QRectF ClipItem::clipRect() const
{
    const double m = marginFor(view);
    return QRectF(0, 0, width, std::max(0.0, timeline::trackRowHeight() - 2.0 * m));
}

QRectF ClipItem::boundingRect() const
{
    const QRectF r = clipRect();
    return overlayRect.isNull() ? r : r.united(overlayRect);
}

QPainterPath ClipItem::shape() const
{
    // Leaves out overlayRect, which boundingRect includes: the overlay gets painted, but a point
    // on it does not hit the clip.
    QPainterPath path;
    path.addRect(clipRect());
    return path;
}

void ClipItem::syncGeometry()
{
    if (!clip || !view)
        return;
    // Must precede the change of width, because boundingRect depends on it and the scene has to
    // drop the old area first.
    prepareGeometryChange();
    // The remembered start and length begin as NaN, which equals nothing, so the first call marks
    // the layout dirty. A change of zoom alone does not.
    if (clip->trackIndex != lastTrack || clip->timelinePositionSeconds != lastStart || clip->clipLengthSeconds != lastLength) {
        lastTrack = clip->trackIndex;
        lastStart = clip->timelinePositionSeconds;
        lastLength = clip->clipLengthSeconds;
        view->setLayoutDirty(true);
        view->markTrackSpansDirty();
    }
    // The floor avoids a division by zero. At 0.02 s per pixel, a 3 s clip starting at 1 s becomes
    // 150 px wide at x = 50.
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    width = std::max(1.0, clip->clipLengthSeconds / spp);
    const double x = std::max(0.0, clip->timelinePositionSeconds / spp);
    const double y = view->laneTopForTrack(clip->trackIndex);
    // ItemSendsGeometryChanges makes setPos call itemChange; the flag marks this move as placement
    // from the clip's data.
    placing = true;
    setPos(x, y);
    placing = false;
    geometryStale = false;
    const TimelineRows::Row* row = view->trackRows.trackRow(clip->trackIndex);
    setVisible(!(row && row->hidden));
    update();
}

void ClipItem::resync()
{
    // Cleared here as well, since syncGeometry returns before clearing it when the clip or view is
    // null.
    geometryStale = false;
    syncGeometry();
}

bool ClipItem::isVideoClip() const
{
    if (isPattern || !clip || clip->filePath.isEmpty())
        return false;
    // Only the text after the last dot decides, in any letter case: "take.MOV" counts as video, a
    // path without a dot does not.
    static const QStringList suffixes { "mp4", "mov", "m4v", "avi", "wmv", "webm" };
    const int dot = clip->filePath.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && suffixes.contains(clip->filePath.mid(dot + 1).toLower());
}

void ClipItem::setDissolveProgress(double p)
{
    // std::clamp would let NaN through, so non-finite values become 0 first.
    m_dissolve = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
    if (view && scene()) {
        // Particles fly outside boundingRect, which update() would not cover, so the viewport is
        // repainted instead. The margins follow the drift: 150 px on the right for 140 plus the
        // particle size, 100 px on top for 90.
        const QRectF b = boundingRect().adjusted(-(width * 0.02 + 8.0), -100.0, 150.0, 8.0);
        const QRect r = view->mapFromScene(mapToScene(b)).boundingRect().adjusted(-2, -2, 2, 2);
        view->viewport()->update(r);
    } else {
        update();
    }
}

QString ClipItem::edgeAt(double x) const
{
    // A quarter of the width, held between 1 and 6 px, so short clips keep a middle zone: 40 px
    // gives 6 px edges, 12 px gives 3 px.
    const double z = std::min(6.0, std::max(1.0, width / 4.0));
    if (x <= z)
        return QStringLiteral("left");
    if (x >= width - z)
        return QStringLiteral("right");
    return {};
}

int ClipItem::fadeHandleAt(QPointF pos) const
{
    if (isPattern || !clip || !view || pos.y() > 13 || width < 24)
        return 0;
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    const double xIn = std::clamp(clip->fadeInSeconds / spp, 0.0, width);
    const double xOut = std::clamp(width - clip->fadeOutSeconds / spp, 0.0, width);
    // In the right half fade-out wins, elsewhere fade-in is tried first. With both handles at x =
    // 50 of 100, a press at 52 gives 2 and one at 48 gives 1. The last test catches a fade-out
    // handle lying in the left half.
    if (std::abs(pos.x() - xOut) <= 7 && pos.x() > width / 2)
        return 2;
    if (std::abs(pos.x() - xIn) <= 7)
        return 1;
    if (std::abs(pos.x() - xOut) <= 7)
        return 2;
    return 0;
}

int ClipItem::bendHandleAt(QPointF pos) const
{
    if (isPattern || !clip || !view || width < 24)
        return 0;
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    const QRectF body = contentRect.isEmpty() ? clipRect() : contentRect;
    // Fade-out goes first, so it wins where both handles are within reach.
    for (int side : { 2, 1 }) {
        const double f = side == 1 ? clip->fadeInSeconds : clip->fadeOutSeconds;
        if (f <= 0.0)
            continue;
        const double a = side == 1 ? 0.0 : std::clamp(width - f / spp, 0.0, width);
        const double b = side == 1 ? std::clamp(f / spp, 0.0, width) : width;
        // A fade drawn narrower than 24 px offers no bend handle.
        if (b - a < 24)
            continue;
        // The handle sits on the curve at the middle of the fade: a gain of 0.5 on a 40 px body
        // puts it 20 px above the bottom.
        const double g = fades::curveGain(side == 1 ? clip->fadeInCurve : clip->fadeOutCurve, 0.5f,
                                          float(side == 1 ? clip->fadeInBend : clip->fadeOutBend));
        const QPointF handle((a + b) / 2, body.bottom() - body.height() * g);
        if (QLineF(handle, pos).length() <= 7)
            return side;
    }
    return 0;
}

void ClipItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    int tool = view ? view->editingTool() : 0;
    if (view && view->drawActsAsSelect())
        tool = 0;
    if (!hovered) {
        hovered = true;
        update();
    }
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (tool) {
    case 1:
    case 2: shape = Qt::SizeHorCursor; break;
    case 3: shape = Qt::SplitHCursor; break;
    case 5: shape = Qt::ForbiddenCursor; break;
    case 6: shape = Qt::PointingHandCursor; break;
    default: {
        // The order settles overlaps: a bend handle near the clip's edge shows the vertical
        // cursor, not the resize one.
        const QPointF p = event->pos();
        if (fadeHandleAt(p))
            shape = Qt::SizeHorCursor;
        else if (bendHandleAt(p))
            shape = Qt::SizeVerCursor;
        else if (!edgeAt(p.x()).isEmpty())
            shape = Qt::SizeHorCursor;
        else if (labelHitRect.contains(p))
            shape = Qt::PointingHandCursor;
        break;
    }
    }
    setCursor(shape);
    QGraphicsObject::hoverMoveEvent(event);
}

void ClipItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::ArrowCursor);
    if (hovered) {
        hovered = false;
        update();
    }
    QGraphicsObject::hoverLeaveEvent(event);
}

bool ClipItem::stepLabelFade(double dt)
{
    const bool animate = uiprefs::current().animatePanels;
    bool changed = false;
    bool still = false;
    for (int i = 0; i < 4; ++i) {
        const double before = labelShown[i];
        if (!animate || dt <= 0.0) {
            labelShown[i] = labelTarget[i];
        } else {
            // A full fade takes 0.16 s, so a 0.016 s step moves a value by 0.1; the clamp stops it
            // from passing the target. With animation off or no time passed, the values jump and
            // the result is false.
            const double step = dt / 0.16;
            const double d = labelTarget[i] - labelShown[i];
            labelShown[i] += std::clamp(d, -step, step);
        }
        changed = changed || labelShown[i] != before;
        still = still || labelShown[i] != labelTarget[i];
    }
    if (changed)
        update(labelRect.isEmpty() ? boundingRect() : labelRect);
    return still;
}

QString ClipItem::propertiesText(const morvellan::ClipData& c, bool pattern)
{
    // Names and paths come from project files: escaped, so they cannot add markup.
    const QString name = c.name.isEmpty() ? QStringLiteral("(unnamed)") : c.name.toHtmlEscaped();
    const QString source = c.filePath.isEmpty() ? QStringLiteral("(internal)") : c.filePath.toHtmlEscaped();
    return QStringLiteral("<b>%1</b><hr>Type: %2<br>Source: %3<br>Length: %4 s<br>Channels: %5<br>Sample rate: %6 Hz"
                          "<br>Gain: %7 dB<br>Pitch: %8 st<br>Stretch: %9x<br>Muted: %10")
        .arg(name, pattern ? QStringLiteral("Pattern") : QStringLiteral("Audio"), source,
             QString::number(c.clipLengthSeconds, 'f', 3), QString::number(c.channels), QString::number(c.sampleRate),
             QString::number(c.gainDb, 'f', 1), QString::number(c.pitchSemitones, 'f', 2))
        .arg(QString::number(c.timeStretchRatio, 'f', 3), c.isMuted ? QStringLiteral("yes") : QStringLiteral("no"));
}

void ClipItem::showPropertiesBox(QWidget* parent)
{
    if (!clip)
        return;
    // The text is built before the box opens, so it shows the clip as it was at that moment.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Clip Properties"), propertiesText(*clip, isPattern),
                    QMessageBox::Ok, parent);
    // Set outright instead of leaving Qt to detect the format, as propertiesText escapes its
    // values for HTML.
    box.setTextFormat(Qt::RichText);
    box.exec();
}
