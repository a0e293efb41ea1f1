/*
 * Draws and runs the list of live plug-in instances: single rows, group rows, section headers and
 * the layout that stacks them, where rows and groups can also show as half-width tiles. Setters
 * store a value, count it in one shared write counter and repaint or wake the widget. A woken
 * widget registers a change listener whose tick moves the progress values towards their targets,
 * repaints, and unregisters once everything has settled. Painting reads those values and reuses
 * cached pixmaps. The tile look reaches the layout through a dynamic property on the widget.
 */
#include "ui/browser/ActivePluginWidgets.h"

#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRowHeight = 52;
constexpr int kTileHeight = 112;
// Set by applyTileLook and read by ActivePluginsFlow::doLayout, so the layout can tell a tile from
// a full-width row without knowing the widget's class.
const char* const kTileProperty = "apTile";

QColor role(PaletteRole r) { return currentPalette()[r]; }

QColor withAlpha(PaletteRole r, int alpha)
{
    QColor c = role(r);
    c.setAlpha(alpha);
    return c;
}

QFont uiFont(int size, int weight) { return makeUiFont(size, weight, true); }

QPen squarePen(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin); }
QPen roundPen(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

qint64 wallMs() { return QDateTime::currentMSecsSinceEpoch(); }

/** dt of one tick, and the step the animations take (whole when animation is off). */
double tickStep(qint64& lastTickMs, double* dtOut)
{
    const qint64 now = wallMs();
    // A last tick of 0 marks a fresh start and counts as one frame of 16 ms, so the time spent
    // asleep is not animated. The clamp covers a wall clock that was set back, which would give a
    // negative dt, and a long stall, which counts as 100 ms at most.
    double dt = lastTickMs == 0 ? 0.016 : double(now - lastTickMs) / 1000.0;
    dt = std::clamp(dt, 0.0, 0.1);
    lastTickMs = now;
    if (dtOut)
        *dtOut = dt;
    // A step of 10 s is far above the durations the callers divide by (0.11 to 0.22 s), so every
    // animation finishes in one tick. The real dt still goes out through dtOut.
    return uiprefs::current().animatePanels ? dt : 10.0;
}

// Moves value towards target from either side without overshooting: 0.95 towards 1 by 0.145 gives
// 1, not 1.095. The target is therefore reached exactly.
double approach(double value, double target, double by)
{
    if (value < target)
        return std::min(target, value + by);
    return std::max(target, value - by);
}

QString shortNumber(double v) { return QString::number(v, 'g'); }

void drawChip(QPainter& p, const QRectF& chip, const QString& text)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(squarePen(withAlpha(PaletteRole::textMuted, 110), 1.0));
    // The half-pixel inset puts the 1 px outline on pixel centres, which keeps it sharp and inside
    // the chip.
    p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(uiFont(9, 400));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(chip, Qt::AlignCenter, text);
}

void drawChevron(QPainter& p, const QPointF& at, double progress, const QColor& colour)
{
    p.save();
    // Moving the origin before rotating makes the arrow turn about its own centre: progress 0
    // points right, progress 1 points down.
    p.translate(at);
    p.rotate(smoothstep(progress) * 90.0);
    QPainterPath path;
    path.moveTo(-1.8, -3.6);
    path.lineTo(1.8, 0);
    path.lineTo(-1.8, 3.6);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(colour, 1.4));
    p.drawPath(path);
    p.restore();
}

/** The skin's "row" part as the hover background; false when the host draws its own. */
bool paintRowSkin(QPainter& p, const QRectF& rect, double h, bool pressed)
{
    const int slot = skinparts::slotIndex(QStringLiteral("row"));
    if (slot < 0 || !skinparts::runtime().worn || !skinparts::slotIsSkinned(slot))
        return false;
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // All three parts are rendered before the first one is painted, so a failure on the way
    // returns false with nothing drawn and the caller can still paint its own background.
    QPixmap parts[3];
    const char* const states[3] = { "rest", "hover", "pressed" };
    for (int i = 0; i < 3; ++i) {
        if (!skinparts::slotIsSkinned(slot))
            return false;
        skinparts::Request r;
        r.slot = slot;
        // A 24 px square with 8 px insets leaves an 8 px middle to stretch, while the corners keep
        // their size.
        r.width = 24;
        r.height = 24;
        r.ratio = ratio;
        r.setText("kind", "plugin");
        r.setText("state", states[i]);
        for (const char* inset : { "insetLeft", "insetTop", "insetRight", "insetBottom" })
            r.setNumber(inset, 8);
        if (!r.render(parts[i]))
            return false;
    }
    if (pressed) {
        skinparts::paintNineSlice(p, parts[2], rect, 8, 8, 8, 8);
        return true;
    }
    // The rest part is painted even without hover, and the hover part fades in over it. Opacity is
    // multiplied, not replaced, so a row's own fade-in still applies.
    skinparts::paintNineSlice(p, parts[0], rect, 8, 8, 8, 8);
    if (h > 0.001) {
        p.save();
        p.setOpacity(p.opacity() * std::min(h, 1.0));
        skinparts::paintNineSlice(p, parts[1], rect, 8, 8, 8, 8);
        p.restore();
    }
    return true;
}

/** The picture scaled to cover `wanted`, its top-left part kept. */
QPixmap coverPixmap(const QImage& picture, const QSize& wanted, double ratio)
{
    // A 400x200 picture wanted at 128x80 is scaled to 160x80 and loses its right 32 px. The size
    // is in device pixels, so the ratio is attached only to the finished pixmap.
    QImage scaled = picture.scaled(wanted, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                        .copy(QRect(QPoint(0, 0), wanted));
    QPixmap pm = QPixmap::fromImage(scaled);
    pm.setDevicePixelRatio(ratio);
    return pm;
}

/** Letter box or picture in the rectangle, clipped to its rounding. */
void paintThumbnailWith(QPainter& p, const QRectF& rect, double radius, const QImage& picture, QPixmap& cache,
                        QSize& cacheSize, const QColor& fill, const QString& name, bool tileLook, double ratio)
{
    p.save();
    // The clip is intersected so that one already set on the painter stays in force. The outline
    // further down comes after restore, or this clip would shave its edge.
    if (radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(rect, radius, radius);
        p.setClipPath(clip, Qt::IntersectClip);
    } else {
        p.setClipRect(rect, Qt::IntersectClip);
    }
    if (picture.isNull()) {
        p.fillRect(rect, fill);
        p.setFont(uiFont(tileLook ? 22 : 14, 600));
        p.setPen(lerpColour(role(PaletteRole::textSecondary), role(PaletteRole::textBright), 0.4));
        // Shortening the box by 14 px lifts the centred letter by 7 px, away from the text lines
        // at the bottom of the tile.
        const QRectF letter = tileLook ? rect.adjusted(0, 0, 0, -14) : rect;
        p.drawText(letter, Qt::AlignCenter, name.left(1).toUpper());
    } else {
        // Device pixels, rounded up: 64x40 at a ratio of 1.5 asks for 96x60. The cache is checked
        // by size alone, so code that changes the picture must also empty the cache, as both
        // setPicture methods do.
        const QSize wanted(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio)));
        if (cache.isNull() || cacheSize != wanted) {
            cache = coverPixmap(picture, wanted, ratio);
            cacheSize = wanted;
        }
        p.drawPixmap(rect.topLeft(), cache);
    }
    p.restore();
    if (radius > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(squarePen(QColor(0, 0, 0, 120), 1.0));
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

// Identifies a tile background by size, pixel ratio, picture, track colour, two palette colours
// and the first letter of the name. Because the palette colours are part of the key, a theme that
// changes either one forces a new rendering.
QString tileKeyOf(const QSizeF& size, double ratio, const QImage& picture, const QColor& colour, const QString& name)
{
    return QStringLiteral("%1x%2@%3|%4|%5|%6|%7|%8")
        .arg(shortNumber(size.width()), shortNumber(size.height()), shortNumber(ratio))
        .arg(picture.cacheKey())
        .arg(colour.isValid() ? colour.rgba() : 0u)
        .arg(role(PaletteRole::panelBg).rgba())
        .arg(role(PaletteRole::surfaceRaised).rgba())
        .arg(name.left(1));
}

/** The shape, the picture (or letter), the shade and the track stripe. */
QPixmap renderTileBackground(const QSizeF& size, double ratio, const QImage& picture, const QColor& stripe,
                             const QColor& letterFill, const QString& name)
{
    QImage image(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all(QPointF(0, 0), size);
    // Lays down the rounded shape as a mask. With SourceAtop the later fills keep the alpha
    // already there, so they stay inside the corners with a smooth edge and need no clip.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(all, 9, 9);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(all, role(PaletteRole::panelBg));
    // A throwaway cache is enough here, because the callers keep the whole finished tile. Radius 0
    // leaves the rounding to the mask and suppresses the thumbnail's outline.
    QPixmap cache;
    QSize cacheSize;
    paintThumbnailWith(p, all, 0, picture, cache, cacheSize, letterFill, name, true, ratio);
    // Fades from clear at the top to nearly opaque at 72 % of the height, which is 76 px down a
    // 106 px tile, so the text near the bottom stays readable over a bright picture.
    QLinearGradient shade(all.topLeft(), all.bottomLeft());
    shade.setColorAt(0, withAlpha(PaletteRole::panelBg, 0));
    shade.setColorAt(0.3, withAlpha(PaletteRole::panelBg, 70));
    shade.setColorAt(0.72, withAlpha(PaletteRole::panelBg, 248));
    shade.setColorAt(1, withAlpha(PaletteRole::panelBg, 248));
    p.fillRect(all, shade);
    if (stripe.isValid())
        p.fillRect(QRectF(0, 0, 3, size.height()), stripe);
    // The painter has to release the image before it is converted.
    p.end();
    return QPixmap::fromImage(image);
}

QRectF tileRect(const QWidget* w, double h)
{
    // Full hover lifts the tile by 2 px. In a 112 px widget it spans 4 to 110 at rest and 2 to 108
    // when lifted, so the margins keep it inside the widget.
    return QRectF(w->rect()).adjusted(1, 4, -1, -2).translated(0, -2.0 * h);
}

} // namespace

QColor lerpColour(const QColor& a, const QColor& b, double t)
{
    // Clamping t keeps each channel between its two ends. Fractions are cut off, so 0 to 255 at
    // 0.5 gives 127.
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return int(x + (y - x) * t); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

int& activeWidgetWrites()
{
    // One counter serves all the widgets here, and the reference lets a caller reset it as well as
    // read it.
    static int writes = 0;
    return writes;
}

namespace {

/** Stores a new value and counts the write; false when the value was already there. */
template <typename T>
bool storeChanged(T& field, const T& value)
{
    if (field == value)
        return false;
    ++activeWidgetWrites();
    field = value;
    return true;
}

/** A row or group row switched between the list and tile looks. */
void applyTileLook(QWidget* w, bool& tile, bool on)
{
    // Unlike storeChanged, this counts and applies the look even when it is already set. Height
    // and property have to change together, since the layout takes the row height from one and the
    // column from the other.
    ++activeWidgetWrites();
    tile = on;
    w->setFixedHeight(on ? kTileHeight : kRowHeight);
    w->setProperty(kTileProperty, on);
    w->update();
}

} // namespace

double smoothstep(double v)
{
    // Eases in and out with no slope at either end: 0.25 gives about 0.156, 0.5 stays 0.5, and
    // input outside 0 to 1 is clamped.
    v = std::clamp(v, 0.0, 1.0);
    return v * v * (3.0 - 2.0 * v);
}

// ---------------------------------------------------------------------------
// Instance row

ActivePluginRow::ActivePluginRow(std::int32_t id, const QString& n, const QString& format, QWidget* parent)
    : QWidget(parent)
    , pluginId(id)
    , name(n)
    , formatLabel(format)
{
    setFixedHeight(kRowHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Qt no longer clears the background, so paintEvent has to cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // State 0 keeps settled() false, so the ticks that start here go on turning the spinner until
    // another state is set.
    setState(0);
    appear = 0.0;
    wake();
}

ActivePluginRow::~ActivePluginRow()
{
    // The listener's callback holds this pointer, so it must not outlive the row.
    if (tickListener)
        unregisterChangeListener(tickListener);
}

// Colours for the state of a single instance; groupStateColour gives the same numbers other
// meanings.
static QColor stateColour(int s)
{
    if (s == 1)
        return role(PaletteRole::ledActive);
    if (s == 2)
        return role(PaletteRole::danger);
    return role(PaletteRole::accentCyan);
}

QColor ActivePluginRow::statusColour() const
{
    // Blends from the colour that was showing at the last state change to the colour of the
    // present state.
    return lerpColour(statusFrom, stateColour(state), smoothstep(statusProgress));
}

void ActivePluginRow::setState(int s)
{
    if (s == state && statusShown)
        return;
    ++activeWidgetWrites();
    // Must be taken before state changes, because statusColour reads it. A change halfway through
    // a fade then starts from the mixed colour on screen and does not jump. The first state has
    // nothing to fade from, so it starts in its own colour.
    statusFrom = statusShown ? statusColour() : stateColour(s);
    statusShown = true;
    state = s;
    statusProgress = 0.0;
    rebuildToolTip();
    wake();
}

void ActivePluginRow::rebuildToolTip()
{
    // State 1 adds no text. A row "EQ" placed at "Drums" in state 2 reads "EQ - Drums - stopped
    // responding".
    QString tip = name;
    if (!placement.isEmpty())
        tip += QStringLiteral(" - ") + placement;
    if (state == 0)
        tip += QStringLiteral(" - starting up");
    else if (state == 2)
        tip += QStringLiteral(" - stopped responding");
    setToolTip(tip);
}

void ActivePluginRow::setEditorVisible(bool on)
{
    if (storeChanged(editorVisible, on))
        update();
}

void ActivePluginRow::setIndent(int pixels)
{
    if (storeChanged(indent, pixels))
        update();
}

void ActivePluginRow::setTrackLabel(const QString& text)
{
    if (storeChanged(trackLabel, text))
        update();
}

void ActivePluginRow::setPlacement(const QString& text, const QColor& colour)
{
    // Text and colour are compared and counted as one change. The cached tile needs no clearing
    // for a new colour, because the colour is part of its key.
    if (text == placement && colour == trackColour)
        return;
    ++activeWidgetWrites();
    placement = text;
    trackColour = colour;
    rebuildToolTip();
    update();
}

void ActivePluginRow::setName(const QString& text)
{
    // Counts and repaints even when the name is the same. A new first letter alters the tile key,
    // so the cached tile follows by itself.
    ++activeWidgetWrites();
    name = text;
    rebuildToolTip();
    update();
}

void ActivePluginRow::setPicture(const QImage& image)
{
    // cacheKey compares the identity of the image data and not its pixels, which is cheap, but an
    // equal picture loaded afresh counts as new.
    if (image.cacheKey() == picture.cacheKey())
        return;
    ++activeWidgetWrites();
    picture = image;
    // The thumbnail cache is checked by size only and would go on showing the old picture.
    pictureCache = QPixmap();
    pictureCacheSize = QSize();
    update();
}

void ActivePluginRow::setTile(bool on)
{
    applyTileLook(this, tile, on);
}

bool ActivePluginRow::settled() const
{
    // Decides when the ticks may stop. State 0 never settles, because its spinner has to keep
    // turning.
    return std::abs(hover - hoverTarget) < 0.004 && statusProgress >= 1.0 && appear >= 1.0 && state != 0;
}

void ActivePluginRow::wake()
{
    // A running listener picks up new targets at its next tick, so one registration is enough.
    if (tickListener)
        return;
    // With nothing to animate, a single repaint still shows changes that have no progress value,
    // such as a cleared press.
    if (settled()) {
        update();
        return;
    }
    // Zero tells tickStep not to count the time since the last animation.
    lastTickMs = 0;
    tickListener = registerChangeListener(this, [this] { tick(); });
}

void ActivePluginRow::tick()
{
    double dt = 0.0;
    const double step = tickStep(lastTickMs, &dt);
    // Each divisor is the time in seconds of a full run from 0 to 1. At 16 ms a tick, hover gains
    // about 0.145 and gets across in seven ticks.
    hover = approach(hover, hoverTarget, step / 0.11);
    if (appear < 1.0)
        appear = std::min(1.0, appear + step / 0.17);
    if (statusProgress < 1.0)
        statusProgress = std::min(1.0, statusProgress + step / 0.22);
    if (state == 0) {
        // Uses the real dt and not step, so the spinner keeps its 300 degrees a second, a turn in
        // 1.2 s, even with animation off. As dt is at most 0.1, the angle grows by 30 at most and
        // one subtraction brings it back below 360.
        spinnerAngle += dt * 300.0;
        if (spinnerAngle >= 360.0)
            spinnerAngle -= 360.0;
    }
    update();
    if (settled()) {
        unregisterChangeListener(tickListener);
        tickListener = 0;
    }
}

QRectF ActivePluginRow::buttonRect(int i) const
{
    // Three 24 px cells end 5 px from the tile's right edge: in a widget 200 px wide they start at
    // 122, 146 and 170. The hover lift is left out, so the click targets stay still under the
    // pointer.
    if (tile) {
        const QRectF r = QRectF(rect()).adjusted(1, 4, -1, -2);
        return QRectF(r.right() - 5 - 72 + 24 * i, r.top() + 4, 24, 24);
    }
    // The indent moves only the left edge, so the buttons of indented and plain rows line up.
    const QRectF r = QRectF(rect()).adjusted(indent, 1, -0.5, -1);
    return QRectF(r.right() - 6 - 72 + 24 * i, r.center().y() - 12, 24, 24);
}

int ActivePluginRow::buttonAt(const QPointF& point) const
{
    // Hit areas are a little larger than the buttons. Neighbours overlap by 2 px, where the lower
    // index wins, and -1 stands for the row itself.
    for (int i = 0; i < 3; ++i)
        if (buttonRect(i).adjusted(-1, -3, 1, 3).contains(point))
            return i;
    return -1;
}

void ActivePluginRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed = true;
    // Kept so that the release can be matched with the place where the press began.
    pressButton = buttonAt(event->position());
    update();
}

void ActivePluginRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A click needs press and release on the same target, so sliding from one button to another
    // does nothing. A press that leaveEvent has cleared does not count either.
    const bool was = pressed;
    pressed = false;
    update();
    if (!was || !rect().contains(event->position().toPoint()) || buttonAt(event->position()) != pressButton)
        return;
    // Nothing reacts while the instance is starting up, and one that stopped responding can only
    // be removed. paintActionButtons dims the buttons by the same rule, so both places have to
    // change together.
    if (state == 0)
        return;
    const int button = pressButton;
    if (state == 2 && button != 2)
        return;
    // A click on the row itself (-1) does the same as the middle button. An action that was not
    // set is skipped.
    const std::function<void()>* action = nullptr;
    if (button == -1 || button == 1)
        action = &clickAction;
    else if (button == 0)
        action = &infoAction;
    else if (button == 2)
        action = &removeAction;
    if (action && *action)
        (*action)();
}

void ActivePluginRow::mouseMoveEvent(QMouseEvent* event)
{
    const int b = buttonAt(event->position());
    // Repaints only when the pointer crosses into another button, not for every movement.
    if (b != hoverButton) {
        hoverButton = b;
        update();
    }
}

void ActivePluginRow::enterEvent(QEnterEvent* event)
{
    hoverTarget = 1.0;
    hoverButton = buttonAt(event->position());
    wake();
}

void ActivePluginRow::leaveEvent(QEvent*)
{
    hoverTarget = 0.0;
    hoverButton = -1;
    pressed = false;
    // Starts the fade-out or, when there is nothing to fade, repaints at once, so the cleared
    // press shows either way.
    wake();
}

void ActivePluginRow::contextMenuEvent(QContextMenuEvent* event)
{
    // The base class ignores the event, which lets it travel on to the parent widget.
    if (state == 0 || !contextMenuAction) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    contextMenuAction(event->globalPos());
}

QString ActivePluginRow::tileKey(const QSizeF& size) const
{
    return tileKeyOf(size, devicePixelRatioF(), picture, trackColour, name);
}

QPixmap ActivePluginRow::tileBackground(const QSizeF& size)
{
    const QString key = tileKey(size);
    // Keeps the last rendering until its key differs. Hover, border, text and status are painted
    // over it by paintTile, so they do not belong in the key.
    if (key == tileCacheKey && !tileCache.isNull())
        return tileCache;
    const QColor fill = trackColour.isValid()
                            ? lerpColour(role(PaletteRole::surfaceRaised), trackColour, 0.35)
                            : role(PaletteRole::surfaceRaised);
    tileCache = renderTileBackground(size, devicePixelRatioF(), picture, trackColour, fill, name);
    tileCacheKey = key;
    return tileCache;
}

void ActivePluginRow::paintThumbnail(QPainter& p, const QRectF& r, double radius)
{
    // Mixes 35 % of the track colour into the letter box; it shows only while there is no picture.
    const QColor fill = trackColour.isValid()
                            ? lerpColour(role(PaletteRole::surfaceRaised), trackColour, 0.35)
                            : role(PaletteRole::surfaceRaised);
    paintThumbnailWith(p, r, radius, picture, pictureCache, pictureCacheSize, fill, name, tile, devicePixelRatioF());
}

void ActivePluginRow::paintStatusDot(QPainter& p, const QPointF& c, double x)
{
    if (state != 0) {
        const QColor col = statusColour();
        // Glow, dark rim and dot are drawn from the largest to the smallest, so the dot stands out
        // from the picture underneath.
        QRadialGradient glow(c, 3 * x);
        QColor a = col;
        a.setAlpha(110);
        QColor b = col;
        b.setAlpha(0);
        glow.setColorAt(0, a);
        glow.setColorAt(1, b);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, 3 * x, 3 * x);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(c, x + 1.6, x + 1.6);
        p.setBrush(col);
        p.drawEllipse(c, x, x);
        return;
    }
    // The spinner takes the place of the dot in state 0. drawArc counts sixteenths of a degree
    // anticlockwise, so -3200 is an arc of 200 degrees clockwise, and the negated angle makes it
    // turn clockwise too.
    const double r = x + 1.5;
    const QRectF ring(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.setBrush(Qt::NoBrush);
    p.setPen(squarePen(withAlpha(PaletteRole::accentCyan, 45), 1.6));
    p.drawEllipse(ring);
    p.setPen(QPen(role(PaletteRole::accentCyan), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.drawArc(ring, int(-spinnerAngle * 16), -3200);
}

void ActivePluginRow::paintActionButtons(QPainter& p, double a, double h, bool tileLook)
{
    // In state 2 the buttons show without hover, so the remove button is in view at once.
    const double d = state == 2 ? 1.0 : h;
    if (d <= 0.004)
        return;
    for (int i = 0; i < 3; ++i) {
        // g is the button's strength, and live marks a button that a click would run. At half
        // hover a starting row shows its buttons at 12.5 % and a running one at 50 %, while a row
        // in state 2 has a full remove button and the others at 12.5 %.
        double g = 0.0;
        bool live = false;
        if (state == 0) {
            g = 0.25 * d;
        } else if (state == 1) {
            g = d;
            live = true;
        } else if (i == 2) {
            g = 1.0;
            live = true;
        } else {
            g = 0.25 * h;
        }
        if (g <= 0.004)
            continue;
        const QRectF sq = buttonRect(i);
        // setOpacity replaces the painter's value, so the row's own fade is multiplied in here and
        // put back after the loop.
        p.setOpacity(a * g);
        const QRectF plate = sq.adjusted(1, 1, -1, -1);
        if (tileLook) {
            p.setBrush(QColor(8, 12, 15, 205));
            p.setPen(squarePen(QColor(255, 255, 255, 22), 1.0));
        } else {
            p.setBrush(withAlpha(PaletteRole::surfaceRaised, 150));
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(plate, 6, 6);
        const bool hot = live && hoverButton == i;
        QColor glyph = role(PaletteRole::textSecondary);
        // Hover colours take precedence over the cyan that marks an open editor on the middle
        // button.
        if (hot) {
            QColor plateColour = role(i == 2 ? PaletteRole::danger : PaletteRole::accent);
            plateColour.setAlpha(46);
            p.setPen(Qt::NoPen);
            p.setBrush(plateColour);
            p.drawRoundedRect(sq.adjusted(2, 2, -2, -2), 4, 4);
            glyph = role(i == 2 ? PaletteRole::danger : PaletteRole::accentBright);
        } else if (i == 1 && editorVisible) {
            glyph = role(PaletteRole::accentCyan);
        }
        const double cx = sq.center().x();
        const double cy = sq.center().y();
        p.setPen(roundPen(glyph, 1.3));
        p.setBrush(Qt::NoBrush);
        if (i == 0) {
            p.drawEllipse(QPointF(cx, cy), 6.5, 6.5);
            p.setPen(Qt::NoPen);
            p.setBrush(glyph);
            p.drawEllipse(QPointF(cx, cy - 3), 0.9, 0.9);
            p.drawRoundedRect(QRectF(cx - 0.75, cy - 1, 1.5, 4.6), 0.7, 0.7);
        } else if (i == 1) {
            const QRectF w(cx - 6.5, cy - 5, 13, 10);
            p.drawRoundedRect(w, 1.6, 1.6);
            p.setPen(Qt::NoPen);
            p.setBrush(glyph);
            p.drawRect(QRectF(w.left() + 1.2, w.top() + 1.2, w.width() - 2.4, 2.2));
            // With the editor open, the window glyph also gets a filled body under its title bar.
            if (editorVisible) {
                QColor body = glyph;
                body.setAlpha(70);
                p.setBrush(body);
                p.drawRect(QRectF(w.left() + 1.2, w.top() + 4, w.width() - 2.4, w.height() - 5.2));
            }
        } else {
            p.drawLine(QPointF(cx - 4, cy - 4), QPointF(cx + 4, cy + 4));
            p.drawLine(QPointF(cx + 4, cy - 4), QPointF(cx - 4, cy + 4));
        }
    }
    p.setOpacity(a);
}

void ActivePluginRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Comes before the opacity and the shift are set, so the whole rectangle is covered even when
    // the row is still invisible and the method returns early.
    p.fillRect(rect(), role(tile ? PaletteRole::workspaceBg : PaletteRole::panelBg));
    const double e = smoothstep(appear);
    if (e <= 0.001)
        return;
    p.setOpacity(e);
    // A new row rises 6 px while it fades in; at half opacity it sits 3 px low.
    p.translate(0, (1.0 - e) * 6.0);
    const double h = smoothstep(hover);
    if (tile)
        paintTile(p, e, h);
    else
        paintRows(p, e, h);
}

void ActivePluginRow::paintRows(QPainter& p, double e, double h)
{
    const QRectF d = QRectF(rect()).adjusted(indent, 1, -0.5, -1);
    // The row draws its own hover plate only when the skin declined, and then only if there is
    // hover or a press to show.
    if (!paintRowSkin(p, d, h, pressed) && (h > 0.004 || pressed)) {
        QColor c = role(PaletteRole::hoverBg);
        // Capped, because full hover with a press would come to 1.15.
        c.setAlphaF(float(std::min(h * 0.85 + (pressed ? 0.3 : 0.0), 1.0)));
        if (pressed)
            c = lerpColour(c, role(PaletteRole::selectionBg), 0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(d, 8, 8);
    }
    const QRectF t(d.left() + 6, d.center().y() - 20, 64, 40);
    paintThumbnail(p, t, 5);
    if (editorVisible) {
        p.setBrush(Qt::NoBrush);
        p.setPen(squarePen(role(PaletteRole::accent), 1.6));
        p.drawRoundedRect(t.adjusted(-1.5, -1.5, 1.5, 1.5), 6.5, 6.5);
    }
    paintStatusDot(p, QPointF(t.right() - 6, t.bottom() - 6), 3.5);
    double x = t.right() + 10;
    // Leaves 76 px free for three 24 px buttons and a gap while they show. In an unindented row
    // 300 px wide, the text starts at 80 and may run to 291.5, or to 215.5 with the buttons.
    const double limit = (state == 2 || h > 0.02) ? d.right() - 8 - 76 : d.right() - 8;
    const double w = std::max(limit - x, 0.0);
    const QRectF nameLine(x, d.top() + 8, w, 17);
    const QRectF second(x, d.top() + 27, w, 15);
    const double chipW = formatLabel.isEmpty() ? 0.0 : QFontMetricsF(uiFont(9, 400)).horizontalAdvance(formatLabel) + 9;
    const QFont nameFont = uiFont(12, 500);
    const QFontMetricsF nm(nameFont);
    // The name gives up the chip's width and a 6 px gap in advance. The chip then follows the
    // shortened text directly.
    const QString shown = nm.elidedText(name, Qt::ElideRight, chipW > 0 ? w - (chipW + 6) : w);
    p.setFont(nameFont);
    p.setPen(role(state == 2 ? PaletteRole::danger : PaletteRole::textBright));
    p.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, shown);
    const double nameW = nm.horizontalAdvance(shown);
    // Drops the chip when even the shortened name leaves too little room; the half pixel allows
    // for rounding in the text widths.
    if (chipW > 0 && limit + 0.5 >= nameW + x + 6 + chipW)
        drawChip(p, QRectF(x + nameW + 6, nameLine.center().y() - 7, chipW, 14), formatLabel);
    if (trackColour.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(trackColour);
        p.drawRoundedRect(QRectF(x, second.center().y() - 4, 8, 8), 2, 2);
        // Moves the placement text past the 8 px swatch and a 6 px gap.
        x += 14;
    }
    if (!placement.isEmpty() && second.right() - x > 12) {
        const QFont f = uiFont(11, 400);
        p.setFont(f);
        p.setPen(role(trackColour.isValid() ? PaletteRole::textSecondary : PaletteRole::textMuted));
        const QRectF line(x, second.top(), second.right() - x, second.height());
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(placement, Qt::ElideRight, line.width()));
    }
    paintActionButtons(p, e, h, false);
}

void ActivePluginRow::paintTile(QPainter& p, double e, double h)
{
    const QRectF r0 = tileRect(this, h);
    p.drawPixmap(r0.topLeft(), tileBackground(r0.size()));
    // At rest the tile is covered with 14 % of the panel colour, which fades as hover grows, so
    // the picture brightens under the pointer.
    if (h < 0.999) {
        QColor dim = role(PaletteRole::panelBg);
        dim.setAlphaF(float((1.0 - h) * 0.14));
        p.setPen(Qt::NoPen);
        p.setBrush(dim);
        p.drawRoundedRect(r0, 9, 9);
    }
    p.setBrush(Qt::NoBrush);
    if (editorVisible)
        p.setPen(squarePen(role(PaletteRole::accent), 1.6));
    else
        p.setPen(squarePen(lerpColour(role(PaletteRole::borderSubtle), role(PaletteRole::border), h), 1.0));
    p.drawRoundedRect(r0.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
    const QRectF nameLine(r0.left() + 10, r0.bottom() - 36, r0.width() - 18, 16);
    const QFont nf = uiFont(12, 500);
    p.setFont(nf);
    p.setPen(role(state == 2 ? PaletteRole::danger : PaletteRole::textBright));
    p.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nf).elidedText(name, Qt::ElideRight, nameLine.width()));
    // The track label is preferred and the placement is the fallback. The format follows after a
    // middle dot, except for one name that is not shown.
    QString sub = trackLabel.isEmpty() ? placement : trackLabel;
    if (!formatLabel.isEmpty() && formatLabel != QLatin1String("Morvellan"))
        sub += QStringLiteral(" \u00B7 ") + formatLabel;
    const QRectF subLine(r0.left() + 10, r0.bottom() - 19, r0.width() - 18, 13);
    const QFont sf = uiFont(10, 400);
    p.setFont(sf);
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(subLine, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(sf).elidedText(sub, Qt::ElideRight, subLine.width()));
    // The dot and the remove button share the top right corner, so the dot fades out as the
    // buttons fade in. In state 2 the buttons stay up and there is no dot. The row's fade is
    // multiplied in again because setOpacity replaces it.
    if (state != 2 && h < 0.98) {
        p.save();
        p.setOpacity((1.0 - h) * e);
        paintStatusDot(p, QPointF(r0.right() - 11, r0.top() + 11), 3.5);
        p.restore();
    }
    paintActionButtons(p, e, h, true);
}

// ---------------------------------------------------------------------------
// Group row

ActivePluginGroupRow::ActivePluginGroupRow(const QString& k, QWidget* parent)
    : QWidget(parent)
    , key(k)
{
    setFixedHeight(kRowHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ActivePluginGroupRow::~ActivePluginGroupRow()
{
    if (tickListener)
        unregisterChangeListener(tickListener);
}

void ActivePluginGroupRow::setExpanded(bool on)
{
    // Counts every call, even one without a change. Within this widget the flag turns the chevron
    // and brightens the tile's border, both through expandProgress.
    ++activeWidgetWrites();
    expanded = on;
    wake();
}

void ActivePluginGroupRow::setPicture(const QImage& image)
{
    if (image.cacheKey() == picture.cacheKey())
        return;
    ++activeWidgetWrites();
    picture = image;
    // Both slots hold the old picture at different sizes, so both have to go.
    thumbA = thumbB = QPixmap();
    thumbSizeA = thumbSizeB = QSize();
    update();
}

void ActivePluginGroupRow::setTile(bool on)
{
    applyTileLook(this, tile, on);
}

bool ActivePluginGroupRow::settled() const
{
    // No status is involved here, so unlike a starting row a group always comes to rest.
    return std::abs(hover - hoverTarget) < 0.004 && std::abs(expandProgress - (expanded ? 1.0 : 0.0)) < 0.0001;
}

void ActivePluginGroupRow::wake()
{
    if (tickListener)
        return;
    if (settled()) {
        update();
        return;
    }
    lastTickMs = 0;
    tickListener = registerChangeListener(this, [this] { tick(); });
}

void ActivePluginGroupRow::tick()
{
    const double step = tickStep(lastTickMs, nullptr);
    hover = approach(hover, hoverTarget, step / 0.11);
    // A full turn takes 0.18 s. A second click in the middle of it reverses from the angle
    // reached.
    expandProgress = approach(expandProgress, expanded ? 1.0 : 0.0, step / 0.18);
    update();
    if (settled()) {
        unregisterChangeListener(tickListener);
        tickListener = 0;
    }
}

void ActivePluginGroupRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed = true;
    update();
}

void ActivePluginGroupRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool was = pressed;
    pressed = false;
    update();
    // Unlike a single row, a group reacts whatever its status is, so its click action works even
    // when a member has stopped responding.
    if (was && rect().contains(event->position().toPoint()) && clickAction)
        clickAction();
}

void ActivePluginGroupRow::enterEvent(QEnterEvent*)
{
    hoverTarget = 1.0;
    wake();
}

void ActivePluginGroupRow::leaveEvent(QEvent*)
{
    hoverTarget = 0.0;
    pressed = false;
    wake();
}

void ActivePluginGroupRow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!contextMenuAction) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    contextMenuAction(event->globalPos());
}

QString ActivePluginGroupRow::tileKey(const QSizeF& size) const
{
    // The stripe colour counts only when exactly one track colour is listed. With several, an
    // invalid colour goes in and no stripe is drawn.
    return tileKeyOf(size, devicePixelRatioF(), picture, trackColours.size() == 1 ? trackColours.first() : QColor(), name);
}

QPixmap ActivePluginGroupRow::tileBackground(const QSizeF& size)
{
    const QString k = tileKey(size);
    if (k == tileCacheKey && !tileCache.isNull())
        return tileCache;
    tileCache = renderTileBackground(size, devicePixelRatioF(), picture,
                                     trackColours.size() == 1 ? trackColours.first() : QColor(),
                                     role(PaletteRole::surfaceRaised), name);
    tileCacheKey = k;
    return tileCache;
}

void ActivePluginGroupRow::paintThumbnail(QPainter& p, const QRectF& r, double radius, bool)
{
    const QSize wanted(int(std::ceil(r.width() * devicePixelRatioF())), int(std::ceil(r.height() * devicePixelRatioF())));
    // A list row paints two thumbnails of different sizes, so one cache would be rescaled twice in
    // every paint. The first paint puts the 54x33 back picture into A and then, as A no longer
    // matches, the 60x37 front one into B; later paints at the same pixel ratio find both. The
    // slot depends on the size alone, not on the unnamed flag.
    const bool useA = thumbSizeA == wanted || thumbA.isNull();
    paintThumbnailWith(p, r, radius, picture, useA ? thumbA : thumbB, useA ? thumbSizeA : thumbSizeB,
                       role(PaletteRole::surfaceRaised), name, tile, devicePixelRatioF());
}

// Status numbers of a group are not those of a row: here 1 is cyan and everything but 1 and 2 gets
// the active colour, while in stateColour 1 is the active one.
static QColor groupStateColour(int status)
{
    if (status == 2)
        return role(PaletteRole::danger);
    if (status == 1)
        return role(PaletteRole::accentCyan);
    return role(PaletteRole::ledActive);
}

void ActivePluginGroupRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = smoothstep(hover);
    const QString countText = QString::number(count);
    if (!tile) {
        p.fillRect(rect(), role(PaletteRole::panelBg));
        const QRectF r2 = QRectF(rect()).adjusted(0, 1, -0.5, -1);
        if (!paintRowSkin(p, r2, h, pressed) && (h > 0.004 || pressed)) {
            QColor c = role(PaletteRole::hoverBg);
            c.setAlphaF(float(std::min(h * 0.85 + (pressed ? 0.3 : 0.0), 1.0)));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(r2, 8, 8);
        }
        const QFont cf = uiFont(11, 400);
        const double n = QFontMetricsF(cf).horizontalAdvance(countText);
        // The pill grows with the number: 8 px of padding, the digits, and 18 px for the chevron,
        // whose centre lies 10 px from the right end.
        const QRectF k(r2.right() - 8 - (n + 26), r2.center().y() - 10, n + 26, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(lerpColour(role(PaletteRole::surfaceRaised), role(PaletteRole::hoverBg), h));
        p.drawRoundedRect(k, 10, 10);
        p.setFont(cf);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRectF(k.left() + 8, k.top(), n, k.height()), Qt::AlignLeft | Qt::AlignVCenter, countText);
        drawChevron(p, QPointF(k.right() - 10, k.center().y()), expandProgress,
                    lerpColour(role(PaletteRole::textSecondary), role(PaletteRole::textBright), h));
        const QRectF a(r2.left() + 6, r2.center().y() - 18, 60, 37);
        // A smaller, fainter copy is painted first and shows 2 px above and to the right of the
        // front picture, which makes the group look like a stack.
        const QRectF b = a.translated(5, -4).adjusted(3, 2, -3, -2);
        p.save();
        p.setOpacity(0.55);
        paintThumbnail(p, b, 5, true);
        p.restore();
        paintThumbnail(p, a, 5, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(a.right() - 6, a.bottom() - 6), 5.1, 5.1);
        p.setBrush(groupStateColour(status));
        p.drawEllipse(QPointF(a.right() - 6, a.bottom() - 6), 3.5, 3.5);
        const double x = r2.left() + 80;
        const double right = k.left() - 8;
        const QRectF title(x, r2.top() + 8, std::max(right - x, 0.0), 17);
        const QFont tf = uiFont(12, 500);
        const QFontMetricsF tm(tf);
        const QString shown = tm.elidedText(name, Qt::ElideRight, title.width());
        p.setFont(tf);
        p.setPen(role(status == 2 ? PaletteRole::danger : PaletteRole::textBright));
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (!subtitle.isEmpty()) {
            const double c = QFontMetricsF(uiFont(9, 400)).horizontalAdvance(subtitle) + 9;
            const double tw = tm.horizontalAdvance(shown);
            // The chip appears only in room the name leaves over; unlike in a single row, the name
            // is not shortened for it.
            if (right >= tw + x + 6 + c)
                drawChip(p, QRectF(x + tw + 6, title.center().y() - 7, c, 14), subtitle);
        }
        const QRectF line(x, r2.top() + 27, std::max(right - x, 0.0), 15);
        double left = line.left();
        for (const QColor& colour : trackColours) {
            if (left + 10 > line.right())
                break;
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(left, line.center().y() - 4, 8, 8), 2, 2);
            left += 11;
        }
        if (!trackColours.isEmpty())
            left += 3;
        if (line.right() - left > 12) {
            const QFont f = uiFont(11, 400);
            p.setFont(f);
            p.setPen(role(trackColours.isEmpty() ? PaletteRole::textMuted : PaletteRole::textSecondary));
            // A group without track text shows its number of copies instead.
            const QString text = trackLabel.isEmpty() ? QStringLiteral("%1 copies").arg(count) : trackLabel;
            const QRectF tr(left, line.top(), line.right() - left, line.height());
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(text, Qt::ElideRight, tr.width()));
        }
        return;
    }
    p.fillRect(rect(), role(PaletteRole::workspaceBg));
    const QRectF r0 = tileRect(this, h);
    p.drawPixmap(r0.topLeft(), tileBackground(r0.size()));
    QColor dim = role(PaletteRole::panelBg);
    dim.setAlphaF(float((1.0 - h) * 0.14));
    p.setPen(Qt::NoPen);
    p.setBrush(dim);
    p.drawRoundedRect(r0, 9, 9);
    p.setBrush(Qt::NoBrush);
    // An expanded group keeps the brighter border without hover.
    p.setPen(squarePen(lerpColour(role(PaletteRole::borderSubtle), role(PaletteRole::border),
                                  std::max(smoothstep(expandProgress), h)),
                       1.0));
    p.drawRoundedRect(r0.adjusted(0.5, 0.5, -0.5, -0.5), 8.5, 8.5);
    const QFont cf = uiFont(12, 600);
    const double n = QFontMetricsF(cf).horizontalAdvance(countText);
    const QRectF badge(r0.left() + 6, r0.top() + 6, n + 26, 20);
    // The badge uses fixed colours and not the palette, because it lies on top of the picture.
    p.setBrush(QColor(8, 12, 15, 205));
    p.setPen(squarePen(QColor(255, 255, 255, 22), 1.0));
    p.drawRoundedRect(badge, 6, 6);
    p.setFont(cf);
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(QRectF(badge.left() + 8, badge.top(), n, 20), Qt::AlignLeft | Qt::AlignVCenter, countText);
    drawChevron(p, QPointF(badge.right() - 9, badge.center().y()), expandProgress, QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawEllipse(QPointF(r0.right() - 11, r0.top() + 11), 5.1, 5.1);
    p.setBrush(groupStateColour(status));
    p.drawEllipse(QPointF(r0.right() - 11, r0.top() + 11), 3.5, 3.5);
    const QRectF nameLine(r0.left() + 10, r0.bottom() - 36, r0.width() - 18, 16);
    const QFont nf = uiFont(12, 500);
    p.setFont(nf);
    p.setPen(role(status == 2 ? PaletteRole::danger : PaletteRole::textBright));
    p.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(nf).elidedText(name, Qt::ElideRight, nameLine.width()));
    QString sub = trackLabel.isEmpty() ? QStringLiteral("%1 copies").arg(count) : trackLabel;
    // The subtitle, when there is one, takes the place of the format label.
    const QString format = subtitle.isEmpty() ? formatLabel : subtitle;
    if (!format.isEmpty() && format != QLatin1String("Morvellan"))
        sub += QStringLiteral(" \u00B7 ") + format;
    const QRectF subLine(r0.left() + 10, r0.bottom() - 19, r0.width() - 18, 13);
    const QFont sf = uiFont(10, 400);
    p.setFont(sf);
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(subLine, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(sf).elidedText(sub, Qt::ElideRight, subLine.width()));
}

// ---------------------------------------------------------------------------
// Section header

ActivePluginSection::ActivePluginSection(const QString& t, QWidget* parent)
    : QWidget(parent)
    , title(t)
{
    setFixedHeight(26);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ActivePluginSection::~ActivePluginSection() = default;

void ActivePluginSection::setCount(int n)
{
    // An unchanged count causes neither a write nor a repaint, so callers may set it on every
    // refresh.
    if (storeChanged(count, n))
        update();
}

void ActivePluginSection::setTile(bool on)
{
    if (storeChanged(tile, on))
        update();
}

void ActivePluginSection::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), role(tile ? PaletteRole::workspaceBg : PaletteRole::panelBg));
    const QFont f = uiFont(11, 400);
    p.setFont(f);
    p.setPen(role(PaletteRole::textMuted));
    const QString text = QStringLiteral("%1 %2").arg(title).arg(count);
    p.drawText(QRectF(8, 8, width() - 16, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
    const double x = 8 + QFontMetricsF(f).horizontalAdvance(text) + 8;
    // The rule fills what the title leaves free and is skipped when 2 px or less would remain.
    if (x < width() - 10)
        p.fillRect(QRectF(x, 16, width() - 8 - x, 1), role(PaletteRole::borderSubtle));
}

// ---------------------------------------------------------------------------
// Flow layout

ActivePluginsFlow::ActivePluginsFlow(QWidget* parent)
    : QLayout(parent)
{
}

ActivePluginsFlow::~ActivePluginsFlow()
{
    // The layout owns its items but not the widgets inside them, which stay with their parent
    // widget.
    while (!items.isEmpty())
        delete items.takeFirst();
}

void ActivePluginsFlow::addItem(QLayoutItem* item) { items.append(item); }

QLayoutItem* ActivePluginsFlow::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem* ActivePluginsFlow::takeAt(int index)
{
    if (index < 0 || index >= items.size())
        return nullptr;
    // Ownership of the item passes to the caller. Cached size hints are invalidated, as the height
    // may have changed.
    QLayoutItem* item = items.takeAt(index);
    invalidate();
    return item;
}

int ActivePluginsFlow::count() const { return int(items.size()); }

// Heights come from the items' own hints and do not depend on the width, so a trial run at 200 px
// gives the right height for any width.
QSize ActivePluginsFlow::sizeHint() const { return QSize(200, doLayout(QRect(0, 0, 200, 0), false)); }

QSize ActivePluginsFlow::minimumSize() const { return QSize(0, doLayout(QRect(0, 0, 200, 0), false)); }

Qt::Orientations ActivePluginsFlow::expandingDirections() const { return {}; }

void ActivePluginsFlow::setGeometry(const QRect& rect)
{
    // The base class has to store the rectangle, since doLayout only places the items.
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

void ActivePluginsFlow::insertWidget(int index, QWidget* widget)
{
    // Gives the widget the layout's parent as its own, without which it would not appear inside
    // the list.
    addChildWidget(widget);
    auto* item = new QWidgetItem(widget);
    // A negative index or one past the end appends; an index equal to the count inserts at the
    // end.
    if (index < 0 || index > items.size())
        items.append(item);
    else
        items.insert(index, item);
    invalidate();
}

int ActivePluginsFlow::doLayout(const QRect& rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const int s = std::max(spacing(), 0);
    const int x0 = rect.x() + m.left();
    const int w = std::max(rect.width() - m.left() - m.right(), 0);
    int y = rect.y() + m.top();
    // Two columns with an 8 px gap: a width of 208 gives 100 and 100, and 209 gives 100 and 101,
    // because the right tile takes the odd pixel.
    const int half = (w - 8) / 2;
    bool first = true;
    // True while a left tile waits for its partner. y stays at the top of that row until the pair
    // is complete or something else closes it.
    bool pending = false;
    int rowHeight = -1;
    for (QLayoutItem* item : items) {
        // Hidden widgets take no space, no gap and no column, so the tiles around them pair up.
        if (item->isEmpty())
            continue;
        const int h = item->sizeHint().height();
        const bool isTile = item->widget() && item->widget()->property(kTileProperty).toBool();
        if (isTile && !pending) {
            // Spacing goes in front of a new row and not after it, so there is none before the
            // first item or below the last.
            if (!first)
                y += s;
            if (apply)
                item->setGeometry(QRect(x0, y, std::max(half, 0), h));
            rowHeight = h;
            pending = true;
        } else if (isTile) {
            if (apply)
                item->setGeometry(QRect(x0 + half + 8, y, std::max(w - half - 8, 0), h));
            // The row is as high as the taller of its two tiles.
            y += std::max(rowHeight, h);
            pending = false;
            rowHeight = -1;
        } else {
            // A full-width item closes a half-filled row, leaving the right half empty, and starts
            // below it.
            if (pending) {
                y += rowHeight;
                pending = false;
                rowHeight = -1;
            }
            if (!first)
                y += s;
            if (apply)
                item->setGeometry(QRect(x0, y, w, h));
            y += h;
        }
        first = false;
    }
    // Counts a last tile without a partner. With spacing 4 and no margins, a 26 px header and
    // three 112 px tiles end at 142 for the pair and 258 for the single tile.
    if (pending)
        y += rowHeight;
    // Gives the height used, margins included, independent of where the rectangle starts.
    return y + m.bottom() - rect.y();
}
