/*
 * Derives clip colours from a track colour and builds the cached pictures and small drawings that
 * clips are painted with. Body pictures come by two routes: hostCap draws the host's own shape,
 * while atlasFor asks the worn skin for parts and fills in with the same host shapes where it gets
 * none. Both build their keys on styleKey, and an atlas also carries its middle as colour runs or
 * a tile. The cap and atlas tables are emptied whole once they pass 512 entries, and their sizes
 * and build counts are read through capStats. The tables are plain statics holding pixmaps, so
 * calls belong on the GUI thread.
 */
#include "ui/timeline/ClipLooks.h"
#include "ui/theme/TrackTones.h"

#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QByteArray>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace cliplook {

namespace {

// An unknown key yields 0, the same as a first choice, so callers that compare with 1 fall back to
// their default look.
int lookChoice(const char* key)
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, key) == 0)
            return option.get(currentPalette().look);
    return 0;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The sRGB curve from a stored channel value to linear light, needed before channels can be
// weighted into a luminance.
double linear(double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

} // namespace

Look lookFor(bool solidClips)
{
    // The clip.style option matters only for solid clips; otherwise it is not even read.
    if (!solidClips)
        return Classic;
    return lookChoice("clip.style") == 1 ? Banded : Solid;
}

double clipRadius()
{
    const int i = shapeTokenIndex(u"radius.clip");
    const float r = i >= 0 ? currentPalette().shape[std::size_t(i)] : -1.0f;
    // A missing token and a negative value both mean 3.0. Zero is a real setting and gives square
    // corners.
    return r >= 0.0f ? double(r) : 3.0;
}

bool barLinesOn() { return lookChoice("clip.barLines") == 1; }

// Clamps all three parts, so callers may pass results that run slightly out of range.
QColor hsv(double h, double s, double v) { return QColor::fromHsvF(float(clamp01(h)), float(clamp01(s)), float(clamp01(v)), 1.0f); }

// Qt reports a hue of -1 for greys; this turns it into 0, which is harmless because their
// saturation is 0.
double hueOf(const QColor& c) { return std::max(0.0, double(c.hsvHueF())); }

QColor solidBodyColor(const QColor& k)
{
    return hsv(hueOf(k), std::min(k.hsvSaturationF() * 1.08, 1.0), std::min(k.valueF() * 0.76, 1.0));
}

bool isLightBody(const QColor& k)
{
    // Judges the darkened body, not the track colour itself. White becomes a grey of 0.76 with a
    // luminance of about 0.54, which is over 0.42 and counts as light.
    const QColor b = solidBodyColor(k);
    const double l = 0.2126 * linear(b.redF()) + 0.7152 * linear(b.greenF()) + 0.0722 * linear(b.blueF());
    return l > 0.42;
}

QColor contentColorOn(const QColor& k)
{
    // Keeps the track's hue either way: a dark, more saturated shade on light bodies, an almost
    // white tint on the rest.
    if (isLightBody(k))
        return hsv(hueOf(k), std::min(k.hsvSaturationF() * 1.1 + 0.2, 1.0), 0.16);
    return hsv(hueOf(k), std::min(k.hsvSaturationF() * 0.035, 1.0), 1.0);
}

QColor solidLineColor(const QColor& k)
{
    // On a light body the pale line below would hardly show, so the dark content colour is used.
    if (isLightBody(k))
        return contentColorOn(k);
    const QColor b = solidBodyColor(k);
    return hsv(hueOf(b), std::min(b.hsvSaturationF() * 0.28, 1.0), 0.98);
}

QColor classicWaveColor(const QColor& k)
{
    return hsv(hueOf(k), std::min(k.hsvSaturationF() * 1.15 + 0.2, 1.0), 0.3);
}

ToneSet clipToneFor(const QColor& k)
{
    // The mixer's track tones under the banded look's names.
    const ::ClipTones t = ::clipToneFor(k);
    // The leading :: above is needed: inside this namespace the plain names mean this function and
    // its own ClipTones, so the call would recurse.
    ToneSet set;
    set.body = t.body;
    set.band = t.band;
    set.content = t.content;
    set.name = t.nameOnBand;
    set.barLine = t.barLine;
    set.selectedBody = t.selectedBody;
    // Without a valid selection colour the band itself is lightened by 30 percent, so a selected
    // clip still stands out.
    set.selectedBand = t.selection.isValid() ? t.selection : t.band.lighter(130);
    set.selectedName = t.nameOnSelection;
    set.mutedBody = t.mutedBody;
    set.mutedBand = t.mutedBand;
    set.mutedContent = t.mutedContent;
    set.mutedName = t.mutedName;
    set.mutedBarLine = t.mutedBarLine;
    set.bandLight = t.bandIsLight;
    set.selectedBandLight = t.selectionIsLight;
    set.mutedBandLight = t.mutedBandIsLight;
    return set;
}

ClipTones tonesFor(const ToneSet& set, bool selected, bool muted)
{
    ClipTones out;
    // Muted is tested first because it combines with selection: a clip that is both keeps the
    // muted body, content and bar line but takes the selected band and name.
    if (muted) {
        out.body = set.mutedBody;
        out.band = selected ? set.selectedBand : set.mutedBand;
        out.content = set.mutedContent;
        out.name = selected ? set.selectedName : set.mutedName;
        out.barLine = set.mutedBarLine;
        out.lightBand = selected ? set.selectedBandLight : set.mutedBandLight;
    } else if (selected) {
        out.body = set.selectedBody;
        out.band = set.selectedBand;
        out.content = set.content;
        out.name = set.selectedName;
        // The unselected body colour serves as the bar line on the selected body.
        out.barLine = set.body;
        out.lightBand = set.selectedBandLight;
    } else {
        out.body = set.body;
        out.band = set.band;
        out.content = set.content;
        out.name = set.name;
        out.barLine = set.barLine;
        out.lightBand = set.bandLight;
    }
    return out;
}

// ---- Caps.

namespace {

// Built on first use, so no pixmap table exists before something asks for a cap.
QHash<QByteArray, QPixmap>& capTable()
{
    static QHash<QByteArray, QPixmap> table;
    return table;
}

void bodyShape(QPainter& p, double width, double height, const QColor& fill, const BodyStyle& style)
{
    p.setBrush(fill);
    // A negative radius marks the solid look, which uses the fixed corner sizes further down; zero
    // or more is the banded look's own radius.
    if (style.radius >= 0.0) {
        if (style.hasEdge) {
            p.setPen(QPen(style.edge, 1));
            // The half-pixel inset lets the 1-wide pen cover whole pixels, and the radius shrinks
            // by the same half so the outer curve keeps the style's radius.
            p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), std::max(style.radius - 0.5, 0.0),
                              std::max(style.radius - 0.5, 0.0));
        } else {
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRectF(0, 0, width, height), style.radius, style.radius);
        }
    } else if (style.hasEdge) {
        QPen pen(style.edge, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(pen);
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 2.5, 2.5);
    } else {
        // The pen in the fill colour straddles the boundary, so half of its width falls outside a
        // picture of this size and is cut off.
        p.setPen(QPen(fill, 1.2));
        p.drawRoundedRect(QRectF(0, 0, width, height), 3, 3);
    }
}

/** The band over the top rows: those rows cleared, then the shape again in the band's colour. */
void bandShape(QPainter& p, double width, double height, int bandRows, const BodyStyle& style)
{
    p.save();
    // The full-height shape is drawn again below, but only these rows take it. The band thus gets
    // the body's top corners and a straight lower edge.
    p.setClipRect(QRectF(0, 0, width, bandRows));
    // Source mode makes the transparent fill really erase; painted normally it would change
    // nothing and the body's colour would remain in the corner pixels.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRectF(0, 0, width, bandRows), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    bodyShape(p, width, height, style.band, style);
    p.restore();
}

/** A cap's cache key: the style at this height and scale. */
QByteArray styleKey(const BodyStyle& style, int height, double ratio, int bandRows)
{
    // Values that do not affect the drawing are set to zero, so styles differing only in an unused
    // edge or band colour share an entry. Scale and radius count in hundredths: 1.25 becomes 125.
    const std::uint32_t words[8] = {
        style.fill.rgba(),
        style.hasEdge ? style.edge.rgba() : 0u,
        std::uint32_t(height),
        std::uint32_t(std::lround(ratio * 100.0)),
        std::uint32_t(style.hasEdge),
        bandRows > 0 ? style.band.rgba() : 0u,
        std::uint32_t(bandRows),
        style.radius < 0.0 ? std::uint32_t(-1) : std::uint32_t(std::lround(style.radius * 100.0)),
    };
    // Copies the raw words into a key of fixed length, which lets atlasFor append its own words
    // without ambiguity.
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words);
}

} // namespace

QHash<QByteArray, std::shared_ptr<const Atlas>>& atlasTable()
{
    static QHash<QByteArray, std::shared_ptr<const Atlas>> table;
    return table;
}

CapStats& capStats()
{
    static CapStats stats;
    // The sizes are refreshed on each call, while the other counters add up in the static object.
    stats.size = int(capTable().size());
    stats.atlasSize = int(atlasTable().size());
    return stats;
}

void clearAtlas() { atlasTable().clear(); }

void clearCaps() { capTable().clear(); }

QPixmap clearPicture(double width, double height, double ratio)
{
    // Rounds up so that no part of a pixel is lost, and never below 1, which would make a null
    // pixmap: 12 wide at 1.25 gives 15 device pixels.
    QPixmap pic(std::max(1, int(std::ceil(width * ratio))), std::max(1, int(std::ceil(height * ratio))));
    pic.setDevicePixelRatio(ratio);
    pic.fill(Qt::transparent);
    return pic;
}

QPixmap hostCap(const BodyStyle& style, int height, double ratio)
{
    // No height gives a null pixmap, and nothing is stored for it.
    if (height <= 0)
        return {};
    // Whole rows, limited to the clip: a band of 14 on a clip 10 high takes 10 rows.
    const int bandRows = style.bandHeight > 0 ? int(std::lround(std::min(style.bandHeight, double(height)))) : 0;
    const QByteArray key = styleKey(style, height, ratio, bandRows);
    QHash<QByteArray, QPixmap>& table = capTable();
    if (auto it = table.constFind(key); it != table.constEnd())
        return *it;
    // Checked after the lookup and before the insert, so a hit never empties the table and the new
    // cap survives the flush.
    if (table.size() > 512) {
        table.clear();
        ++capStats().flushes;
    }
    QPixmap pix = clearPicture(12, height, ratio);
    {
        // The inner block ends the painter before the pixmap is copied into the table.
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        bodyShape(p, 12, height, style.fill, style);
        // Only the banded look gets a band here, though bandRows is part of the key in both looks.
        if (style.radius >= 0.0 && bandRows > 0)
            bandShape(p, 12, height, bandRows, style);
    }
    table.insert(key, pix);
    ++capStats().builds;
    return pix;
}

namespace {

constexpr int kBodySlot = 18, kBandSlot = 19, kLineSlot = 20;

skinparts::Request clipRequest(int slot, int width, int height, double ratio, const BodyStyle& style, const AtlasFacts& facts,
                               int bandRows)
{
    skinparts::Request r;
    r.slot = slot;
    r.width = width;
    r.height = height;
    r.ratio = ratio;
    r.setText("kind", facts.pattern ? "pattern" : "audio");
    if (slot != kLineSlot)
        r.setText("look", style.radius >= 0.0 ? "banded" : "solid");
    r.setFlag("selected", facts.selected);
    r.setFlag("muted", facts.muted);
    // Colours travel as plain 24-bit RGB numbers; the alpha byte is masked off.
    r.setNumber("color", double(facts.color.rgb() & 0xffffff));
    // A line request ends here, with its own colour and none of the body's measurements.
    if (slot == kLineSlot) {
        r.setNumber("line", double(style.barLine.rgb() & 0xffffff));
        return r;
    }
    // With no band rows and no valid band colour the fill stands in, so the request always carries
    // a usable colour.
    const QColor band = bandRows > 0 ? style.band : (style.band.isValid() ? style.band : style.fill);
    r.setNumber("body", double(style.fill.rgb() & 0xffffff));
    r.setNumber("band", double(band.rgb() & 0xffffff));
    r.setNumber("edge", double((style.hasEdge ? style.edge : style.fill).rgb() & 0xffffff));
    r.setNumber("bandHeight", bandRows);
    // A solid clip reports 2.5, the radius bodyShape uses for its edged form.
    r.setNumber("radius", style.radius >= 0.0 ? style.radius : 2.5);
    // Insets of 6 on both sides of the 24-wide part leave columns 6 to 18 as the middle that
    // atlasFor examines.
    r.setNumber("insetLeft", 6);
    r.setNumber("insetTop", 0);
    r.setNumber("insetRight", 6);
    r.setNumber("insetBottom", 0);
    return r;
}

/** Asks the skin; false when the slot is not the skin's or the part is not ready (queued marks incomplete). */
bool askSkin(const skinparts::Request& request, QPixmap& out, bool& complete)
{
    // A slot the skin does not cover is a final answer, so complete is left alone.
    if (!skinparts::slotIsSkinned(request.slot))
        return false;
    ++capStats().skinAsks;
    if (request.render(out) && !out.isNull())
        return true;
    // The part may come later; the cleared flag makes atlasFor build again once the skin has drawn
    // more.
    complete = false;
    return false;
}

} // namespace

bool skinPathFor(const BodyStyle& style)
{
    if (!skinparts::runtime().worn)
        return false;
    // A solid clip without an edge stays off the skin path even when a skin is worn.
    if (!(style.radius >= 0.0 || style.hasEdge))
        return false;
    return skinparts::slotIsSkinned(kBodySlot) || skinparts::slotIsSkinned(kBandSlot) || skinparts::slotIsSkinned(kLineSlot);
}

bool scanColumns(const QImage& source, int from, int to, double ratio, QList<Run>& runs)
{
    runs.clear();
    if (from >= to || from < 0 || to > source.width())
        return false;
    // One known format, so each scan line can be read as QRgb values.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int centre = (from + to - 1) / 2;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // Every column must match the centre one, since a single column is later taken to stand
        // for the whole range.
        for (int x = from; x < to; ++x)
            if (line[x] != line[centre])
                return false;
    }
    int start = 0;
    // Goes one row past the end on purpose, to close the last run. At ratio 2, eight red rows
    // above 32 blue ones give runs 0 to 4 and 4 to 20.
    for (int y = 1; y <= image.height(); ++y) {
        const QRgb here = image.pixel(centre, start);
        if (y < image.height() && image.pixel(centre, y) == here)
            continue;
        // Fully transparent stretches leave a gap and do not count towards the limit.
        if (qAlpha(here) != 0) {
            // A ninth visible run is refused. The list then still holds the first eight, so
            // callers must check the result before using it.
            if (runs.size() == 8)
                return false;
            runs.append({ start / ratio, y / ratio, QColor::fromRgba(here) });
        }
        start = y;
    }
    return true;
}

// Returns a shared atlas, or null for no height. A stored one is reused while it is complete, or
// while the skin has drawn nothing new since it was made.
std::shared_ptr<const Atlas> atlasFor(const BodyStyle& style, const AtlasFacts& facts, int height, double ratio)
{
    if (height <= 0)
        return {};
    const std::uint64_t wear = skinparts::wornSkinGeneration();
    const std::uint64_t pictures = skinparts::wornPartsGeneration();
    const int bandRows = style.bandHeight > 0 ? int(std::lround(std::min(style.bandHeight, double(height)))) : 0;
    // Adds what the skin may draw differently to the style key. Both halves of the wear number are
    // in it, so another worn skin never meets the atlases of the last one.
    const std::uint32_t words[7] = {
        facts.color.rgb() | 0xff000000u,
        std::uint32_t(facts.pattern) | std::uint32_t(facts.selected) << 1 | std::uint32_t(facts.muted) << 2,
        style.barLine.isValid() ? style.barLine.rgba() : 0u,
        std::uint32_t(wear),
        std::uint32_t(wear >> 32),
        0u,
        0u,
    };
    QByteArray key = styleKey(style, height, ratio, bandRows);
    key.append(reinterpret_cast<const char*>(words), sizeof words);
    QHash<QByteArray, std::shared_ptr<const Atlas>>& table = atlasTable();
    if (auto it = table.constFind(key); it != table.constEnd()) {
        // An incomplete atlas is served again until the parts generation moves on, which avoids
        // rebuilding it at each paint while a part is still queued.
        if ((*it)->complete || (*it)->pass == pictures)
            return *it;
        table.erase(it); // made while a part was queued, and the skin has drawn since
    }
    if (table.size() > 512) {
        table.clear();
        ++capStats().atlasFlushes;
    }
    auto atlas = std::make_shared<Atlas>();
    // Holds the number read before the skin was asked, so parts finished during this build still
    // count as newer.
    atlas->pass = pictures;
    QPixmap body, band;
    const bool bodySkinned = askSkin(clipRequest(kBodySlot, 24, height, ratio, style, facts, bandRows), body, atlas->complete);
    const bool bandSkinned =
        bandRows >= 1 && askSkin(clipRequest(kBandSlot, 24, bandRows, ratio, style, facts, bandRows), band, atlas->complete);
    atlas->skinned = bodySkinned || bandSkinned;
    // Compose the picture: the skin's parts or the host's own shape in their place.
    QPixmap pic = clearPicture(24, height, ratio);
    {
        QPainter p(&pic);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setRenderHint(QPainter::Antialiasing);
        BodyStyle shape = style;
        if (shape.radius < 0.0)
            shape.radius = -1.0;
        // The source is the part's full pixel rectangle, so it fills the 24-wide body whatever
        // size the skin delivered.
        if (bodySkinned)
            p.drawPixmap(QRectF(0, 0, 24, height), body, QRectF(body.rect()));
        else
            bodyShape(p, 24, height, style.fill, shape);
        if (bandRows > 0) {
            if (bandSkinned)
                p.drawPixmap(QRectF(0, 0, 24, bandRows), band, QRectF(band.rect()));
            else
                bandShape(p, 24, height, bandRows, shape);
        }
    }
    atlas->picture = pic;
    // The middle as fills where it can be.
    const int c0 = int(std::ceil(6 * ratio)), c1 = int(std::floor(18 * ratio));
    // The middle is rounded inwards to whole device columns, clear of the corners: at ratio 1.25,
    // 7.5 and 22.5 become 8 and 22, leaving 14 columns.
    QList<Run> runs;
    bool usable = false;
    // Only the body is the skin's: its own picture is scanned without the band, and the host's
    // band and top edge are laid over it as further runs.
    if (bodySkinned && !bandSkinned && bandRows > 0) {
        usable = scanColumns(body.toImage(), c0, c1, ratio, runs);
        if (usable) {
            // This run overlaps the body runs from row 0, so the list has to be painted in order,
            // with later runs on top.
            runs.append({ 0, double(bandRows), style.band });
            if (style.hasEdge)
                runs.append({ 0, 1, style.edge });
        }
    } else if (!bodySkinned && !bandSkinned) {
        // Host shapes are known in advance and need no scan. Height 40 with an edge and 12 band
        // rows gives band 0 to 12, fill 12 to 40, then edges 0 to 1 and 39 to 40.
        usable = true;
        if (bandRows <= 0) {
            runs.append({ 0, double(height), style.fill });
        } else {
            runs.append({ 0, double(bandRows), style.band });
            if (bandRows < height)
                runs.append({ double(bandRows), double(height), style.fill });
        }
        if (style.hasEdge) {
            runs.append({ 0, 1, style.edge });
            runs.append({ double(height - 1), double(height), style.edge });
        }
    } else {
        // With a skinned band, the finished picture is scanned, because body and band can both
        // vary.
        usable = scanColumns(pic.toImage(), c0, c1, ratio, runs);
    }
    // Walks backwards so that removing a run does not shift those still to be checked. Ends are
    // cut to the clip's height and runs left empty are dropped.
    for (int i = int(runs.size()) - 1; i >= 0; --i) {
        runs[i].to = std::min(runs[i].to, double(height));
        if (runs[i].to <= runs[i].from)
            runs.removeAt(i);
    }
    atlas->middleIsRuns = usable;
    atlas->middleRuns = runs;
    if (!usable && c1 > c0) {
        const int diff = c1 - c0;
        // Enough copies for at least 96 logical pixels: 12 columns at ratio 1 need 8, and 14
        // columns at 1.25 need 9.
        const int n = std::max(int(std::ceil(96 * ratio / diff)), 1);
        QImage tile(n * diff, pic.height(), QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        const QImage middle = pic.toImage().copy(c0, 0, diff, pic.height());
        QPainter tp(&tile);
        // Copies the pixels as they are, alpha included, without blending.
        tp.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < n; ++i)
            tp.drawImage(i * diff, 0, middle);
        // The painter must finish before the image is turned into a pixmap.
        tp.end();
        atlas->middleTile = QPixmap::fromImage(tile);
        atlas->middleTileWidth = n * diff / ratio;
    }
    // The bar line of a banded clip.
    if (style.radius >= 0.0 && height - bandRows > 0) {
        // Reached only by the banded look, and only when rows remain below the band.
        QPixmap line;
        if (askSkin(clipRequest(kLineSlot, 1, height - bandRows, ratio, style, facts, bandRows), line, atlas->complete)) {
            atlas->hasLine = true;
            QList<Run> lineRuns;
            // A line of plain stacked colours is kept as runs; its picture is stored only when the
            // scan fails.
            atlas->lineIsRuns = scanColumns(line.toImage(), 0, line.width(), ratio, lineRuns);
            atlas->lineRuns = lineRuns;
            if (!atlas->lineIsRuns)
                atlas->linePicture = line;
        }
    }
    // Incomplete atlases are stored too; their pass number decides at the next lookup whether they
    // still serve.
    table.insert(key, atlas);
    ++capStats().atlasBuilds;
    return atlas;
}

void drawClipShape(QPainter* painter, const QRectF& r, double radius, bool roundLeft, bool roundRight)
{
    // Both ends alike can use Qt's own rectangles. Only one rounded end needs the path below, and
    // all three forms use the painter's current pen and brush.
    if (roundLeft && roundRight) {
        painter->drawRoundedRect(r, radius, radius);
        return;
    }
    if (!roundLeft && !roundRight) {
        painter->drawRect(r);
        return;
    }
    const double d = 2 * radius;
    QPainterPath path;
    if (roundLeft) {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left() + radius, r.top());
        // Qt measures angles anticlockwise from three o'clock, so this arc runs from the top to
        // the left side. The right-hand branch goes clockwise and therefore sweeps by -90.
        path.arcTo(QRectF(r.left(), r.top(), d, d), 90, 90);
        path.lineTo(r.left(), r.bottom() - radius);
        path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 180, 90);
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
        path.lineTo(r.left(), r.bottom());
    }
    // Closing adds the straight, unrounded side.
    path.closeSubpath();
    painter->drawPath(path);
}

// One segment per two pixels plus one, within 2 to 256: a width of 100 gives 51, and the upper
// limit is reached at 510.
int fadeSegments(double w) { return std::max(2, std::min(256, 1 + int(std::floor(w / 2.0)))); }

QString bendLabel(double bend)
{
    // Only an exact zero is called straight. A bend of 0.25 reads +25%, and -0.5 reads -50% with
    // the sign coming from the number itself.
    if (bend == 0.0)
        return QStringLiteral("Straight");
    const long n = std::lround(bend * 100.0);
    return QStringLiteral("%1%2%").arg(bend > 0 ? QStringLiteral("+") : QString()).arg(n);
}

PictureCounters& pictureCounters()
{
    static PictureCounters counters;
    return counters;
}

QPixmap tintedIcon(const QString& path, double w, double h, double ratio, const QColor& colour)
{
    const int wi = int(std::lround(w)), hi = int(std::lround(h));
    // Sizes are rounded first, and below 3 pixels there is no icon, only a null pixmap.
    if (wi < 3 || hi < 3)
        return {};
    static QHash<QString, QPixmap> cache;
    // Keyed by the rounded size, so 15.8 and 16.2 share a picture, and by theme as well as colour.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(path)
                            .arg(wi)
                            .arg(hi)
                            .arg(colour.rgba())
                            .arg(std::lround(ratio * 100))
                            .arg(isLightTheme() ? 1 : 0);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const std::shared_ptr<QSvgRenderer> renderer = cachedSvgRenderer(path);
    // The failure is not cached, so the next call tries to load the icon again.
    if (!renderer)
        return {};
    const QSize d = renderer->defaultSize();
    const double w0 = d.width() > 0 ? d.width() : 1, h0 = d.height() > 0 ? d.height() : 1;
    // Fits the icon inside the box without distortion: a 24x12 icon in 16x16 is scaled by two
    // thirds to 16x8. A missing default size counts as 1x1.
    const double scale = std::min(wi / w0, hi / h0);
    QPixmap pic(std::max(1, int(std::lround(std::max(scale * w0, 2.0) * ratio))),
                std::max(1, int(std::lround(std::max(scale * h0, 2.0) * ratio))));
    pic.fill(Qt::transparent);
    {
        QPainter p(&pic);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer->render(&p, QRectF(0, 0, pic.width(), pic.height()));
        // Keeps the icon's coverage and replaces its colours, so only the shape of the SVG shows
        // in the tint.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pic.rect(), colour);
    }
    // Set after painting because the rendering above works in device pixels; set earlier, the icon
    // would be drawn too large for scales above 1.
    pic.setDevicePixelRatio(ratio);
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, pic);
    ++pictureCounters().glyphRasters;
    return pic;
}

QPixmap badgePlate(const QPixmap& icon, const QSizeF& size, QRgb fill, QRgb edge, double ratio)
{
    static QHash<QString, QPixmap> cache;
    // The icon's cache key ties the plate to that exact picture, and sizes count in half pixels.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(icon.cacheKey())
                            .arg(std::lround(size.width() * 2))
                            .arg(std::lround(size.height() * 2))
                            .arg(fill)
                            .arg(edge)
                            .arg(std::lround(ratio * 100));
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() > 512)
        cache.clear();
    // One spare pixel on each side holds the outer half of the edge stroke, so the pixmap is 2
    // larger than the plate.
    QPixmap pic(int(std::ceil((size.width() + 2) * ratio)), int(std::ceil((size.height() + 2) * ratio)));
    pic.setDevicePixelRatio(ratio);
    pic.fill(Qt::transparent);
    {
        QPainter p(&pic);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF plate(1, 1, size.width(), size.height());
        p.setBrush(QColor::fromRgba(fill));
        // A fully transparent edge means no pen at all.
        p.setPen(qAlpha(edge) != 0 ? QPen(QColor::fromRgba(edge), 1) : QPen(Qt::NoPen));
        p.drawRoundedRect(plate, 3, 3);
        if (!icon.isNull()) {
            // Uses the logical size, which keeps the icon centred when its own pixel ratio is not
            // 1.
            const QSizeF s = icon.deviceIndependentSize();
            p.drawPixmap(QPointF(plate.center().x() - s.width() / 2, plate.center().y() - s.height() / 2), icon);
        }
    }
    cache.insert(key, pic);
    ++pictureCounters().pillBuilds;
    return pic;
}

QString fxBadgeText(int count)
{
    // A single effect shows no number, three read FX 3, and the number stops at 99 to keep the
    // badge narrow.
    return count <= 1 ? QStringLiteral("FX") : QStringLiteral("FX %1").arg(std::min(count, 99));
}

QPixmap fxBadge(int count, bool allBypassed, double ratio)
{
    static QHash<quint64, QPixmap> cache;
    const QColor accent = currentPalette()[PaletteRole::accent];
    const int n = std::clamp(count, 1, 99);
    // Packs the accent in the top 32 bits, the count from bit 16, bypass in bit 15 and the scale
    // in hundredths below it. The limit of 32767 keeps the scale out of the bypass bit.
    const quint64 key = quint64(accent.rgba()) << 32 | quint64(n) << 16 | quint64(allBypassed) << 15
                        | quint64(std::clamp(int(std::lround(ratio * 100.0)), 1, 32767));
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QFont font = QApplication::font();
    font.setPointSizeF(8);
    font.setWeight(QFont::Bold);
    const QString text = fxBadgeText(count);
    // Text width plus 16 for the slider glyph on the left and 5 of space on the right, rounded up
    // so the text is not cut.
    const double l = std::ceil(QFontMetricsF(font).horizontalAdvance(text) + 16 + 5);
    QPixmap pix(int(std::ceil(l * ratio)), int(std::ceil(15 * ratio)));
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(14, 17, 22, 230));
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, l - 1, 14), 3.5, 3.5);
    const QColor textColour = allBypassed ? QColor(138, 145, 156) : QColor(244, 246, 248);
    const QColor capColour = allBypassed ? QColor(138, 145, 156) : accent.lighter(125);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    // Cap positions as fractions of the travel. The caps are 2 high on slots of 9, which leaves 7:
    // the first sits at 3 + 7 * 0.35 = 5.45.
    const double v[3] = { 0.35, 0.7, 0.15 };
    for (int i = 0; i < 3; ++i) {
        const double x = 4 + 3.5 * i;
        QColor slot = textColour;
        slot.setAlphaF(0.4f);
        p.fillRect(QRectF(x, 3, 1, 9), slot);
        p.fillRect(QRectF(x - 1, 3 + 7 * v[i], 3, 2), capColour);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(font);
    p.setPen(textColour);
    p.drawText(QRectF(16, 0, l - 16, 15), Qt::AlignLeft | Qt::AlignVCenter, text);
    // Ended by hand because the painter shares the function's scope with the pixmap that is cached
    // next.
    p.end();
    cache.insert(key, pix);
    return pix;
}

} // namespace cliplook
