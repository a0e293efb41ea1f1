// The compare view's lower panel: what changed at the left, the comparison by
// ear at the right (progress, play button, difference strip, loudness switch
// and the places where the two sound different).
#include "ui/mainwindow/versions/VersionsOverlay.h"

#include "ui/mainwindow/versions/ComparePanel.h"
#include "ui/mainwindow/versions/CompareRenders.h"
#include "ui/mainwindow/versions/VersionsOverlayStyle.h"
#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace projectversions {

namespace {

using style::faded;
using style::onAccent;
using style::role;
using style::sized;

// Shared by the difference marks on the strip and the little squares in front of the region rows,
// so a row can be matched to the strip by colour.
const QColor kHighlight(242, 169, 59);

// A null engine counts as being in no state, so a true result also tells the caller that engine
// may be dereferenced.
bool engineIn(const versionab::ComparePanel* engine, versionab::CompareState state)
{
    return engine && engine->state == state;
}

} // namespace

int changeLinesShown(int total, double columnHeight)
{
    const int k = int((columnHeight - 28) / 20);
    return total <= std::max(k, 1) ? total : std::max(0, k - 1);
}

// All the rects of the compare panel derive from this one, and painting and hit testing both call
// them, so a change here moves the drawing and the clickable areas together. The 40 pixels under
// the picture leave room for its caption. The height is held at 160 or more, even when a low
// window then leaves less than 100 pixels below.
QRectF VersionsOverlay::lowerPanelRect() const
{
    const double w = std::min(1040.0, width() - 96.0);
    const double top = comparePictureRect(0).bottom() + 40;
    return QRectF((width() - w) / 2, top, w, std::max(160.0, height() - top - 100));
}

QRectF VersionsOverlay::changesColumnRect() const
{
    const QRectF panel = lowerPanelRect();
    return QRectF(panel.left(), panel.top(), panel.width() * 0.4, panel.height());
}

// Starts at 45% of the panel while the changes column ends at 40%, which leaves a 5% gutter
// between the two.
QRectF VersionsOverlay::soundPanelRect() const
{
    const QRectF panel = lowerPanelRect();
    return QRectF(panel.left() + panel.width() * 0.45, panel.top(), panel.width() * 0.55, panel.height());
}

// Spans 30 to 74 below the panel top and the strip spans 26 to 78, so both are centred on the same
// line at 52.
QRectF VersionsOverlay::playButtonRect() const
{
    const QRectF sound = soundPanelRect();
    return QRectF(sound.left(), sound.top() + 30, 44, 44);
}

// The 58 pixels at the left are the 44 of the play button and a gap of 14.
QRectF VersionsOverlay::stripRect() const
{
    const QRectF sound = soundPanelRect();
    return QRectF(sound.left() + 58, sound.top() + 26, sound.width() - 58, 52);
}

// Ends 104 below the panel top (26 + 52 + 8 + 18), exactly where the summary line begins. Making
// the strip taller pushes this switch into the summary unless that moves too.
QRectF VersionsOverlay::loudnessToggleRect() const
{
    const QRectF strip = stripRect();
    return QRectF(strip.left(), strip.bottom() + 8, 150, 18);
}

// Rows are 20 apart but 19 high, so the pointer is never on two at once. The index may be one past
// the last visible row: painting uses that place for the "and N more" line.
QRectF VersionsOverlay::regionRowRect(int i) const
{
    const QRectF sound = soundPanelRect();
    return QRectF(sound.left(), sound.top() + 126 + 20 * i, sound.width(), 19);
}

// Used for drawing only. Clicks are tested against actionButtonRect, which painting sets to this
// area while the button is shown.
QRectF VersionsOverlay::actionButtonArea() const
{
    const QRectF sound = soundPanelRect();
    return QRectF(sound.left(), sound.top() + 76, 148, 30);
}

// Painting and hit testing both take their row count from here, so an undrawn row cannot be
// clicked. The count is the smallest of five, the rows that fit and the regions found: a panel 160
// high leaves 34 pixels under the summary, which is one row.
int VersionsOverlay::visibleRegionRows() const
{
    if (!engine || compareIndex < 0 || engine->state != versionab::CompareState::Ready)
        return 0;
    const QRectF sound = soundPanelRect();
    const int fit = int((sound.bottom() - (sound.top() + 126)) / 20);
    return std::max(0, std::min({ 5, fit, int(engine->analysis.regions.size()) }));
}

// Clamping lets a drag run past either end of the strip and still give a valid time. With a strip
// 400 wide and a duration of 60, a point 200 from its left edge gives 30. The floor of 1 on the
// width avoids a division by zero.
double VersionsOverlay::timeAtStripX(double x) const
{
    if (!engine)
        return 0.0;
    const QRectF strip = stripRect();
    return std::clamp((x - strip.left()) / std::max(strip.width(), 1.0), 0.0, 1.0) * engine->analysis.duration;
}

// Gives 1 for the action button, 2 for play, 3 for the strip, 4 for the loudness switch, 100 + row
// for a region row and 0 for none. The press handler and the hover checks in painting rely on
// these numbers. The row is a screen position, not an index into the regions.
int VersionsOverlay::compareHitTest(const QPointF& p) const
{
    if (compareIndex < 0)
        return 0;
    if (engineIn(engine, versionab::CompareState::Ready)) {
        if (playButtonRect().contains(p))
            return 2;
        if (stripRect().contains(p))
            return 3;
        if (loudnessToggleRect().contains(p))
            return 4;
        for (int i = 0; i < visibleRegionRows(); ++i)
            if (regionRowRect(i).contains(p))
                return 100 + i;
        return 0;
    }
    // Once hearing was asked for and the engine has left Idle, the button is dead until a failure,
    // so a second click cannot send another request while the last painted rect is still in place.
    if (hearRequested && engine && engine->state != versionab::CompareState::Idle
        && engine->state != versionab::CompareState::Failed)
        return 0;
    return actionButtonRect.contains(p) ? 1 : 0;
}

// Fades as a whole with o. Besides drawing, it refreshes stripCache and actionButtonRect, and
// compareHitTest depends on the latter.
void VersionsOverlay::paintCompareCard(QPainter& p, double o)
{
    if (compareIndex < 0 || compareIndex >= int(cards.size()) || o <= 0.004)
        return;
    p.save();
    p.setOpacity(o);
    const QFont title = sized(font(), 13, 500);
    const QFont line = sized(font(), 12, 400);
    const QFont small = sized(font(), 10, 400);

    // What changed.
    const QRectF column = changesColumnRect();
    // A card with a label is treated as someone else's copy rather than a saved version, and only
    // the wording differs.
    const bool copy = !cards[compareIndex].entry.label.isEmpty();
    p.setFont(title);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(column.left(), column.top(), column.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               copy ? QStringLiteral("What their copy changes") : QStringLiteral("What changed since this version"));
    p.setFont(line);
    if (compareChanges.isEmpty()) {
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRectF(column.left(), column.top() + 28, column.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Nothing was edited between the two."));
    } else {
        const int total = int(compareChanges.size());
        const int shown = changeLinesShown(total, column.height());
        const QFontMetricsF fm(line);
        for (int i = 0; i < shown; ++i) {
            const double y = column.top() + 28 + 20 * i;
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::accent));
            p.drawEllipse(QPointF(column.left() + 4, y + 9), 2.2, 2.2);
            p.setPen(role(PaletteRole::textSecondary));
            p.drawText(QRectF(column.left() + 14, y, column.width() - 14, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(compareChanges[i], Qt::ElideRight, column.width() - 14));
        }
        if (shown < total) {
            p.setPen(role(PaletteRole::textMuted));
            p.drawText(QRectF(column.left() + 14, column.top() + 28 + 20 * shown, column.width() - 14, 18),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("and %1 more - see \"What changed\" below").arg(total - shown));
        }
    }

    // The comparison by ear.
    const QRectF sound = soundPanelRect();
    const bool ready = engineIn(engine, versionab::CompareState::Ready);
    p.setFont(title);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(sound.left(), sound.top(), sound.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               ready ? QStringLiteral("Where they sound different") : QStringLiteral("Hear the difference"));
    // Cleared on each paint and set again only where the button is drawn. An empty rect contains
    // no point, so the button cannot be clicked in the other states.
    actionButtonRect = QRectF();

    if (engineIn(engine, versionab::CompareState::Rendering)) {
        p.setFont(line);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRectF(sound.left(), sound.top() + 26, sound.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                   engine->progressText());
        const double f = std::clamp(engine->progressFraction(), 0.0, 1.0);
        // The 52 pixels kept free at the right hold the gap of 10 and the 42 wide percentage.
        const QRectF track(sound.left(), sound.top() + 56, std::max(60.0, sound.width() - 52), 8);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(PaletteRole::textSecondary, 0.18));
        p.drawRoundedRect(track, 4, 4);
        if (f > 0) {
            p.setBrush(role(PaletteRole::accent));
            // A fill narrower than 8 could not keep its 4 pixel corners, so any progress above
            // zero starts at that width.
            p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(8.0, track.width() * f), 8), 4, 4);
        }
        p.setPen(role(PaletteRole::textBright));
        // The conversion cuts off the fraction, so 0.999 still reads 99% and 100% appears only
        // when the work is complete.
        p.drawText(QRectF(track.right() + 10, track.top() - 6, 42, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("%1%").arg(int(f * 100)));
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRectF(sound.left(), sound.top() + 74, sound.width(), 40),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QStringLiteral("Both versions are being rendered in the background. Your project is not touched, "
                                  "and each version is rendered only once."));
    } else if (ready) {
        const versionab::CompareAnalysis& a = engine->analysis;
        // Play button.
        const QRectF play = playButtonRect();
        p.setPen(Qt::NoPen);
        p.setBrush(compareHover == 2 ? role(PaletteRole::accent).lighter(112) : role(PaletteRole::accent));
        p.drawEllipse(play);
        p.setBrush(onAccent());
        const QPointF c = play.center();
        if (engine->playing) {
            p.drawRect(QRectF(c.x() - 7, c.y() - 8, 5, 16));
            p.drawRect(QRectF(c.x() + 2, c.y() - 8, 5, 16));
        } else {
            // Reaches 5 left and 9 right of the centre, which puts the triangle's centre of mass
            // about a third of a pixel from the middle of the circle. Equal reach on both sides
            // would look shifted to the left.
            const QPointF triangle[3] = { { c.x() - 5, c.y() - 9 }, { c.x() + 9, c.y() }, { c.x() - 5, c.y() + 9 } };
            p.drawPolygon(triangle, 3);
        }
        // Difference strip, cached per size, analysis and side.
        const QRectF strip = stripRect();
        const double ratio = devicePixelRatioF();
        const QSize pixels(int(std::round(strip.width() * ratio)), int(std::round(strip.height() * ratio)));
        // The strip draws two bars for each bin, so it is rebuilt only when its pixel size, the
        // analysis or the audible side changes. Anything else that comes to affect its look must
        // be added to this key.
        if (stripCache.isNull() || stripSize != pixels || stripGeneration != a.generation
            || stripSide != engine->currentSide) {
            QPixmap cache(pixels);
            // With the ratio set on the pixmap, the drawing below can use logical coordinates and
            // still fill every device pixel.
            cache.setDevicePixelRatio(ratio);
            cache.fill(Qt::transparent);
            QPainter s(&cache);
            s.setRenderHint(QPainter::Antialiasing, true);
            s.setPen(Qt::NoPen);
            s.setBrush(role(PaletteRole::panelBgAlt));
            const double w = strip.width();
            const double h = strip.height();
            s.drawRoundedRect(QRectF(0, 0, w, h), 6, 6);
            // Bars start at fractional positions, and smoothing would leave faint seams between
            // neighbours.
            s.setRenderHint(QPainter::Antialiasing, false);
            const int n = a.bins;
            const QColor current = role(PaletteRole::accent);
            const QColor other = role(PaletteRole::textMuted);
            for (int i = 0; i < n; ++i) {
                const double x = w * i / n;
                // The width is the distance to the start of the next bin, but at least one pixel.
                // 400 pixels with 200 bins gives 2 each; with 600 bins each would be 0.67, so they
                // are widened to 1 and overlap instead of vanishing.
                const double b = std::max(1.0, w * (i + 1) / n - x);
                // Bins beyond the end of an array count as silent or equal, so the three arrays
                // need not be as long as bins says.
                const double diff = i < int(a.difference.size()) ? a.difference[i] : 0.0;
                if (diff > 0.1) {
                    QColor mark = kHighlight;
                    // Stronger differences give a denser mark: 0.5 becomes an alpha of 0.43, and
                    // from 0.84 upwards it stays at 0.6 so the bars remain readable on top.
                    mark.setAlphaF(float(std::clamp(0.5 * diff + 0.18, 0.18, 0.6)));
                    s.fillRect(QRectF(x, 2, b, h - 4), mark);
                }
                // The current project grows upwards from the middle and the older version
                // downwards, each by at most 52 / 2 - 4 = 22 pixels at full envelope. The side
                // being heard takes the accent colour.
                const double up = (i < int(a.envelopeA.size()) ? a.envelopeA[i] : 0.0) * (h / 2 - 4);
                const double down = (i < int(a.envelopeB.size()) ? a.envelopeB[i] : 0.0) * (h / 2 - 4);
                s.fillRect(QRectF(x, h / 2 - 0.5 - up, std::max(1.0, b - 0.4), up),
                           engine->currentSide == 0 ? current : other);
                s.fillRect(QRectF(x, h / 2 + 0.5, std::max(1.0, b - 0.4), down),
                           engine->currentSide == 1 ? current : other);
            }
            // Painting has to end before the pixmap is handed to the member, as copying one with
            // an active painter forces a real copy of its pixels.
            s.end();
            stripCache = cache;
            stripSize = pixels;
            stripGeneration = a.generation;
            stripSide = engine->currentSide;
        }
        p.drawPixmap(strip.topLeft(), stripCache);
        p.setFont(small);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRectF(strip.left() + 6, strip.top() + 2, 40, 12), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Now"));
        p.drawText(QRectF(strip.left() + 6, strip.bottom() - 14, 40, 12), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Then"));
        // The playhead is drawn over the cached strip, so a moving position does not rebuild it. A
        // duration of zero has no place to show and would divide by zero.
        if (a.duration > 0) {
            const double x = strip.left() + strip.width() * std::clamp(engine->position / a.duration, 0.0, 1.0) - 0.75;
            p.fillRect(QRectF(x, strip.top() + 1, 1.5, strip.height() - 2), role(PaletteRole::textBright));
        }
        // Loudness switch and time.
        const QRectF area = loudnessToggleRect();
        const QRectF track(area.left(), area.top() + 2, 26, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(engine->matchLoudness ? role(PaletteRole::accent) : faded(PaletteRole::textMuted, 0.5));
        p.drawRoundedRect(track, 7, 7);
        p.setBrush(QColor(245, 246, 248));
        // The knob sits 7 from either end of the 26 wide track, and with its radius of 5 keeps a
        // margin of 2 all round.
        p.drawEllipse(QPointF(engine->matchLoudness ? track.right() - 7 : track.left() + 7, track.center().y()), 5, 5);
        p.setFont(small);
        p.setPen(compareHover == 4 ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
        p.drawText(QRectF(track.right() + 7, area.top(), 140, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Match loudness"));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRectF(strip.left(), area.top(), strip.width(), area.height()), Qt::AlignRight | Qt::AlignVCenter,
                   clockText(engine->position) + QStringLiteral(" / ") + clockText(a.duration));
        // Summary and the places that differ, biggest first.
        p.setFont(line);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRectF(sound.left(), sound.top() + 104, sound.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(line).elidedText(
                       a.summary.join(QStringLiteral("  ")) + QStringLiteral("  Biggest first; click one to hear it."),
                       Qt::ElideRight, sound.width()));
        const int rows = visibleRegionRows();
        for (int i = 0; i < rows; ++i) {
            // Falls back to the plain order when displayOrder is shorter than the rows. The press
            // handler repeats this lookup, and the two must agree or a click would play another
            // place than the one shown. A bad index leaves its row blank rather than moving the
            // later ones up.
            const int index = i < a.displayOrder.size() ? a.displayOrder[i] : i;
            if (index < 0 || index >= a.regions.size())
                continue;
            const versionab::CompareRegion& region = a.regions[index];
            const QRectF row = regionRowRect(i);
            const bool hovered = compareHover == 100 + i;
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(faded(PaletteRole::accent, 0.16));
                p.drawRoundedRect(row.adjusted(-6, 0, 0, 0), 4, 4);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(kHighlight);
            p.drawRoundedRect(QRectF(row.left(), row.top() + 6, 8, 8), 2, 2);
            p.setFont(line);
            p.setPen(hovered ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
            p.drawText(QRectF(row.left() + 16, row.top(), 96, 19), Qt::AlignLeft | Qt::AlignVCenter,
                       clockText(region.start) + QStringLiteral(" - ") + clockText(region.end));
            p.setPen(hovered ? role(PaletteRole::textBright) : role(PaletteRole::textMuted));
            p.drawText(QRectF(row.left() + 112, row.top(), row.width() - 112, 19), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(line).elidedText(region.description, Qt::ElideRight, row.width() - 112));
        }
        // With 12 regions and 5 rows this reads "and 7 more". The strip marks come from the
        // difference array, not from the rows.
        if (rows > 0 && rows < a.regions.size()) {
            p.setFont(small);
            p.setPen(role(PaletteRole::textMuted));
            p.drawText(QRectF(sound.left() + 16, regionRowRect(rows).top(), sound.width(), 16),
                       Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("and %1 more marked on the strip").arg(a.regions.size() - rows));
        }
    } else {
        const bool failed = engineIn(engine, versionab::CompareState::Failed);
        const bool identical = engineIn(engine, versionab::CompareState::Identical);
        p.setFont(line);
        p.setPen(role(PaletteRole::textSecondary));
        // Also reached without an engine. The status is read only for Failed and Identical, and
        // both of those imply that an engine exists.
        p.drawText(QRectF(sound.left(), sound.top() + 26, sound.width(), 40),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   failed || identical
                       ? engine->status
                       : QStringLiteral("Render both versions, then flip between them and see where they differ."));
        // Identical versions leave nothing to listen for, so no button is offered.
        if (!identical) {
            const QRectF button = actionButtonArea();
            p.setPen(Qt::NoPen);
            p.setBrush(compareHover == 1 ? role(PaletteRole::accent).lighter(112) : role(PaletteRole::accent));
            p.drawRoundedRect(button, 15, 15);
            p.setFont(sized(font(), 13, 500));
            p.setPen(onAccent());
            p.drawText(button, Qt::AlignCenter, failed ? QStringLiteral("Try again") : QStringLiteral("Listen to both"));
            actionButtonRect = button;
        }
    }
    p.restore();
}

} // namespace projectversions
