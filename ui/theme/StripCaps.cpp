/*
 * Draws the small cap pictures and keeps them in one process-wide hash. A caller takes
 * capPaletteKey once per palette and hands it to renderCap, which folds the cap's own inputs into
 * it with capKey. On a miss renderCap tries the worn skin through skinCap and falls back to
 * drawCap. Both routes share drawCapGlyph: drawCap calls it directly, a skin through capGlyphHook.
 * drawCap reads the current palette itself, so the key passed in must belong to that same palette
 * or a picture is filed under the wrong colours.
 */
#include "ui/theme/StripCaps.h"

#include "ui/skin/SkinDataParts.h"
#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QHash>
#include <QPainter>

#include <algorithm>
#include <cmath>

QString formatDb(double db)
{
    // The text is rounded before the sign is settled, so -0.04 becomes "-0.0" and then "0.0". The
    // plus limit matches the rounding: 0.04 stays "0.0", while 0.05 prints as "+0.1".
    QString text = QString::number(db, 'f', 1);
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    if (db >= 0.05)
        text.prepend(QLatin1Char('+'));
    return text;
}

namespace trackhdr {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
constexpr int kCapCacheBound = 240;

QHash<std::uint64_t, QPixmap>& capCache()
{
    static QHash<std::uint64_t, QPixmap> cache;
    return cache;
}

double chipRadius(const ThemePalette& pal)
{
    // A negative radius means the theme leaves it unset, and 3 is used; 0 is a real value and
    // gives square corners.
    const float r = pal.shape[4];
    return r < 0.0f ? 3.0 : double(r);
}

} // namespace

const char* capKindText(int kind)
{
    static const char* const texts[] = { "mute", "solo", "arm", "fx" };
    // Clamping keeps an out-of-range kind inside the table, so 7 reads as "fx". The order must
    // follow CapKind, since skins are asked by these words.
    return texts[std::clamp(kind, 0, 3)];
}

const char* capStateText(int state)
{
    static const char* const texts[] = { "rest", "hover", "pressed", "on", "onHover" };
    return texts[std::clamp(state, 0, 4)];
}

const char* capWearText(int wear)
{
    static const char* const texts[] = { "normal", "onPlate", "quiet" };
    return texts[std::clamp(wear, 0, 2)];
}

std::uint64_t capPaletteKey()
{
    using R = PaletteRole;
    const ThemePalette& pal = currentPalette();
    // Every role that drawCap reads has to be in this list. A role left out would let old pictures
    // survive a change of that colour.
    std::uint64_t key = kGolden;
    for (const R role : { R::buttonBg, R::buttonHover, R::buttonPressed, R::capOnPlate, R::surfaceRaised,
                          R::textSecondary, R::textStandard, R::textMuted, R::muteBg, R::muteInk, R::muteFill,
                          R::soloBg, R::soloInk, R::soloFill, R::armBg, R::armInk, R::armFill, R::armRest }) {
        // The multiply after each xor makes the order count, so two roles that swap colours still
        // give a different key.
        key ^= std::uint64_t(pal[role].rgba());
        key *= kFnvPrime;
    }
    // The radius enters in sixteenths of a unit: 3.0 adds 48, and changes smaller than about 1/16
    // may share a key. The skin generation makes pictures of an earlier skin unreachable without
    // clearing the cache.
    key ^= std::uint64_t(std::llround(16.0 * chipRadius(pal)));
    key ^= skinparts::wornSkinGeneration() * kGolden;
    return key;
}

std::uint64_t capKey(int kind, int state, int wear, bool fxHas, int width, int height, double ratio,
                     std::uint64_t key)
{
    for (const std::uint64_t v : { std::uint64_t(kind), std::uint64_t(state), std::uint64_t(wear), std::uint64_t(fxHas) })
        key = (key ^ v) * kFnvPrime;
    // Width and height share one number, distinct while the height is below 4096: 20 x 16 gives 16
    // + 81920 = 81936. The scale is kept to hundredths, so 1.25 enters as 125.
    key = (key ^ std::uint64_t(std::int64_t(height) + std::int64_t(width) * 4096)) * kFnvPrime;
    key = (key ^ std::uint64_t(std::llround(ratio * 100.0))) * kFnvPrime;
    return key;
}

int capCacheSize()
{
    return int(capCache().size());
}

void clearCapCache()
{
    capCache().clear();
}

QPixmap renderCap(int kind, int state, int wear, bool fxHas, int width, int height, double ratio,
                  std::uint64_t paletteKey)
{
    auto& cache = capCache();
    const std::uint64_t key = capKey(kind, state, wear, fxHas, width, height, ratio, paletteKey);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // The test comes before the insert and lets 241 pictures stand; the next miss then empties the
    // whole cache. No order of use is tracked, so caps still on screen are simply rendered again.
    if (cache.size() > kCapCacheBound)
        cache.clear();
    QPixmap picture;
    if (!skinCap(kind, state, wear, fxHas, width, height, ratio, picture))
        picture = drawCap(kind, state, wear, fxHas, width, height, ratio);
    cache.insert(key, picture);
    return picture;
}

bool skinCap(int kind, int state, int wear, bool fxHas, int width, int height, double ratio, QPixmap& out)
{
    if (!skinparts::runtime().worn)
        return false;
    // The glyph painter is registered before the request is rendered, so a skin that leaves the
    // glyph to the host finds it in place.
    skinparts::markPainters()[0] = &capGlyphHook;
    skinparts::Request request;
    request.slot = 0;
    request.width = width;
    request.height = height;
    request.ratio = ratio;
    request.setText("kind", capKindText(kind));
    request.setText("state", capStateText(state));
    request.setText("wear", capWearText(wear));
    // The flag is raised for the FX cap alone; for other kinds a skin sees it as false whatever
    // the caller passed.
    request.setFlag("fxHas", kind == CapFx && fxHas);
    return request.render(out);
}

QPixmap drawCap(int kind, int state, int wear, bool fxHas, int width, int height, double ratio)
{
    using R = PaletteRole;
    const ThemePalette& pal = currentPalette();
    // The pixmap is sized in device pixels and at least 1 x 1, because a painter cannot open on an
    // empty one. A width of 21 at 1.5 gives 32; drawing below still uses logical units.
    QPixmap pm(std::max(1, int(std::lround(width * ratio))), std::max(1, int(std::lround(height * ratio))));
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    // FX never counts as lit, and the three-entry tables below rely on that: its index 3 would lie
    // past their end.
    const bool lit = (state == CapOn || state == CapOnHover) && kind != CapFx;
    const bool hovered = state == CapHover || state == CapOnHover;
    const bool quiet = wear == WearQuiet;
    QColor plate = wear == WearOnPlate ? pal[R::capOnPlate] : quiet ? pal[R::surfaceRaised] : pal[R::buttonBg];
    QColor ink = quiet ? pal[R::textMuted] : pal[R::textSecondary];
    if (kind == CapFx && fxHas && !quiet)
        ink = pal[R::textStandard];
    QColor edge;
    if (lit) {
        const R plates[] = { R::muteBg, R::soloBg, R::armBg };
        const R inks[] = { R::muteInk, R::soloInk, R::armInk };
        const R edges[] = { R::muteFill, R::soloFill, R::armFill };
        plate = pal[plates[kind]];
        ink = pal[inks[kind]];
        edge = pal[edges[kind]];
        // An outline in the plate's own colour is dropped by making it invalid. This is tested
        // before the hover lightening, so hovering does not make an outline appear.
        if (edge.rgba() == plate.rgba())
            edge = QColor();
        if (state == CapOnHover)
            plate = plate.lighter(108);
    } else if (state == CapPressed) {
        plate = pal[R::buttonPressed];
        ink = pal[R::textStandard];
    } else if (hovered) {
        plate = pal[R::buttonHover];
        ink = pal[R::textStandard];
    }
    const double radius = chipRadius(pal);
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(0, 0, width, height), radius, radius);
    if (edge.isValid()) {
        p.setPen(QPen(edge, 1));
        p.setBrush(Qt::NoBrush);
        // Insetting by half a unit centres the 1-wide pen inside the cap; on the outer edge half
        // of the line would be cut off.
        p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), radius, radius);
    }
    // The arm dot takes the ink only when lit; at rest, hovered or pressed it keeps its own
    // resting colour.
    drawCapGlyph(p, kind, width, height, ink, lit ? ink : pal[R::armRest]);
    return pm;
}

void drawCapGlyph(QPainter& p, int kind, int width, int height, const QColor& ink, const QColor& dot)
{
    p.save();
    if (kind == CapArm) {
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        // The dot is 8 across at any cap size: in a 24 x 18 cap it starts at (8, 5).
        p.drawEllipse(QRectF(width / 2.0 - 4.0, height / 2.0 - 4.0, 8.0, 8.0));
    } else {
        static const QFont font = makeUiFont(11, 500, false);
        p.setPen(ink);
        p.setFont(font);
        p.drawText(QRect(0, 0, width, height), Qt::AlignCenter,
                   kind == CapMute ? QStringLiteral("M") : kind == CapSolo ? QStringLiteral("S") : QStringLiteral("FX"));
    }
    p.restore();
}

void capGlyphHook(QPainter& p, const skinparts::Request& request, const QColor& ink, const QColor& dot)
{
    const QByteArray kind = request.textOf("kind");
    // Turns the request's word back into a kind; a word other than the first three is drawn as FX.
    const int k = kind == "mute" ? CapMute : kind == "solo" ? CapSolo : kind == "arm" ? CapArm : CapFx;
    drawCapGlyph(p, k, request.width, request.height, ink, dot);
}

} // namespace trackhdr
