/*
 * Draws and runs a welcome card over its parent widget: a title page whose letters change weight
 * as they appear, a page of eight theme tiles and a closing page. start() sets the page clock and
 * a timer going, each tick asks for a repaint, and paintEvent() hands over to paintCard(), which
 * picks the page painter and works out the picture from elapsed time. Page geometry is in card
 * units, 760 by 470 from the card's corner, so the mouse handlers subtract cardRect().topLeft()
 * before testing a position. The card background and staff clips are cached pixmaps, redrawn when
 * backgroundKey() changes. nextPage() moves forward and ends in finish(), which hides the card,
 * schedules its deletion and calls the done hook.
 */
#include "ui/startscreen/WelcomeCard.h"

#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace {

// Looks the text up in the StartScreen translation context; without a translation there, Qt
// returns the source text itself.
QString ts(const char* text)
{
    return QCoreApplication::translate("StartScreen", text);
}

// Reads the current palette at each call, so a repaint after a theme change picks up the new
// colours.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// The clamp lets callers pass raw time fractions: ease((t - 1.25) / 0.6) is 0 before 1.25 s and 1
// after 1.85 s.
double ease(double f)
{
    return cubicBezierEase(0.2, 0.7, 0.2, 1.0, std::clamp(f, 0.0, 1.0));
}

double letterEase(double f)
{
    return cubicBezierEase(0.4, 0.0, 0.2, 1.0, std::clamp(f, 0.0, 1.0));
}

QColor withAlphaF(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// Moves a coordinate to the nearest device pixel. At a ratio of 1.5, 10.4 becomes 15.6, rounds to
// 16 and comes back as 10.667.
double snap(double v, double dpr)
{
    return std::round(v * dpr) / dpr;
}

// One clip on the staff. x and width are card units, kind selects the drawing in paintMiniClip(),
// and variant shifts its pattern so clips of one kind differ.
struct ClipRow
{
    int row, x, width, kind, variant;
};

constexpr ClipRow kClips[12] = {
    { 0, 0, 152, 0, 1 },   { 0, 152, 152, 0, 2 }, { 0, 304, 152, 0, 3 }, { 0, 456, 152, 0, 4 },
    { 0, 608, 152, 0, 5 }, { 1, 152, 304, 1, 1 }, { 1, 456, 304, 1, 2 }, { 2, 0, 152, 2, 0 },
    { 2, 304, 152, 2, 1 }, { 2, 456, 304, 2, 2 }, { 3, 228, 190, 3, 3 }, { 3, 494, 266, 3, 7 },
};

// Heights of the three bars in one 38 unit cell, as fractions of the free height measured from the
// top: 0.0 touches the top edge and larger values sit lower.
constexpr double kBars[4][3] = { { 0.75, 0.42, 0.1 }, { 0.62, 0.3, 0.05 }, { 0.8, 0.5, 0.22 }, { 0.7, 0.36, 0.0 } };

} // namespace

// Reads the environment at each call. Case and outer spaces don't matter, so " Full " gives 1; an
// unset or unknown value gives 0.
int welcomeCardMode()
{
    const QString value = qEnvironmentVariable("MORVELLAN_WELCOME_CARD").trimmed().toLower();
    if (value == QLatin1String("full"))
        return 1;
    if (value == QLatin1String("short"))
        return 2;
    return 0;
}

// Eases t along a curve from (0, 0) to (1, 1) with two control points. The curve gives x and y in
// terms of s, so the code first finds the s whose x equals t, then returns y there. x1 and x2 must
// lie in 0 to 1: x then never falls as s grows, which the halving search relies on.
double cubicBezierEase(double x1, double y1, double x2, double y2, double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    auto bez = [](double a, double b, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
    };
    double lo = 0, hi = 1, mid = 0.5;
    // Thirty halvings narrow s to about one part in a billion, with a fixed cost and no division
    // by a slope that could be zero.
    for (int i = 0; i < 30; ++i) {
        mid = (lo + hi) / 2;
        if (bez(x1, x2, mid) < t)
            lo = mid;
        else
            hi = mid;
    }
    return bez(y1, y2, mid);
}

// Shrinks the font a pixel at a time until the text fits or the size reaches int(floor * start).
// The text can still be too wide then: from 14 pixels with a floor of 0.78 it stops at 10. The
// font is changed in place and the final size returned.
int fitFontPixelsToWidth(QFont& font, const QString& text, int width, double floor)
{
    int start = font.pixelSize();
    // pixelSize() is -1 for a font set in points, so the size is converted at 96 dots per inch: 12
    // points become 16 pixels.
    if (start <= 0)
        start = int(std::lround(font.pointSizeF() * 96.0 / 72.0));
    int size = std::max(1, start);
    font.setPixelSize(size);
    const int least = int(floor * start);
    while (QFontMetricsF(font).horizontalAdvance(text) > width && size > least && size > 1) {
        --size;
        font.setPixelSize(size);
    }
    return size;
}

// The one sink shared by the process. It starts empty, and while it is empty
// reportPaintedOverflow() returns before measuring anything.
TextFitSink& textFitSink()
{
    static TextFitSink sink;
    return sink;
}

void reportPaintedOverflow(QWidget* widget, const QRectF& box, const QString& text, const QFont& font)
{
    if (!textFitSink() || !widget || text.isEmpty())
        return;
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    // One unit of excess is tolerated, so a box 648 wide is reported only for text wider than 649.
    if (advance > box.width() + 1) {
        const QPointF origin = widget->mapTo(widget->window(), QPoint(0, 0));
        textFitSink()(QStringLiteral("painted"), QString::fromLatin1(widget->metaObject()->className()), text, advance,
                      box.width(), box.translated(origin));
    }
}

namespace welcomecard {

// The order here is the tile order, and the index is shared by themeLook(), tileHome() and
// tileHover. The loops and clamps below use the literals 8 and 7, so a change in the number of
// entries must reach them too. Names are matched with the current theme without regard to case;
// the three colours are fallbacks for themeLook().
const std::array<BuiltInTheme, 8>& builtInThemes()
{
    static const std::array<BuiltInTheme, 8> themes { {
        { "Dizidar Ezaz 2", "com.morvellan.theme-dizidar-ezaz-2", "#0b1013", "#20262a", "#40b2e9" },
        { "Ink", "com.morvellan.theme-ink", "#08090b", "#17191d", "#4c9bff" },
        { "Daylight", "com.morvellan.theme-daylight", "#e9ecf0", "#f7f8fa", "#2f6fe0" },
        { "Walnut", "com.morvellan.theme-walnut", "#17120e", "#2b241e", "#e5a857" },
        { "Aurora", "com.morvellan.theme-aurora", "#0b171c", "#1a272c", "#5bcc91" },
        { "Outrun", "com.morvellan.theme-outrun", "#140b1e", "#261a33", "#f062b8" },
        { "Nebula", "com.morvellan.theme-nebula", "#0e0d1c", "#1f1d30", "#a48bf2" },
        { "Abyss", "com.morvellan.theme-abyss", "#07161f", "#15262f", "#39c5d6" },
    } };
    return themes;
}

void paintMiniClip(QPainter& p, const QRectF& rect, int kind, int variant, const QColor& colour, const QColor& panel,
                   const QColor& ink)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(mixColors(panel, colour, 0.3));
    p.drawRoundedRect(rect, 3, 3);
    p.setBrush(mixColors(panel, colour, 0.85));
    p.drawRoundedRect(QRectF(rect.left(), rect.top(), rect.width(), 3.5), 1.7, 1.7);
    const QColor content = mixColors(colour, ink, 0.3);
    const QRectF area = rect.adjusted(4, 6.5, -4, -3);
    // Too little room for content leaves just the body and its top strip; this early way out needs
    // its own restore() to balance the save().
    if (area.width() < 3 || area.height() < 3) {
        p.restore();
        return;
    }
    p.setBrush(content);
    if (kind == 2) {
        for (int c = 0; 38 * c < area.width(); ++c) {
            const double x = area.left() + 38 * c;
            // The last cell is cut at the clip's edge. A clip 149 wide leaves 141 inside, so the
            // cells start at 0, 38, 76 and 114 and the last bar is 27 wide instead of 35.
            const double w = std::min(35.0, area.right() - x);
            for (double h : kBars[(c + variant) % 4])
                p.drawRect(QRectF(x, area.top() + (area.height() - 2.5) * h, w, 2.5));
        }
        p.restore();
        return;
    }
    const double mid = area.center().y();
    for (int f = 0; f < area.width(); f += 2) {
        double g = 0;
        if (kind == 0) {
            // A hit every 19 units that dies away exponentially. In each group of four the first
            // is strongest, the third next, and the second and fourth are weaker and fade faster.
            const double h = f % 19;
            const int n = (f / 19) % 4;
            const double strength = n == 0 ? 1.0 : n == 2 ? 0.8 : 0.45;
            const double decay = (n == 0 || n == 2) ? 5.0 : 9.0;
            g = strength * std::exp(-decay * h / 19.0);
        } else if (kind == 1) {
            const double h = (f % 57) / 57.0;
            // A slow decay over 57 units; the last 7 percent drops to a tenth, which leaves a
            // visible gap before the next one starts.
            g = 0.85 * std::exp(-1.5 * h) * (h >= 0.93 ? 0.1 : 1.0);
        } else {
            // A fast wave under a slow envelope that stays between 0.24 and 1. Values below 0.14
            // are flattened to near silence to give pauses.
            const double b = std::abs(std::sin(0.062 * f + variant)) * (0.38 * std::sin(2.0 * variant + 0.023 * f) + 0.62);
            g = b < 0.14 ? 0.03 : std::pow(b, 0.85);
        }
        // Repeatable noise: the fraction of a large sine product depends only on f and variant, so
        // a rebuilt clip gets the same column heights, where a random generator would make them
        // jump.
        const double s = std::sin(12.9898 * f + 78.233 * variant) * 43758.5453;
        const double r = s - std::floor(s);
        const double half = std::max(0.6, (0.55 + 0.45 * r) * g * area.height() / 2);
        p.drawRect(QRectF(area.left() + f, mid - half, 1.3, 2 * half));
    }
    p.restore();
}

// Paints one tile as a small mock window: a title bar, four clips in the theme's accent and the
// name below. Colours inside the tile come from that theme's look, while the selection ring and
// name use the current palette.
void paintThemeTile(const TileContext& c)
{
    QPainter& p = *c.painter;
    const ThemeLook look = c.overlay->themeLook(c.index);
    const QString name = QString::fromLatin1(builtInThemes()[size_t(std::clamp(c.index, 0, 7))].name);
    const bool selected = c.currentTheme.compare(name, Qt::CaseInsensitive) == 0;
    const double h = c.overlay->tileHover[size_t(std::clamp(c.index, 0, 7))];
    const double e = cubicBezierEase(0.2, 0.7, 0.2, 1.0, h);
    const QRectF home = c.overlay->tileHome(c.index);
    // Only the painted tile lifts, by up to 3 units. The mouse handlers test tileHome(), so the
    // hit area stays put and hovering near the lower edge doesn't flicker.
    const QRectF tile = home.translated(0, -3 * e);
    const ThemePalette& pal = *c.palette;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (selected) {
        p.setPen(QPen(pal[PaletteRole::accent], 2.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(-4, -4, 4, 4), 9, 9);
    }
    QPainterPath body;
    body.addRoundedRect(tile, 6, 6);
    if (!look.tile.isNull()) {
        p.save();
        p.setClipPath(body);
        p.drawImage(tile, look.tile);
        p.restore();
    } else {
        p.fillPath(body, look.base);
    }
    p.save();
    // A bar 24 high is clipped to 15, which keeps its rounded upper corners and cuts the lower
    // ones off into a straight edge.
    p.setClipRect(QRectF(tile.left(), tile.top(), tile.width(), 15));
    QPainterPath bar;
    bar.addRoundedRect(QRectF(tile.left(), tile.top(), tile.width(), 24), 6, 6);
    p.fillPath(bar, look.tile.isNull() ? look.surface : withAlphaF(look.surface, 0.82));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(look.accent);
    p.drawRoundedRect(QRectF(tile.left() + 8, tile.top() + 5.5, 22, 4), 2, 2);
    const double w = tile.width();
    p.drawRoundedRect(QRectF(tile.left() + 0.06 * w, tile.top() + 25, 0.40 * w, 12), 2.5, 2.5);
    p.drawRoundedRect(QRectF(tile.left() + 0.49 * w, tile.top() + 25, 0.30 * w, 12), 2.5, 2.5);
    p.setBrush(mixColors(look.base, look.accent, 0.6));
    p.drawRoundedRect(QRectF(tile.left() + 0.20 * w, tile.top() + 42, 0.46 * w, 12), 2.5, 2.5);
    p.setBrush(mixColors(look.base, look.accent, 0.36));
    p.drawRoundedRect(QRectF(tile.left() + 0.52 * w, tile.top() + 59, 0.40 * w, 12), 2.5, 2.5);
    p.setPen(QPen(withAlphaF(look.ink, 0.4 * h + 0.14), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(c.font);
    const QFontMetricsF fm(c.font);
    p.setPen(selected ? pal[PaletteRole::textBright]
                      : mixColors(pal[PaletteRole::textSecondary], pal[PaletteRole::textBright], h));
    // The name hangs from the resting rectangle, not the lifted one, so it stays still during
    // hover.
    p.drawText(QPointF(tile.left() + 1, home.bottom() + 8 + fm.ascent()), fm.elidedText(name, Qt::ElideRight, tile.width()));
    p.restore();
}

// Reads the animation preference once, so a change to it doesn't affect a card already made. No
// geometry is set here; the event filter sets it when the parent is next resized.
Overlay::Overlay(QWidget* parent, QWidget* pageStack, int v, bool closingPage)
    : QWidget(parent)
    , variant(v)
    , closingPageShown(closingPage)
    , animate(uiprefs::current().animatePanels)
    , m_stack(pageStack)
{
    setObjectName(QStringLiteral("WelcomeCard"));
    setAttribute(Qt::WA_StyledBackground, false);
    setStyleSheet(QStringLiteral("QWidget#WelcomeCard { background: transparent; }"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, and the tiles would get no
    // hover.
    setMouseTracking(true);
    if (parent)
        parent->installEventFilter(this);
}

// Seconds since start(), unless fixedPageTime is zero or more, which then wins. With animation off
// or before start() it returns a time far past every delay, so the title page is painted in its
// settled state.
double Overlay::pageTime() const
{
    if (fixedPageTime >= 0)
        return fixedPageTime;
    if (animate && pageClock.isValid())
        return pageClock.elapsed() / 1000.0;
    return 1000000.0;
}

double Overlay::pageChangeProgress() const
{
    // The clock is invalid until the first animated page change, so the first page needs no fade.
    // After that the fade lasts 0.24 s: 120 ms gives 0.5.
    if (!changeClock.isValid())
        return 1.0;
    return std::clamp(changeClock.elapsed() / 1000.0 / 0.24, 0.0, 1.0);
}

// Rounded to whole units so that centring doesn't put the card on half a pixel: a width of 1001
// gives 120.5, which becomes 121.
QRectF Overlay::cardRect() const
{
    return QRectF(std::round((width() - 760) / 2.0), std::round((height() - 470) / 2.0), 760, 470);
}

// Joins palette colours and the pixel ratio into a string that both pixmap caches compare. A new
// colour used in a cached picture has to be added here, or the old picture stays on screen when
// only that colour changes.
QString Overlay::backgroundKey() const
{
    const ThemePalette& pal = currentPalette();
    QString key;
    for (PaletteRole r : { PaletteRole::panelBg, PaletteRole::workspaceBg, PaletteRole::border, PaletteRole::accent,
                           PaletteRole::accentBright, PaletteRole::patternBorder, PaletteRole::ledGold,
                           PaletteRole::meterLow })
        key += pal[r].name();
    key += QString::number(devicePixelRatioF(), 'g', 6);
    if (!themeBackdropImage().isNull())
        key += theme::currentThemeName();
    return key;
}

QImage Overlay::themeBackdropImage() const
{
    if (!previews || currentPalette().wallpaperImage.isEmpty())
        return {};
    const QString current = theme::currentThemeName();
    for (int i = 0; i < 8; ++i)
        if (current.compare(QLatin1String(builtInThemes()[size_t(i)].name), Qt::CaseInsensitive) == 0)
            return themeLook(i).backdrop;
    return {};
}

// Takes the colours and preview from the loaded list when it has a theme of the same name, then
// fills each colour still invalid from the built-in table. Callers therefore get valid colours
// before any list is loaded.
ThemeLook Overlay::themeLook(int index) const
{
    ThemeLook look;
    const int i = std::clamp(index, 0, 7);
    const BuiltInTheme& b = builtInThemes()[size_t(i)];
    if (previews) {
        for (int k = 0; k < previews->themes.size(); ++k) {
            const welcomecard::ThemeEntry& t = previews->themes[k];
            if (t.name.compare(QLatin1String(b.name), Qt::CaseInsensitive) != 0)
                continue;
            look.base = t.palette[PaletteRole::workspaceBg];
            look.surface = t.palette[PaletteRole::panelBg];
            look.accent = t.palette[PaletteRole::accent];
            // previews runs parallel to themes, so k indexes both. value() gives a null image when
            // k is out of range, and the tile is then filled with its base colour.
            look.tile = previews->previews.value(k);
            break;
        }
    }
    if (!look.base.isValid())
        look.base = QColor(QLatin1String(b.base));
    if (!look.surface.isValid())
        look.surface = QColor(QLatin1String(b.surface));
    if (!look.accent.isValid())
        look.accent = QColor(QLatin1String(b.accent));
    if (!look.ink.isValid())
        look.ink = look.base.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    return look;
}

void Overlay::renderCardBackground()
{
    const ThemePalette& pal = currentPalette();
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels, 1140 by 705 at a ratio of 1.5, while the painter keeps
    // working in card units.
    QPixmap pm(QSize(int(std::lround(760 * dpr)), int(std::lround(470 * dpr))));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half unit inset centres the one unit border on whole pixels, so it isn't smeared over
    // two.
    shape.addRoundedRect(QRectF(0.5, 0.5, 759, 469), 8, 8);
    QLinearGradient fill(QPointF(0, 0), QPointF(0, 470));
    fill.setColorAt(0, pal[PaletteRole::panelBg]);
    fill.setColorAt(1, mixColors(pal[PaletteRole::panelBg], pal[PaletteRole::workspaceBg], 0.4));
    p.fillPath(shape, fill);
    const QImage backdrop = themeBackdropImage();
    p.save();
    p.setClipPath(shape);
    if (!backdrop.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 760, 470), backdrop);
        QLinearGradient cover(QPointF(0, 0), QPointF(760, 0));
        cover.setColorAt(0, withAlphaF(pal[PaletteRole::panelBg], 0.82));
        cover.setColorAt(1, withAlphaF(pal[PaletteRole::panelBg], 0.62));
        p.fillRect(QRectF(0, 0, 760, 470), cover);
    }
    QRadialGradient glow(QPointF(760, 0), 912);
    glow.setColorAt(0, withAlphaF(pal[PaletteRole::accent], 0.1));
    glow.setColorAt(0.55, withAlphaF(pal[PaletteRole::accent], 0.0));
    p.save();
    p.translate(760, 0);
    // Squashes the circular glow into an ellipse 912 wide and 423 high, centred on the upper right
    // corner. The filled rectangle is made taller by the inverse factor, or it would stop short of
    // the card's bottom after scaling.
    p.scale(1.0, 423.0 / 912.0);
    p.translate(-760, 0);
    p.fillRect(QRectF(0, 0, 760, 470 * 912.0 / 423.0), glow);
    p.restore();
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 10), 1.0));
    p.drawLine(QPointF(8, 1.5), QPointF(752, 1.5));
    p.setPen(QPen(pal[PaletteRole::border], 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    QLinearGradient top(QPointF(56, 0), QPointF(704, 0));
    top.setColorAt(0, withAlphaF(pal[PaletteRole::accentBright], 0.0));
    top.setColorAt(0.5, withAlphaF(pal[PaletteRole::accentBright], 0.55));
    top.setColorAt(1, withAlphaF(pal[PaletteRole::accentBright], 0.0));
    p.fillRect(QRectF(56, 0, 648, 1), top);
    // Painting ends before the pixmap is stored, since Qt makes a deep copy of a pixmap that still
    // has an active painter.
    p.end();
    cardBackground = pm;
    cardBackgroundKey = backgroundKey();
}

QFont Overlay::titleFont(double size, int weight)
{
    // The key holds the size in sixteenths and the weight in the last three digits, so 62 at
    // weight 200 is 992200. Sizes that round to the same sixteenth share a font, and weights must
    // stay below 1000.
    const qint64 key = qint64(std::lround(size * 16)) * 1000 + weight;
    auto it = fontCache.constFind(key);
    if (it != fontCache.constEnd())
        return *it;
    const QFont f = scaledUiFont(size, weight);
    fontCache.insert(key, f);
    return f;
}

double Overlay::glyphAdvance(double size, int weight, QChar ch)
{
    const qint64 fontKey = qint64(std::lround(size * 16)) * 1000 + weight;
    // The lower 16 bits hold the character and the font key sits above them. Advances are measured
    // one character at a time, so kerning between letters plays no part.
    const qint64 key = (fontKey << 16) | ch.unicode();
    auto it = advanceCache.constFind(key);
    if (it != advanceCache.constEnd())
        return *it;
    const double a = QFontMetricsF(titleFont(size, weight)).horizontalAdvance(ch);
    advanceCache.insert(key, a);
    return a;
}

// Measures and draws each distinct letter at every twentieth weight into a throwaway image, so
// fonts, advances and glyphs are ready before the animation asks for them. The step matches the
// rounding in paintAnimatedText(), so fromWeight has to be a multiple of 20.
void Overlay::warmGlyphs(const QString& text, double size, int fromWeight, int toWeight)
{
    QString chars;
    for (QChar c : text)
        if (!c.isSpace() && !chars.contains(c))
            chars += c;
    const qreal dpr = devicePixelRatioF();
    const int side = int(std::lround(2 * size * dpr));
    QImage scratch(side, side, QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(dpr);
    scratch.fill(Qt::transparent);
    QPainter p(&scratch);
    for (int w = fromWeight; w <= toWeight; w += 20) {
        p.setFont(titleFont(size, w));
        for (QChar c : std::as_const(chars)) {
            glyphAdvance(size, w, c);
            p.drawText(QPointF(0, std::round(1.4 * size * dpr) / dpr), QString(c));
        }
    }
}

void Overlay::warmTitleGlyphs()
{
    if (!animate || warmed)
        return;
    warmed = true;
    warmGlyphs(ts("Welcome") + ts("to") + QStringLiteral("Morvellan"), 62, 100, 700);
    // With the English words the last title letter settles at 0.1 + 21 * 0.045 + 1.0 = 2.045 s, so
    // this work falls after the title if warming begins with the page clock.
    QTimer::singleShot(2300, this, [this] { warmTaglineGlyphs(100); });
}

void Overlay::warmTaglineGlyphs(int w)
{
    // finish() only schedules deletion, so a pending shot can still arrive; the closing flag stops
    // the chain then.
    if (closing || w > 700)
        return;
    warmGlyphs(ts("Start your way.") + ts("Make it yours.") + ts("Free to use."), 34, w, std::min(w + 40, 700));
    // Each round warms three weights, such as 100, 120 and 140, then returns to the event loop for
    // 30 ms so frames can be painted. The last round warms 700 alone.
    QTimer::singleShot(30, this, [this, w] { warmTaglineGlyphs(w + 60); });
}

void Overlay::rebuildStaffClips()
{
    staffClips.clear();
    staffKey = backgroundKey();
    const ThemePalette& pal = currentPalette();
    const PaletteRole colours[4] = { PaletteRole::accent, PaletteRole::patternBorder, PaletteRole::ledGold,
                                     PaletteRole::meterLow };
    const qreal dpr = devicePixelRatioF();
    for (const ClipRow& c : kClips) {
        StaffClip clip;
        // The 1.5 units taken off each side leave a gap of 3 between neighbours.
        clip.rect = QRectF(c.x + 1.5, 280 + 29 * c.row, c.width - 3, 26);
        // Clips appear from left to right, lower rows slightly later: x 456 in row 1 starts at 0.6
        // + 0.3 + 0.07 = 0.97 s.
        clip.delay = c.x / 760.0 + 0.3 + 0.07 * c.row;
        QPixmap pm((clip.rect.size() * dpr).toSize());
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paintMiniClip(p, QRectF(QPointF(0, 0), clip.rect.size()), c.kind, c.variant, pal[colours[c.row % 4]],
                      pal[PaletteRole::panelBg], pal[PaletteRole::textBright]);
        p.end();
        clip.picture = pm;
        staffClips.append(clip);
    }
}

void Overlay::paintStaff(QPainter& p, double t)
{
    if (staffClips.isEmpty() || staffKey != backgroundKey())
        rebuildStaffClips();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    p.save();
    p.setClipRect(QRectF(1, 276, 758, 124), Qt::IntersectClip);
    const QColor line = withAlphaF(role(PaletteRole::border), ease(t / 0.6) * 0.55);
    for (int i = 0; i < 5; ++i)
        p.fillRect(QRectF(1, 278 + 29 * i, 758, 1), line);
    const double opacity = p.opacity();
    for (const StaffClip& c : std::as_const(staffClips)) {
        // Each clip takes half a second to fade in while sliding 34 units from the right to its
        // place.
        const double prog = ease((t - c.delay) * 2);
        if (prog <= 0)
            continue;
        p.setOpacity(opacity * prog);
        p.drawPixmap(QPointF(snap(c.rect.left() + (1 - prog) * 34, dpr), snap(c.rect.top(), dpr)), c.picture);
    }
    p.setOpacity(opacity);
    // The playhead moves 112.5 units a second from -4. Its 130 unit tail passes the clip edge at
    // 759 after about 9.84 s, so stopping at 9.9 s cuts nothing off.
    if (t > 1.9 && t < 9.9) {
        const double x = snap((t - 1.9) * 0.125 * 900 - 4, dpr);
        QLinearGradient g(QPointF(x - 130, 0), QPointF(x, 0));
        g.setColorAt(0, withAlphaF(role(PaletteRole::textBright), 0.0));
        g.setColorAt(1, withAlphaF(role(PaletteRole::textBright), 0.16));
        p.fillRect(QRectF(x - 130, 276, 130, 124), g);
        p.fillRect(QRectF(x, 276, 1.5, 124), role(PaletteRole::textBright));
    }
    p.restore();
}

// Draws a line letter by letter, each starting stagger seconds after the one before, and returns
// the time at which the last one settles. counter is passed by reference so the delays run on
// across lines.
double Overlay::paintAnimatedText(QPainter& p, const QString& text, double size, int startWeight, int peakWeight,
                                  double x0, double baseline, double t, double offset, double stagger,
                                  double duration, int& counter)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const double y = snap(baseline, dpr);
    double x = x0;
    double settle = 0;
    const QColor accent = role(PaletteRole::accent);
    const QColor light = mixColors(accent, QColor(255, 255, 255), 0.35);
    const QColor bright = role(PaletteRole::textBright);
    const double opacity = p.opacity();
    for (QChar ch : text) {
        const double m = counter * stagger + offset;
        ++counter;
        settle = std::max(settle, m + duration);
        // The slot width comes from the final weight, so letters don't push their neighbours about
        // while their own weight changes.
        const double advance = glyphAdvance(size, startWeight, ch);
        const double prog = (t - m) / duration;
        // Spaces and letters not yet begun draw nothing but still take up their width, and they
        // have already used a counter step.
        if (ch.isSpace() || prog <= 0) {
            x += advance;
            continue;
        }
        if (prog >= 1) {
            p.setFont(titleFont(size, startWeight));
            p.setPen(bright);
            p.setOpacity(opacity);
            p.drawText(QPointF(x, y), QString(ch));
        } else {
            double w;
            QColor colour;
            // For 55 percent of its time a letter grows from weight 100 to the peak, then it
            // returns to its final weight. The colour passes from accent through a lighter tint to
            // the bright text colour.
            if (prog <= 0.55) {
                const double e = letterEase(prog / 0.55);
                w = 100 + (peakWeight - 100) * e;
                colour = mixColors(accent, light, e);
            } else {
                const double e = letterEase((prog - 0.55) / 0.45);
                w = peakWeight + (startWeight - peakWeight) * e;
                colour = mixColors(light, bright, e);
            }
            // Rounding to steps of 20 keeps to the weights warmGlyphs() prepared and limits the
            // font cache: 437 becomes 440.
            const int weight = int(std::lround(w / 20.0)) * 20;
            const double a = prog <= 0.25 ? 0.9 * letterEase(4 * prog) : 0.9 + 0.1 * letterEase((prog - 0.25) / 0.75);
            p.setOpacity(opacity * a);
            p.setFont(titleFont(size, weight));
            p.setPen(colour);
            // A heavier glyph is wider than its slot, so half the difference is taken off the left
            // to keep it centred.
            p.drawText(QPointF(x + (advance - glyphAdvance(size, weight, ch)) / 2, y), QString(ch));
        }
        x += advance;
    }
    p.setOpacity(opacity);
    return settle;
}

void Overlay::paintWelcomePage(QPainter& p, double t)
{
    paintStaff(p, t);
    const QString lines[3] = { ts("Welcome"), ts("to"), QStringLiteral("Morvellan") };
    double size = 62;
    // Measures at weight 700, the heaviest peak, so a line that fits here also fits in the middle
    // of its animation.
    auto widest = [&](double s) {
        double w = 0;
        for (const QString& l : lines)
            w = std::max(w, QFontMetricsF(titleFont(s, 700)).horizontalAdvance(l));
        return w;
    };
    // Shrinks by 4 percent a step and stops once the size is 38 or less. From 62, twelve steps end
    // at about 37.99, and a very long translation may still be too wide.
    while (widest(size) > 648 && size > 38)
        size *= 0.96;
    int counter = 0;
    for (int i = 0; i < 3; ++i) {
        const int startWeight = i == 2 ? 300 : 200;
        const int peakWeight = i == 2 ? 700 : 600;
        const QFontMetricsF fm(titleFont(size, startWeight));
        const double baseline = (63.24 - (fm.ascent() + fm.descent())) / 2 + 63.24 * i + 38 + fm.ascent();
        reportPaintedOverflow(this, QRectF(56, baseline - fm.ascent(), 648, 63.24), lines[i], titleFont(size, 700));
        paintAnimatedText(p, lines[i], size, startWeight, peakWeight, 56, baseline, t, 0.1, 0.045, 1.0, counter);
        // Two unused steps add a pause of 0.09 s between lines.
        counter += 2;
    }
    const double u = ease((t - 1.25) / 0.6);
    if (u <= 0)
        return;
    p.save();
    p.setOpacity(p.opacity() * u);
    QFont f = makeUiFont(14, 400, true);
    const QString text = ts("Version %1, in %2. Something not right? Help %3 Report a Bug.")
                             .arg(QStringLiteral("2027"), QStringLiteral("beta"), QString(QChar(0x203A)));
    fitFontPixelsToWidth(f, text, 648, 0.78);
    p.setFont(f);
    p.setPen(role(PaletteRole::textSecondary));
    const QFontMetricsF fm(f);
    QStringList rows;
    QString row;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // Fills rows greedily, for text that is still too wide after the font was shrunk. A single
        // word wider than 648 gets a row to itself, since an empty row is never pushed.
        const QString tryRow = row.isEmpty() ? word : row + QLatin1Char(' ') + word;
        if (!row.isEmpty() && fm.horizontalAdvance(tryRow) > 648) {
            rows << row;
            row = word;
        } else {
            row = tryRow;
        }
    }
    rows << row;
    const double top = 242 + (1 - u) * 8;
    for (int i = 0; i < rows.size(); ++i)
        p.drawText(QRectF(56, top + 22 * i, 648, 22), Qt::AlignLeft | Qt::AlignVCenter, rows[i]);
    p.restore();
}

// Resting place of a tile in card units, four to a row with gaps of 14. Index 5 is column 1, row
// 1, at (221.5, 262), and the last column ends at 704, level with the right margin. Painting and
// hit testing share it.
QRectF Overlay::tileHome(int i) const
{
    return QRectF(56 + 165.5 * (i % 4), 138 + 124 * (i / 4), 151.5, 90);
}

void Overlay::paintThemePage(QPainter& p)
{
    p.setFont(titleFont(34, 300));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(56, 48, 648, 48), Qt::AlignLeft | Qt::AlignVCenter, ts("Make it yours."));
    p.setFont(makeUiFont(13, 400, false));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRectF(56, 96, 648, 24), Qt::AlignLeft | Qt::AlignVCenter,
               ts("Pick a look. Settings has more, and the Store more still."));
    // The context points at the painter and the palette, so it must not be kept beyond this call.
    TileContext c;
    c.overlay = this;
    c.currentTheme = theme::currentThemeName();
    c.painter = &p;
    c.palette = &currentPalette();
    c.font = makeUiFont(12, 400, false);
    for (int i = 0; i < 8; ++i) {
        c.index = i;
        paintThemeTile(c);
    }
}

void Overlay::paintClosingPage(QPainter& p)
{
    p.setFont(titleFont(34, 300));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(56, 120, 648, 48), Qt::AlignLeft | Qt::AlignVCenter, ts("Start your way."));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRectF(56, 170, 648, 48), Qt::AlignLeft | Qt::AlignVCenter, ts("Free to use."));
}

// The right edge is fixed at 704 and the button grows to the left. The width comes from "Next"
// even when "Done" is shown, so the button and its hit area don't change on the last page.
QRectF Overlay::nextButtonRect() const
{
    const double x = QFontMetricsF(makeUiFont(14, 500, true)).horizontalAdvance(ts("Next"));
    return QRectF(704 - (x + 54), 416, x + 54, 36);
}

void Overlay::paintCard(QPainter& p)
{
    if (cardBackground.isNull() || cardBackgroundKey != backgroundKey())
        renderCardBackground();
    p.drawPixmap(QPointF(0, 0), cardBackground);
    p.save();
    p.setClipRect(QRectF(0, 0, 760, 470), Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplies the opacity already set by paintEvent(), so entrance and page fade combine. The
    // background is drawn before this and stays solid while the page and button fade in.
    p.setOpacity(p.opacity() * ease(pageChangeProgress()));
    if (page == 0)
        paintWelcomePage(p, pageTime());
    else if (page == 1)
        paintThemePage(p);
    else
        paintClosingPage(p);
    const QRectF button = nextButtonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::accent));
    p.drawRoundedRect(button, 18, 18);
    p.setFont(makeUiFont(14, 500, true));
    p.setPen(role(PaletteRole::textOnAccent));
    // Must agree with nextPage(): "Done" belongs on the page from which the next step calls
    // finish(). Without a closing page that is page 1, or page 0 when variant 2 skips the themes.
    const bool last = page == 2 || (!closingPageShown && (page == 1 || variant == 2));
    p.drawText(button, Qt::AlignCenter, last ? ts("Done") : ts("Next"));
    p.restore();
}

void Overlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double in = ease(entrance);
    // The dimming carries its own alpha, at most 110, and is filled before the painter's opacity
    // is set; otherwise the fade would be applied twice.
    p.fillRect(rect(), QColor(0, 0, 0, int(110 * in)));
    p.setOpacity(in);
    const QRectF card = cardRect();
    p.translate(card.left(), card.top() + (1 - in) * 12);
    paintCard(p);
}

void Overlay::start()
{
    pageClock.start();
    entrance = animate ? 0.0 : 1.0;
    // The m_timer check keeps a second call from starting another timer. With animation off there
    // is no timer, and the card shows at full strength at once.
    if (animate && !m_timer)
        m_timer = startTimer(16);
}

// Variant 2 goes from page 0 straight to 2. If the closing page is off, 2 becomes 3, and anything
// above 2 finishes, so variant 2 without a closing page ends after its first page.
void Overlay::nextPage()
{
    int next = page + 1;
    if (page == 0 && variant == 2)
        next = 2;
    if (next == 2 && !closingPageShown)
        next = 3;
    if (next > 2) {
        finish();
        return;
    }
    page = next;
    if (animate)
        changeClock.start();
    update();
}

void Overlay::finish()
{
    // Makes a second call do nothing, so the done hook runs at most once even if another key press
    // arrives before deletion.
    if (closing)
        return;
    closing = true;
    if (m_timer) {
        killTimer(m_timer);
        m_timer = 0;
    }
    hide();
    // The hook is copied and called last, so replacing doneHook from inside the call doesn't
    // destroy the function that is running.
    std::function<void()> done = doneHook;
    deleteLater();
    if (done)
        done();
}

void Overlay::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer) {
        QWidget::timerEvent(event);
        return;
    }
    // Adds 0.05 a tick, so the entrance takes 20 ticks, about 320 ms. The timer runs on after that
    // until finish(), because its repaints also drive the letters, the staff and the page fades.
    entrance = std::min(1.0, entrance + 16.0 / 320.0);
    update();
}

void Overlay::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position() - cardRect().topLeft();
    if (nextButtonRect().contains(pos)) {
        nextPage();
        return;
    }
    if (page == 1)
        for (int i = 0; i < 8; ++i)
            if (tileHome(i).contains(pos)) {
                // The hook gets the package id rather than the index. The repaint that follows
                // reads the current theme name again and so moves the ring if the theme has
                // changed.
                if (themeHook)
                    themeHook(QString::fromLatin1(builtInThemes()[size_t(i)].packageId));
                update();
                return;
            }
}

void Overlay::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position() - cardRect().topLeft();
    int hovered = -1;
    if (page == 1)
        for (int i = 0; i < 8; ++i)
            if (tileHome(i).contains(pos))
                hovered = i;
    // Repaints only when the pointer enters or leaves a tile, not at every move. Off the theme
    // page hovered stays -1, which clears an old hover.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    for (int i = 0; i < 8; ++i)
        tileHover[size_t(i)] = i == hovered ? 1.0 : 0.0;
    update();
}

void Overlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        nextPage();
        return;
    }
    // Other keys go to the base class, which ignores them so that they pass on to the parent.
    QWidget::keyPressEvent(event);
}

bool Overlay::eventFilter(QObject* watched, QEvent* event)
{
    // Keeps the overlay covering the parent as it is resized. The event isn't consumed, so the
    // parent still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace welcomecard
