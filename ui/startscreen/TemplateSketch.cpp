/*
 * Turns a project state into a small arrangement sketch and produces the pixmaps that show such
 * sketches. buildPreviewSketch converts clip times to beats, paintPreviewSketch draws the result,
 * and the two picture functions wrap a caller's paint callback in pixmap cache lookups. The tilted
 * picture is painted flat and slightly oversized, then warped, with tiltVisibleSourceRect telling
 * the callback which part stays in view. The cache keys carry theme colours, so a changed theme
 * leads to fresh pictures.
 */
#include "ui/startscreen/TemplateSketch.h"

#include "ui/startscreen/ProjectPictures.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace startpage {

namespace {

using startscreen::role;

QString ratioText(double ratio)
{
    return QString::number(ratio, 'g');
}

// A picture's cache key: its base, then its size and ratio.
QString sizedKey(const QString& base, const QSize& size, double ratio)
{
    return QStringLiteral("%1|%2x%3@%4").arg(base).arg(size.width()).arg(size.height()).arg(ratioText(ratio));
}

// The reference frame of the template picture.
constexpr int kRefWidth = 372;
constexpr int kRefHeight = 209;

} // namespace

PreviewSketch buildPreviewSketch(const morvellan::ProjectState& state, int rowCount)
{
    PreviewSketch s;
    // Beats are quarter notes whatever the metre: 6/8 gives 6 * 4 / 8 = 3 beats a bar. The lower
    // limits of 1 keep a zero in the metadata from giving an empty bar or a division by zero.
    s.barBeats = std::max(1, state.metadata.timeSignatureNumerator) * 4.0
        / std::max(1, state.metadata.timeSignatureDenominator);
    const double tempo = std::max(20.0, state.metadata.tempo);
    // Every row exists before the tracks are read, so a track can be placed by its id and a row
    // without a track still shows its number.
    for (int i = 0; i < rowCount; ++i)
        s.rows.append(PreviewTrack{QStringLiteral("Track %1").arg(i + 1), QColor(), false});
    double lastEnd = 0.0;
    for (const morvellan::TrackState& t : state.tracks) {
        // A track outside the requested rows is dropped along with its clips, which also keeps the
        // index below in range.
        if (t.trackId < 0 || t.trackId >= rowCount)
            continue;
        PreviewTrack& row = s.rows[t.trackId];
        if (!t.trackName.isEmpty())
            row.name = t.trackName;
        if (!t.trackColorHex.isEmpty())
            row.colour = QColor(t.trackColorHex);
        row.armed = t.isArmed;
        for (const morvellan::ClipState& c : t.clips) {
            PreviewClip clip;
            clip.row = t.trackId;
            // Seconds become beats through the tempo: at 120, a clip at 4 s starts on beat 8. The
            // length is kept to a quarter beat or more so that an empty clip still shows.
            clip.startBeat = c.timelinePositionSeconds * tempo / 60.0;
            clip.lengthBeats = std::max(0.25, c.clipLengthSeconds * tempo / 60.0);
            clip.isPattern = c.kind == QLatin1String("pattern");
            clip.name = c.name;
            lastEnd = std::max(lastEnd, clip.startBeat + clip.lengthBeats);
            s.clips.append(clip);
        }
    }
    // Rounds the end of the last clip up to whole bars, within 8 to 16: an end at beat 36 in
    // 4-beat bars shows 9 bars, an empty state 8. The small subtraction keeps a rounding error
    // just above 9 from making it 10.
    s.visibleBars = std::clamp(static_cast<int>(std::ceil(lastEnd / s.barBeats - 1e-9)), 8, 16);
    return s;
}

void paintPreviewSketch(QPainter& p, const QRectF& b, const QRectF& l, const PreviewSketch& s)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(b, role(PaletteRole::trackLane));
    // a is the ruler height, hw the width of the header column, d the row height, g the bar width
    // and bw the beat width. A 400 by 200 layout with 8 rows and 8 bars of 4 beats gives a = 22,
    // hw = 88, d = 22.25, g = 39 and bw = 9.75.
    const double a = std::round(l.height() * 0.11);
    const double hw = std::round(l.width() * 0.22);
    const int n = std::max(1, static_cast<int>(s.rows.size()));
    const double d = (l.height() - a) / n;
    const double x0 = l.left() + hw;
    const double y0 = l.top() + a;
    const double g = (l.right() - x0) / std::max(1, s.visibleBars);
    const double bw = g / std::max(0.25, s.barBeats);

    p.fillRect(QRectF(b.left(), b.top(), b.width(), y0 - b.top()), role(PaletteRole::trackHeaderBg));
    // Bars are counted to the right edge of the background, not of the layout, so the grid runs on
    // into the bleed. The lower limit of 1 on the bar width bounds the count for tiny layouts.
    const int bars = static_cast<int>(std::ceil((b.right() - x0) / std::max(1.0, g)));
    const int beats = static_cast<int>(std::lround(s.barBeats));
    for (int i = 0; i < bars; ++i) {
        p.setPen(QPen(role(PaletteRole::gridBeat), 1.0));
        for (int j = 1; j < beats; ++j) {
            // The half pixel centres a one-unit line on a pixel at ratio 1; on a whole coordinate
            // it would smear over two.
            const double x = std::round(x0 + i * g + j * bw) + 0.5;
            p.drawLine(QPointF(x, y0), QPointF(x, b.bottom()));
        }
        p.setPen(QPen(role(PaletteRole::gridBar), 1.0));
        const double x = std::round(x0 + i * g) + 0.5;
        p.drawLine(QPointF(x, y0 - 0.65 * a), QPointF(x, b.bottom()));
    }
    // Draws row lines down to the bottom of the background, past the last row where there is room.
    // It is used twice because the header fill below covers the left part of the first pass.
    auto separators = [&](double left, double right) {
        p.setPen(QPen(role(PaletteRole::gridTrackSep), 1.0));
        for (int k = 1;; ++k) {
            const double y = std::round(y0 + k * d) + 0.5;
            if (y >= b.bottom())
                break;
            p.drawLine(QPointF(left, y), QPointF(right, y));
        }
    };
    separators(b.left(), b.right());
    p.setFont(makeUiFont(std::max(7, static_cast<int>(0.52 * a)), 500, false));
    p.setPen(role(PaletteRole::textMuted));
    for (int i = 0; i < bars; ++i)
        p.drawText(QRectF(x0 + i * g + 0.25 * a, y0 - a, g, a), Qt::AlignLeft | Qt::AlignVCenter, QString::number(i + 1));

    p.fillRect(QRectF(b.left(), y0, x0 - b.left(), b.bottom() - y0), role(PaletteRole::trackHeaderBg));
    p.setPen(QPen(role(PaletteRole::border), 1.0));
    p.drawLine(QPointF(x0 - 0.5, y0), QPointF(x0 - 0.5, b.bottom()));
    separators(b.left(), x0 - 1);

    const QFont rowFont = makeUiFont(std::max(7, static_cast<int>(0.3 * d)), 500, false);
    p.setFont(rowFont);
    const QFontMetricsF rowMetrics(rowFont);
    for (int i = 0; i < s.rows.size(); ++i) {
        const PreviewTrack& t = s.rows[i];
        const QRectF r(l.left(), y0 + i * d, hw, d);
        const bool coloured = t.colour.isValid();
        p.fillRect(QRectF(r.left(), r.top() + 1, std::max(2.0, 0.07 * d), r.height() - 2),
                   coloured ? t.colour : role(PaletteRole::headerStripe));
        // Diameter of the armed dot. The name starts after it: with d = 20 the dot is 6 wide and
        // the name begins 13.6 from the left, against 4.4 on a row that is not armed.
        const double k = std::max(4.0, 0.3 * d);
        if (t.armed) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::danger));
            p.drawEllipse(QPointF(r.left() + 0.22 * d + k / 2.0, r.center().y()), k / 2.0, k / 2.0);
        }
        const double left = r.left() + 0.22 * d + (t.armed ? 0.16 * d + k : 0.0);
        const QRectF nameBox(left, r.top(), r.right() - 0.12 * d - left, d);
        p.setPen(role(coloured ? PaletteRole::textStandard : PaletteRole::textMuted));
        p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, rowMetrics.elidedText(t.name, Qt::ElideRight, nameBox.width()));
    }

    p.save();
    // Keeps clips that start before beat 0 or run past the edge from painting over the headers and
    // the ruler.
    p.setClipRect(QRectF(x0, y0, b.right() - x0, b.bottom() - y0));
    const QFont clipFont = makeUiFont(std::max(7, static_cast<int>(0.26 * d)), 500, false);
    p.setFont(clipFont);
    const QFontMetricsF clipMetrics(clipFont);
    for (const PreviewClip& c : s.clips) {
        if (c.row < 0 || c.row >= s.rows.size())
            continue;
        const QColor rowColour = s.rows[c.row].colour;
        const QColor colour = rowColour.isValid() ? rowColour
                                                  : role(c.isPattern ? PaletteRole::patternBorder : PaletteRole::clipFill);
        // One unit is left free on each side so that adjoining clips stay apart: at 9.75 a beat, a
        // 4-beat clip on beat 8 starts 79 after x0 and is 37 wide. Very short clips still get a
        // width of 3.
        const QRectF block(x0 + bw * c.startBeat + 1, y0 + c.row * d + 0.12 * d, std::max(3.0, bw * c.lengthBeats - 2),
                           0.76 * d);
        const double radius = std::min(3.0, 0.2 * block.height());
        // Patterns get a translucent fill with an outline and other clips a solid fill, so the two
        // kinds differ even in the same track colour.
        if (c.isPattern) {
            QColor fill = colour;
            fill.setAlpha(70);
            p.setBrush(fill);
            p.setPen(QPen(colour, std::max(1.0, 0.05 * d)));
        } else {
            p.setBrush(colour);
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(block, radius, radius);
        // A block narrower than about one row height has no room for readable text and stays
        // blank.
        if (!c.name.isEmpty() && block.width() > 0.9 * d) {
            const QRectF textBox = block.adjusted(0.14 * d, 0, -0.1 * d, 0);
            p.setPen(c.isPattern ? colour.lighter(135) : role(PaletteRole::textOnAccent));
            p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                       clipMetrics.elidedText(c.name, Qt::ElideRight, textBox.width()));
        }
    }
    p.restore();
    // Drawn after the clip region is lifted, because the playhead reaches up into the ruler.
    p.fillRect(QRectF(std::round(x0) + 1, y0 - 0.65 * a, std::max(1.0, l.width() / 400.0), b.bottom() - y0 + 0.65 * a),
               role(PaletteRole::playhead));
    p.restore();
}

const PreviewSketch& importSampleSketch()
{
    static const PreviewSketch sketch = [] {
        PreviewSketch s;
        for (const char* c : {"#E56B5D", "#E5A857", "#91B362", "#40B2E9", "#ABA8F5", "#D45CF0"})
            s.rows.append(PreviewTrack{QString(), QColor(QLatin1String(c)), false});
        const double clips[10][3] = {{0, 0, 0.35},  {0, 0.4, 0.95}, {1, 0.1, 0.5},  {1, 0.55, 0.9}, {2, 0, 0.25},
                                     {2, 0.3, 0.7}, {3, 0.2, 0.95}, {4, 0.05, 0.45}, {4, 0.5, 0.8}, {5, 0.35, 0.75}};
        // Each entry is a row, a start and an end, the last two as fractions of 32 beats, which is
        // the default 8 bars of 4. The entry {0, 0.4, 0.95} starts at beat 12.8 and lasts 17.6.
        for (const auto& c : clips)
            s.clips.append(PreviewClip{static_cast<int>(c[0]), c[1] * 32.0, (c[2] - c[1]) * 32.0, false, QString()});
        return s;
    }();
    return sketch;
}

QRectF tiltVisibleSourceRect(const QSize& flat, const QSize& card)
{
    const QRectF whole(QPointF(0, 0), QSizeF(flat));
    if (flat.isEmpty() || card.isEmpty())
        return whole;
    const QPolygonF from = warpSourceQuad(QSizeF(flat), card);
    const QPolygonF to = warpTargetQuad(card);
    QTransform t;
    // Without a usable perspective mapping the whole flat picture counts as visible, so callers
    // get a rectangle to lay out in either way.
    if (to.size() != 4 || !QTransform::quadToQuad(from, to, t) || !t.isInvertible())
        return whole;
    bool invertible = false;
    const QTransform inv = t.inverted(&invertible);
    if (!invertible)
        return whole;
    // The card's corners are mapped back onto the flat picture, where they form a slanted quad.
    // Taking the inner one of each pair of edges gives an upright rectangle: left corners at x 12
    // and 20 make the left edge 20.
    const QPointF a = inv.map(QPointF(0, 0));
    const QPointF b = inv.map(QPointF(card.width(), 0));
    const QPointF c = inv.map(QPointF(card.width(), card.height()));
    const QPointF d = inv.map(QPointF(0, card.height()));
    const QRectF visible(QPointF(std::max(a.x(), d.x()), std::max(a.y(), b.y())),
                         QPointF(std::min(b.x(), c.x()), std::min(c.y(), d.y())));
    const QRectF r = visible.intersected(whole);
    return r.isValid() && !r.isEmpty() ? r : whole;
}

QString pictureThemeKey()
{
    // The colours are in the key as well as the name, so a theme edited under the same name does
    // not get its old pictures back.
    return theme::currentThemeName() + role(PaletteRole::trackLane).name() + role(PaletteRole::accent).name();
}

QPixmap templateRowPicture(const QString& pictureKey, const QSize& size, double ratio,
                           const std::function<void(QPainter&, const QRectF&)>& paint)
{
    // The "row" part keeps this picture apart from the tilted one of the same template. The
    // callback is not part of the key, so pictureKey must change whenever what it paints does.
    const QString key = sizedKey(pictureKey + QStringLiteral("|row|") + pictureThemeKey(), size, ratio);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // The pixmap is sized in device pixels but painted in logical units: 100 by 60 at ratio 1.5
    // gives 150 by 90 pixels, while the callback still sees 100 by 60. At least one pixel is kept,
    // since a null pixmap cannot be painted on.
    pm = QPixmap(std::max(1, static_cast<int>(std::lround(size.width() * ratio))),
                 std::max(1, static_cast<int>(std::lround(size.height() * ratio))));
    pm.setDevicePixelRatio(ratio);
    pm.fill(role(PaletteRole::trackLane));
    {
        // The inner block ends the painter before the pixmap is shared with the cache.
        QPainter p(&pm);
        if (paint)
            paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QPixmapCache::insert(key, pm);
    return pm;
}

QPixmap templateTiltedPicture(const QString& pictureKey, const QSize& size, double ratio,
                              const std::function<void(QPainter&, const QRectF&, const QRectF&)>& paint)
{
    if (size.isEmpty())
        return {};
    const QString key = sizedKey(pictureKey + QLatin1Char('|') + pictureThemeKey(), size, ratio);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;

    // Supersampling: how much the fit magnifies the tilted reference frame.
    // The cover fit is the contain fit scaled by this; the fitted quad is the
    // tilted one at the cover scale, so the ratio reads off its box.
    double s = 1.0;
    {
        const QRectF f = warpTargetQuad(QSize(kRefWidth, kRefHeight)).boundingRect();
        // If the warped frame's box is 400 wide, s is 400 / 372, about 1.075, provided the height
        // asks for no more. Limits of 1 and 1.15 keep the flat picture from being smaller than the
        // card or needlessly large.
        if (f.width() > 0 && f.height() > 0)
            s = std::clamp(std::max(f.width() / kRefWidth, f.height() / kRefHeight), 1.0, 1.15);
    }
    const QSize flatSize(std::max(1, static_cast<int>(std::lround(size.width() * s))),
                         std::max(1, static_cast<int>(std::lround(size.height() * s))));
    QPixmap flat(std::max(1, static_cast<int>(std::lround(flatSize.width() * ratio))),
                 std::max(1, static_cast<int>(std::lround(flatSize.height() * ratio))));
    flat.fill(role(PaletteRole::trackLane));
    // Measured in pixels of the flat picture and then divided by the ratio, because the painter
    // below is scaled and works in logical units.
    const QRectF visible = tiltVisibleSourceRect(flat.size(), size);
    QRectF content(visible.topLeft() / ratio, visible.size() / ratio);
    // Leaves a margin inside the visible part: 400 by 200 loses 12 on the left, 8 at the top, 8 on
    // the right and 4 at the bottom.
    content.adjust(content.width() * 0.03, content.height() * 0.04, -content.width() * 0.02, -content.height() * 0.02);
    {
        QPainter p(&flat);
        p.scale(ratio, ratio);
        if (paint)
            paint(p, QRectF(QPointF(0, 0), QSizeF(flatSize)), content);
    }
    // The warped picture has an entry of its own, so when just the main entry has been evicted the
    // warp is not run again.
    const QString warpKey = QStringLiteral("%1|src|warp%2x%3@%4")
                                .arg(key)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(ratioText(ratio));
    if (!QPixmapCache::find(warpKey, &result)) {
        result = QPixmap::fromImage(warpThumbnail(flat.toImage(), size, ratio));
        QPixmapCache::insert(warpKey, result);
    }
    QPixmapCache::insert(key, result);
    return result;
}

morvellan::ProjectState builtInTemplateState(const QString& id, double tempo, int numerator, int denominator)
{
    morvellan::ProjectState state;
    state.metadata.projectName = QStringLiteral("Untitled");
    // Clamped here, while the metre is stored as given; buildPreviewSketch guards against a zero
    // in it.
    state.metadata.tempo = std::clamp(tempo, 20.0, 999.0);
    state.metadata.timeSignatureNumerator = numerator;
    state.metadata.timeSignatureDenominator = denominator;
    state.metadata.activeTrackCount = 16; // a new song opens with 16 tracks
    // Any other id yields a song without track entries, which the sketch shows as numbered rows.
    if (id == QLatin1String("builtin:recording")) {
        const std::pair<const char*, const char*> tracks[] = {
            {"Vocal", "#E5566D"}, {"Guitar", "#E8A13C"}, {"Bass", "#4FBF8A"}, {"Keys", "#7B6CE0"}};
        // The ids run from 0 to 3 so that the tracks fill the first four rows in this order; the
        // first one is armed.
        for (int i = 0; i < 4; ++i) {
            morvellan::TrackState track;
            track.trackId = i;
            track.trackName = QString::fromLatin1(tracks[i].first);
            track.trackColorHex = QString::fromLatin1(tracks[i].second);
            track.isArmed = i == 0;
            state.tracks.append(track);
        }
    }
    return state;
}

} // namespace startpage
