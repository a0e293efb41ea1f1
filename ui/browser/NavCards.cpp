/*
 * Paints and drives the clickable cards of a browser: hover and press state, the cached card
 * backgrounds, and the contents of navigation cards and leaf entries. Mouse, show, hide and window
 * events change hovered, pressed and lit-dependent levels in HoverSurface; the fades write those
 * levels and request a repaint, and the paint events of the subclasses read them. All surfaces
 * share one list and one watchdog timer, which keep hovering exclusive. In the shelf look,
 * painting also notices when a card becomes hot and starts the spring motion, which then repaints
 * itself through a registered listener until it settles. Heights follow from the width the scroll
 * area offers, so resize events feed back into the fixed height.
 */
#include "ui/browser/NavCards.h"

#include "ui/browser/CardSurface.h"
#include "ui/browser/NavStack.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHash>
#include <QLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace browsernav {

namespace {

// The tolerance is relative to the smaller magnitude, so zero equals nothing but zero: 0 against
// 1e-15 counts as different. Opposite signs do not match either, which tilePixmap relies on when
// it stores a ratio of -1.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

// cardSurface hands out references into this hash, so a reference must be used before the next
// call, which may insert or clear.
QHash<CardSurfaceKey, QPixmap>& surfaceCache()
{
    static QHash<CardSurfaceKey, QPixmap> cache;
    return cache;
}

// A card picture of the worn skin, or the built-in one made while the skin
// declined, kept with the skin revision it was made at.
struct SkinSurface
{
    QPixmap picture;
    bool drawnBySkin = false;
    // Compared only for pictures the skin declined to draw; entries with drawnBySkin set are
    // accepted at any revision.
    std::uint64_t revision = 0;
};

QHash<CardSurfaceKey, SkinSurface>& skinSurfaceCache()
{
    static QHash<CardSurfaceKey, SkinSurface> cache;
    return cache;
}

// The slot index is looked up on the first call and kept for the life of the process.
int cardSlot()
{
    static const int slot = skinparts::slotIndex(QStringLiteral("card"));
    return slot;
}

// The alpha byte is masked off, so two palette colours that differ only in alpha give the same
// cache key.
std::uint32_t rgbOf(PaletteRole role)
{
    return currentPalette()[role].rgb() & 0xffffffu;
}

// Resting angles in degrees for a fanned stack, front tile first: the front leans left and those
// behind lean further and further right. Tiles past the fifth reuse the last angle.
const std::array<double, 5> kFan { -3.5, 1.5, 4.5, 7.0, 9.0 };

} // namespace

std::function<QPoint()>& hoverCursorPos()
{
    static std::function<QPoint()> pos = [] { return QCursor::pos(); };
    return pos;
}

// Searches the option table on each call, so a changed look is seen at the next paint. A table
// without the option gives 0.
int browserCardStyle()
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, "browserCard.style") == 0)
            return option.get(currentPalette().look);
    return 0;
}

QColor blendTowards(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return int(x + (y - x) * t); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// Hover surfaces.

QList<HoverSurface*>& HoverSurface::surfaces()
{
    static QList<HoverSurface*> list;
    return list;
}

// The timer belongs to the application object and dies with it; the QPointer then reads null and a
// later call makes a new one. It is created stopped: setHovered starts it and sweep stops it.
QTimer* HoverSurface::watchdog()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(100);
        timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(timer, &QTimer::timeout, [] { sweep(); });
    }
    return timer;
}

HoverSurface::HoverSurface(int seedValue, QWidget* parent)
    : QWidget(parent)
    , seed(seedValue)
{
    setCursor(Qt::PointingHandCursor);
    // Move events must arrive with no button held, because NavCard derives its tilt from them.
    setAttribute(Qt::WA_MouseTracking);
    setAttribute(Qt::WA_Hover);
    surfaces().append(this);
}

HoverSurface::~HoverSurface()
{
    surfaces().removeAll(this);
}

// Fades from the present level rather than from an end, so reversing halfway does not jump. The
// length follows the distance left: 0 to 1 asks for 140 ms, 0.5 to 1 for 70 ms, and 0.9 to 1 would
// be 14 ms but is raised to 40.
void HoverSurface::animateHover(double target)
{
    if (!hoverAnim) {
        hoverAnim = new QVariantAnimation(this);
        hoverAnim->setEasingCurve(QEasingCurve::OutCubic);
        connect(hoverAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            hoverLevel = v.toDouble();
            update();
        });
    }
    if (fuzzyEqual(hoverLevel, target))
        return;
    hoverAnim->stop();
    const int n = std::max(40, int(std::abs(target - hoverLevel) * 140));
    setNaturalDuration(hoverAnim, n);
    hoverAnim->setStartValue(hoverLevel);
    hoverAnim->setEndValue(target);
    hoverAnim->start();
}

// Works like animateHover but with one fixed duration, so a quick click still shows its darkening
// and release from whatever level was reached.
void HoverSurface::animatePress(double target)
{
    if (!pressAnim) {
        pressAnim = new QVariantAnimation(this);
        pressAnim->setEasingCurve(QEasingCurve::OutCubic);
        setNaturalDuration(pressAnim, 90);
        connect(pressAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            pressLevel = v.toDouble();
            update();
        });
    }
    pressAnim->stop();
    pressAnim->setStartValue(pressLevel);
    pressAnim->setEndValue(target);
    pressAnim->start();
}

void HoverSurface::dropHover()
{
    if (hoverAnim)
        hoverAnim->stop();
    hoverLevel = lit ? 1.0 : 0.0;
    update();
}

// Makes this the one hovered surface. The others are cut to 0 at once instead of fading, so that
// two cards do not glow together when the pointer moves quickly. Lit surfaces are left alone,
// since their level stays up without the pointer.
void HoverSurface::setHovered(bool instant)
{
    for (HoverSurface* other : surfaces()) {
        if (other == this || other->lit)
            continue;
        if (other->hovered || other->hoverLevel > 0.001) {
            other->hovered = false;
            if (other->hoverAnim)
                other->hoverAnim->stop();
            other->hoverLevel = 0.0;
            other->update();
        }
    }
    const bool was = hovered;
    hovered = true;
    // Started on every call, because sweep stops the timer as soon as nothing is left to watch.
    watchdog()->start();
    if (!instant) {
        // A surface that was already hovered keeps its running fade instead of starting it again.
        if (!was)
            animateHover(1.0);
    } else {
        if (hoverAnim)
            hoverAnim->stop();
        hoverLevel = 1.0;
        update();
    }
}

// Derives the hover state from the cursor position, for moments when no enter or leave event can
// be counted on, such as a card shown beneath a resting pointer.
void HoverSurface::recheckHover(bool instant)
{
    if (isUnderCursor(this, hoverCursorPos()())) {
        setHovered(instant);
        return;
    }
    hovered = false;
    dropHover();
}

// Being inside the rectangle is not enough: another widget lying on top of the card blocks it,
// while a child of the card counts as the card. When Qt finds no widget of this application at the
// point, the rectangle decides.
bool HoverSurface::isUnderCursor(const QWidget* widget, const QPoint& global)
{
    if (!widget || !widget->isVisible())
        return false;
    if (!widget->rect().contains(widget->mapFromGlobal(global)))
        return false;
    QWidget* topAt = QApplication::widgetAt(global);
    return !topAt || topAt == widget || widget->isAncestorOf(topAt);
}

// One watchdog tick. A hovered surface still under the cursor stays, one that lost the cursor is
// reset at once, and one that is already fading out may finish. A surface left with a level above
// 0.001 but no hover and no fade is put back to 0.
void HoverSurface::sweep()
{
    const QPoint pos = hoverCursorPos()();
    bool watching = false;
    // Loops over a copy of the list, so a change to the list during the loop cannot upset the
    // iteration.
    for (HoverSurface* s : QList<HoverSurface*>(surfaces())) {
        if (s->lit)
            continue;
        const bool animating = s->hoverAnim && s->hoverAnim->state() == QAbstractAnimation::Running;
        if (s->hovered) {
            if (isUnderCursor(s, pos)) {
                watching = true;
                continue;
            }
            s->hovered = false;
        } else if (animating) {
            watching = true;
            continue;
        } else if (s->hoverLevel <= 0.001) {
            continue;
        }
        if (s->hoverAnim)
            s->hoverAnim->stop();
        s->hoverLevel = 0.0;
        s->update();
    }
    // With nothing hovered or fading the timer has no work left; the next setHovered starts it
    // again.
    if (!watching)
        watchdog()->stop();
}

bool HoverSurface::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // Queued so that the check runs after the activation event has been handled. With this as
        // the context object, the call is dropped if the card is destroyed first.
        QMetaObject::invokeMethod(this, [this] { recheckHover(true); }, Qt::QueuedConnection);
    } else if (e->type() == QEvent::WindowDeactivate) {
        hovered = false;
        dropHover();
    }
    return QWidget::event(e);
}

// Other buttons go to the base class, which ignores the event so that the parent can have it. The
// left button is kept here.
void HoverSurface::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    pressed = true;
    animatePress(1.0);
}

void HoverSurface::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // Remembers whether the press began on this card before clearing it. hideEvent clears pressed
    // too, so a card hidden during a press does not activate on a late release.
    const bool was = pressed;
    pressed = false;
    animatePress(0.0);
    if (was && rect().contains(e->position().toPoint()) && onActivate)
        onActivate();
}

void HoverSurface::enterEvent(QEnterEvent*)
{
    setHovered(false);
}

// A lit card fades back to full level rather than to 0, so it stays highlighted after the pointer
// has gone.
void HoverSurface::leaveEvent(QEvent*)
{
    hovered = false;
    animateHover(lit ? 1.0 : 0.0);
}

void HoverSurface::contextMenuEvent(QContextMenuEvent* e)
{
    if (!onContextMenu) {
        QWidget::contextMenuEvent(e);
        return;
    }
    e->accept();
    onContextMenu(e->globalPos());
}

void HoverSurface::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    recheckHover(true);
}

// A hidden card may get no leave or release event, so press and hover are reset here without a
// fade. Otherwise it could reappear pressed or highlighted.
void HoverSurface::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    pressed = false;
    if (pressAnim)
        pressAnim->stop();
    pressLevel = 0.0;
    hovered = false;
    dropHover();
}

// Card surfaces.

skinparts::Request cardSurfaceRequest(bool hover, bool leaf, double ratio)
{
    skinparts::Request request;
    request.slot = cardSlot();
    request.width = 36;
    request.height = 36;
    request.ratio = ratio;
    request.setText("kind", leaf ? "leaf" : "nav");
    request.setText("state", hover ? "hover" : "rest");
    // The insets have to agree with the borders of 12 that cardSurface passes to paintNineSlice.
    // Out of 36 they leave a middle of 12 in each direction.
    for (const char* inset : { "insetLeft", "insetTop", "insetRight", "insetBottom" })
        request.setNumber(inset, 12.0);
    return request;
}

// Finds or builds the picture for one size, state and look. The palette colours are part of the
// key, so a palette change misses the old entries, which stay until the cache is emptied. The
// returned reference lasts only until a later call inserts or clears.
const QPixmap& cardSurface(int width, int height, int seed, bool hover, double ratio, bool leaf)
{
    CardSurfaceKey key;
    key.width = std::max(1, width);
    key.height = std::max(1, height);
    key.seed = seed;
    // The ratio is kept in rounded tenths and is at least 1: 1.25 becomes 13, that is 1.3, and 0.8
    // becomes 10.
    key.ratio10 = std::max(10, int(ratio * 10 + 0.5));
    key.hover = hover;
    key.leaf = leaf;
    key.flat = browserCardStyle() != 0;
    key.colour1 = rgbOf(PaletteRole::navCardRest);
    key.colour2 = rgbOf(PaletteRole::navCardGradA);
    key.colour3 = rgbOf(PaletteRole::navCardGradB);
    key.colour4 = rgbOf(PaletteRole::accent);
    if (skinparts::slotIsSkinned(cardSlot())) {
        const std::uint64_t generation = skinparts::runtime().skinGeneration;
        const std::uint64_t revision = skinparts::runtime().generationCounter;
        CardSurfaceKey skinKey = key;
        // Skinned pictures are shared between seeds and card styles, so both are set to fixed
        // values. The colour fields are reused to hold the low and high halves of the 64-bit skin
        // generation, which makes a newly worn skin miss all older entries.
        skinKey.seed = 0;
        skinKey.flat = true;
        skinKey.colour1 = std::uint32_t(generation & 0xffffffffu);
        skinKey.colour2 = std::uint32_t(generation >> 32);
        skinKey.colour3 = key.colour1;
        QHash<CardSurfaceKey, SkinSurface>& skinCache = skinSurfaceCache();
        auto hit = skinCache.find(skinKey);
        if (hit != skinCache.end() && (hit->drawnBySkin || hit->revision == revision))
            return hit->picture;
        // Checked before inserting, so the cache can reach 97 entries; the next miss then empties
        // it and starts from one.
        if (skinCache.size() > 96)
            skinCache.clear();
        const double deviceRatio = key.ratio10 / 10.0;
        // Sizes are in device pixels: a width of 214 at ratio10 = 13 gives 278.
        QPixmap picture(int(key.width * key.ratio10 / 10), int(key.height * key.ratio10 / 10));
        picture.setDevicePixelRatio(deviceRatio);
        picture.fill(Qt::transparent);
        QPixmap part;
        SkinSurface entry;
        if (cardSurfaceRequest(hover, leaf, deviceRatio).render(part) && !part.isNull()) {
            QPainter painter(&picture);
            skinparts::paintNineSlice(painter, part, QRectF(0, 0, key.width, key.height), 12, 12, 12, 12);
            entry.drawnBySkin = true;
        } else {
            picture = buildCardSurface(key);
            // This is the revision read before the skin was asked, so a change during rendering
            // leaves the entry outdated and the next call tries again.
            entry.revision = revision;
        }
        entry.picture = picture;
        return skinCache.insert(skinKey, entry)->picture;
    }
    QHash<CardSurfaceKey, QPixmap>& cache = surfaceCache();
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    if (cache.size() > 96)
        cache.clear();
    return *cache.insert(key, buildCardSurface(key));
}

// Counts the built-in pictures only; those in the skin cache are not included.
int cardSurfaceCacheSize()
{
    return int(surfaceCache().size());
}

// Builds the card in layers: the rest picture, the hover picture over it at the opacity of the
// hover level, then a black veil for the press. Without drawRest a card at rest has no background
// at all.
void paintCardSurface(QPainter& painter, const QRect& rect, int seed, double hoverLevel, double pressLevel,
                      double ratio, bool drawRest, bool leaf)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // From a press level of 0.5 the card shrinks by one pixel on each side. The smaller size is a
    // cache key of its own, so 214 x 42 also leads to a picture of 212 x 40.
    const int inset = int(pressLevel + 0.5);
    const QRect r = rect.adjusted(inset, inset, -inset, -inset);
    if (drawRest)
        painter.drawPixmap(r, cardSurface(r.width(), r.height(), seed, false, ratio, leaf));
    if (hoverLevel > 0.001) {
        painter.save();
        painter.setOpacity(std::clamp(hoverLevel, 0.0, 1.0));
        painter.drawPixmap(r, cardSurface(r.width(), r.height(), seed, true, ratio, leaf));
        painter.restore();
    }
    if (pressLevel > 0.001) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(pressLevel * 38)));
        // The radius is 5 % of the height, held between 2 and 6: a height of 70 gives 4.
        const int radius = std::clamp(int(0.05 * r.height() + 0.5), 2, 6);
        painter.drawRoundedRect(r, radius, radius);
        painter.restore();
    }
}

// Takes the viewport of the nearest enclosing scroll area and subtracts the layout margins between
// it and the widget. With a viewport of 240, a hidden bar of 14 and margins of 6 on both sides the
// result is 214. Outside a scroll area the widget's own width is used; the result is at least 1.
int availableWidth(const QWidget* widget)
{
    if (!widget)
        return 1;
    const QScrollArea* area = nullptr;
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        if ((area = qobject_cast<const QScrollArea*>(w)))
            break;
    }
    if (!area || !area->viewport())
        return std::max(1, widget->width());
    int w = area->viewport()->width();
    const QScrollBar* bar = area->verticalScrollBar();
    // A visible bar has already narrowed the viewport, so only a hidden one is subtracted. The
    // width is then the same in both cases, and card heights do not change back and forth as the
    // bar comes and goes.
    if (bar && !bar->isVisible()) {
        int extent = bar->sizeHint().width();
        if (extent < 1)
            extent = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        w -= extent;
    }
    const QWidget* content = area->widget();
    for (const QWidget* p = widget->parentWidget(); p && p != area; p = p->parentWidget()) {
        if (p->layout()) {
            const QMargins m = p->layout()->contentsMargins();
            w -= m.left() + m.right();
        }
        // The scrolled content widget is the last one whose margins count; the viewport above it
        // has been measured already.
        if (p == content)
            break;
    }
    return std::max(1, w);
}

// Navigation cards.

NavCard::NavCard(const QString& titleText, int seedValue, QWidget* parent)
    : HoverSurface(seedValue, parent)
    , title(titleText)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(42);
}

NavCard::~NavCard()
{
    // The listener captures this card, so it must be gone before the card is.
    if (motionTickId)
        unregisterChangeListener(motionTickId);
}

// A back card, or one with neither tiles nor a count line, keeps the plain drawing even in the
// shelf look.
bool NavCard::showsShelf() const
{
    return browserCardStyle() == 2 && !isBack && (!tiles.isEmpty() || !countLine.isEmpty());
}

// About a fifth of the width, within limits that depend on the look. A width of 300 gives 60 with
// a shelf and 59 without; 214 gives 50, raised from 43, and 42.
int NavCard::cardHeightFor(int w) const
{
    if (showsShelf())
        return std::clamp(int(w / 5.0 + 0.5), 50, 70);
    return std::clamp(int(w / 5.05 + 0.5), 42, 84);
}

QSize NavCard::sizeHint() const
{
    // Before the card has a width, 214 stands in for it.
    return QSize(160, cardHeightFor(width() <= 0 ? 214 : availableWidth(this)));
}

// Setting the height causes another resize event, which comes back here. The height depends on the
// width alone, so that second pass finds h unchanged and stops.
void NavCard::fitHeight()
{
    const int h = cardHeightFor(width() <= 0 ? 214 : availableWidth(this));
    if (h != height())
        setFixedHeight(h);
}

void NavCard::resizeEvent(QResizeEvent* e)
{
    HoverSurface::resizeEvent(e);
    fitHeight();
}

void NavCard::setShelf(const QString& line, const QList<ShelfTile>& newTiles, int layout, bool fan)
{
    countLine = line;
    tiles = newTiles;
    // Tile pictures are cached by index, so with a new list the old ones would appear on the wrong
    // tiles.
    tileCache.clear();
    fanned = fan;
    shelfLayout = layout;
    // Gaining or losing the shelf changes the height rule, even when the width stays the same.
    fitHeight();
    update();
}

void NavCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintCardSurface(p, rect(), seed, hoverLevel, pressLevel, devicePixelRatioF(), true, false);
    const int off = int(pressLevel + 0.5);
    if (showsShelf()) {
        paintShelf(p, off);
        return;
    }
    const ThemePalette& pal = currentPalette();
    const QColor pen = blendTowards(pal[PaletteRole::textStandard], Qt::white, hoverLevel);
    int left = off + 24;
    if (isBack) {
        const double x = off + 14;
        const double h = height();
        QPen chevron(pen, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(chevron);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(x + 3, h / 2 - 4.5);
        path.lineTo(x - 2, h / 2);
        path.lineTo(x + 3, h / 2 + 4.5);
        p.drawPath(path);
        left = off + 28;
    }
    // The font grows with the card: a height of 42 gives 13, and 84 would give 25 but is held at
    // 16.
    p.setFont(makeUiFont(std::clamp(int(0.3 * height() + 0.5), 12, 16), 400, false));
    p.setPen(pen);
    const QRect box(left, off, width() - left - 10, height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(title, Qt::ElideRight, box.width()));
}

void NavCard::mouseMoveEvent(QMouseEvent* e)
{
    HoverSurface::mouseMoveEvent(e);
    if (!showsShelf() || width() <= 0 || height() <= 0)
        return;
    const QPointF pos = e->position();
    // Maps the pointer to -1 at the left or top edge, 0 in the middle and 1 at the opposite edge:
    // x = 150 on a card 200 wide gives 0.5.
    tiltTarget[0] = std::clamp(2.0 * pos.x() / width() - 1.0, -1.0, 1.0);
    tiltTarget[1] = std::clamp(2.0 * pos.y() / height() - 1.0, -1.0, 1.0);
    kickMotion();
}

void NavCard::changeEvent(QEvent* e)
{
    HoverSurface::changeEvent(e);
    if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        tileCache.clear();
}

// The motion rests when all springs are near the goal and slow, the tilt has arrived and no reveal
// is running. A reveal of -1 means none was started and 1 means it is done. Speed is tested too,
// because an overshooting spring passes its goal at full speed.
bool NavCard::motionSettled() const
{
    const double goal = hot() ? 1.0 : 0.0;
    for (int i = 0; i < 5; ++i)
        if (std::abs(springPos[i] - goal) > 0.0015 || std::abs(springVel[i]) > 0.003)
            return false;
    if (std::abs(tilt[0] - tiltTarget[0]) > 0.003 || std::abs(tilt[1] - tiltTarget[1]) > 0.003)
        return false;
    return !(reveal >= 0.0 && reveal < 1.0);
}

// Starts the motion if there is anything to move, and is cheap to call from every paint. With
// panel animation off, the end state is set at once and the reveal is cancelled. A motionTickId of
// 0 means that no listener is registered.
void NavCard::kickMotion()
{
    const double goal = hot() ? 1.0 : 0.0;
    if (!uiprefs::current().animatePanels) {
        springPos.fill(goal);
        springVel.fill(0.0);
        tilt = tiltTarget;
        reveal = -1.0;
        return;
    }
    if (motionTickId || motionSettled())
        return;
    // The clock is set at the start, so the first step measures real time since the kick and not
    // since an earlier motion.
    motionClockNs = navClockNs()();
    motionTickId = registerChangeListener(this, [this] { stepMotion(); });
}

void NavCard::stepMotion()
{
    double dt = 1.0 / 60.0;
    const std::int64_t now = navClockNs()();
    if (motionClockNs >= 0)
        dt = double(now - motionClockNs) / 1e9;
    motionClockNs = now;
    // A long stall counts as at most 50 ms, so the tiles do not leap after a blocked frame, and a
    // clock running backwards counts as 0.
    dt = std::clamp(dt, 0.0, 0.05);
    // Splits the step into parts of at most 4 ms to keep the stiff springs stable: a frame of 16.7
    // ms becomes 5 parts, one of 50 ms 13.
    const int n = std::max(1, int(std::ceil(dt / 0.004)));
    const double h = dt / n;
    const bool isHot = hot();
    const double goal = isHot ? 1.0 : 0.0;
    for (int i = 0; i < 5; ++i) {
        // While hot, stiffness drops by 45 per tile, from 340 to 160, so tiles further back follow
        // later. The damping ratio of 0.56 lets them overshoot; on the way back 0.95 brings them
        // home with hardly any.
        const double k = isHot ? 340.0 - 45.0 * i : 420.0;
        const double z = isHot ? 0.56 : 0.95;
        const double d = 2.0 * z * std::sqrt(k);
        double x = springPos[i];
        double v = springVel[i];
        for (int s = 0; s < n; ++s) {
            // The speed is updated first and the new speed moves the position. This order is
            // steadier for springs than using the old speed.
            v += ((goal - x) * k - v * d) * h;
            x += v * h;
        }
        springPos[i] = x;
        springVel[i] = v;
    }
    // An exponential approach with a time constant of 60 ms, so the tilt moves alike at any frame
    // rate; a 16.7 ms frame covers about 24 % of the gap.
    const double f = 1.0 - std::exp(-dt / 0.06);
    for (int a = 0; a < 2; ++a)
        tilt[a] += (tiltTarget[a] - tilt[a]) * f;
    if (reveal >= 0.0 && reveal < 1.0)
        reveal = std::min(1.0, reveal + dt / 0.55);
    update();
    if (motionSettled()) {
        // Snaps the small remainders to the exact end values and drops the listener, so an idle
        // card costs no ticks. The repaint requested above is still to come and shows these
        // values.
        springPos.fill(goal);
        springVel.fill(0.0);
        tilt = tiltTarget;
        unregisterChangeListener(motionTickId);
        motionTickId = 0;
        motionClockNs = -1;
    }
}

// Returns the cached picture of a tile, rendering it when the size or ratio differs. The index
// must be valid for tiles, and the reference lasts until the tile cache is cleared or reassigned.
const QPixmap& NavCard::tilePixmap(int index, const QSize& size, double ratio)
{
    if (tileCache.size() != size_t(tiles.size()))
        tileCache.assign(size_t(tiles.size()), CachedTile {});
    CachedTile& entry = tileCache[size_t(index)];
    if (!entry.picture.isNull() && entry.size == size && fuzzyEqual(entry.ratio, ratio))
        return entry.picture;
    QPixmap picture(std::max(1, int(std::ceil(size.width() * ratio))), std::max(1, int(std::ceil(size.height() * ratio))));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    const ShelfTile& tile = tiles[index];
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (tile.paint)
            tile.paint(p, QRect(0, 0, size.width(), size.height()));
    }
    ++tileRenders;
    entry.picture = picture;
    entry.size = size;
    // While the tile reports that its picture is not settled, -1 is stored. No real ratio matches
    // that, so each paint renders the tile again until it settles.
    entry.ratio = (tile.settled && !tile.settled()) ? -1.0 : ratio;
    return entry.picture;
}

void paintShelfGlow(QPainter& painter, const QRectF& rect, double strength)
{
    // The strength comes from a spring that can overshoot, so it is clamped before it scales the
    // alpha values.
    const double s = std::clamp(strength, 0.0, 1.0);
    if (s < 0.01)
        return;
    const QPointF c(rect.center().x(), rect.center().y() + 0.15 * rect.height());
    // The radius covers wide as well as tall shelves: a rectangle of 100 x 50 compares 55 with 60
    // and takes 60.
    const double r = std::max(1.1 * rect.height(), 0.6 * rect.width());
    QRadialGradient g(c, r);
    QColor a = currentPalette()[PaletteRole::accent];
    a.setAlpha(int(64 * s));
    g.setColorAt(0, a);
    a.setAlpha(int(22 * s));
    g.setColorAt(0.45, a);
    a.setAlpha(0);
    g.setColorAt(1, a);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    painter.drawEllipse(c, r, 0.62 * r);
    painter.restore();
}

// Draws one tile from back to front: two shadows that spread with the lift, the picture clipped to
// rounded corners, the sheen band and a thin light border. The lift may pass 1 when a spring
// overshoots, hence the limit of 1.4.
void NavCard::paintTile(QPainter& p, int index, const QRectF& rect, double rotation, double opacity, double lift,
                        double sheen, const QSize& pixelSize)
{
    if (tileDrawn)
        tileDrawn(index, rect, rotation);
    const double m = std::clamp(lift, 0.0, 1.4);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (std::abs(rotation) > 1e-12) {
        // Moves the origin to the tile's centre and back, so the tile turns about its middle and
        // not about the card's corner.
        p.translate(rect.center());
        p.rotate(rotation);
        p.translate(-rect.center());
    }
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, int(46 + 22 * m)));
    p.drawRoundedRect(rect.adjusted(-1 - m, 0.5 + 1.5 * m, 1 + m, 3 + 4 * m), 5 + m, 5 + m);
    p.setBrush(QColor(0, 0, 0, int(70 + 18 * m)));
    p.drawRoundedRect(rect.adjusted(0, 1 + m, 0, 1.5 + 1.5 * m), 4, 4);
    QPainterPath clip;
    clip.addRoundedRect(rect, 3.5, 3.5);
    p.setClipPath(clip);
    const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (tiles[index].paint)
        p.drawPixmap(rect, tilePixmap(index, pixelSize, ratio), QRectF());
    if (sheen > 0.0 && sheen < 1.0) {
        // Moves the band's centre along the diagonal from -0.35 to 1.35 of the tile, so both ends
        // of the travel lie outside it; the sine makes it brightest halfway.
        const double g = 1.7 * sheen - 0.35;
        const QPointF q = rect.topLeft() + QPointF(g * rect.width(), g * rect.height());
        const QPointF d(0.22 * rect.width(), 0.22 * rect.height());
        QLinearGradient band(q - d, q + d);
        band.setColorAt(0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 255, int(78 * std::sin(3.14159265 * sheen))));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(rect, band);
    }
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, int(18 + 22 * std::min(m, 1.0))), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Moved in by half a pixel so that the one-pixel line falls inside the tile's edge.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    p.restore();
}

// Draws the shelf look over the card surface: the tiles, then the chevron, then the title and
// count line. It also updates the motion's targets, so a change of hovered or lit takes effect
// here with the next repaint.
void NavCard::paintShelf(QPainter& p, int off)
{
    const int W = width();
    const int H = height();
    const bool isHot = hot();
    if (!isHot)
        tiltTarget = { 0.0, 0.0 };
    // Only the change from cold to hot starts the reveal; wasHot carries the state from one paint
    // to the next.
    if (isHot && !wasHot)
        reveal = 0.0;
    wasHot = isHot;
    // Must come after the targets are set and before the springs are read: with animation off it
    // writes the end state, which this same paint then shows.
    kickMotion();
    const double s0 = springPos[0];
    const ThemePalette& pal = currentPalette();
    const QFont titleFont = makeUiFont(std::clamp(int(0.19 * H + 0.5), 13, 15), 500, false);
    const QFont countFont = makeUiFont(11, 400, false);
    const QFontMetrics tm(titleFont);
    const QFontMetrics cm(countFont);
    const int textW = std::max(tm.horizontalAdvance(title), cm.horizontalAdvance(countLine));
    // The text column is the largest of 100, 42 % of the width and the text plus 26, but leaves at
    // least 26 for the chevron. With W = 300 and text of 90 it is 126, which leaves a shelf 148
    // wide.
    const int L = std::min(std::max({ 100, int(0.42 * W), textW + 26 }), W - 26);
    const QRectF S(L, off + 7, std::max(0, W - L - 26), H - 14);
    const int n = int(tiles.size());
    if (n > 0 && S.width() >= 40) {
        const double cy = std::floor(S.center().y());
        if (shelfLayout == 2) {
            // In this layout the first tile's painter draws the whole shelf directly, without the
            // tile cache.
            if (tiles[0].paint) {
                p.save();
                p.translate((1.5 * tilt[0] + 4) * s0, 0);
                tiles[0].paint(p, S.toRect());
                p.restore();
            }
        } else if (shelfLayout == 1) {
            double sumAspect = 0;
            for (const ShelfTile& t : tiles)
                sumAspect += t.aspect;
            // All tiles in the row share one height, chosen so that their widths and the gaps of 4
            // fit, and at most 84 % of the shelf. Three square tiles in 148 x 46 would fit at 46.7
            // and are held to 38.6. The lower bound on the sum avoids dividing by zero.
            const double h = std::min((S.width() - 4.0 * (n - 1)) / std::max(sumAspect, 0.01), 0.84 * S.height());
            paintShelfGlow(p, S, s0);
            double x = S.left();
            for (int j = 0; j < n; ++j) {
                const double w = springPos[size_t(std::min(j, 4))];
                const QRectF r(x + 1.5 * tilt[0] * w, cy + 0.5 - h / 2 - 3 * w + tilt[1] * w, h * tiles[j].aspect, h);
                paintTile(p, j, r, 0, 1, w, reveal - 0.12 * j, QSize(int(std::ceil(r.width())), int(std::ceil(h))));
                x += r.width() + 4;
            }
        } else {
            const double H0 = 0.86 * S.height();
            const double W0 = H0 * tiles[0].aspect;
            double step = n >= 2 ? (S.width() - W0) / (n - 1) : 0.0;
            // The stack spreads over the free width, but by no more than 62 % of a tile, so
            // neighbours still overlap. Three square tiles of 39.6 in a width of 148 could step by
            // 54 and are held to 24.5.
            step = std::min(step, 0.62 * W0);
            paintShelfGlow(p, QRectF(S.left(), S.top(), std::min((n - 1) * step + 1.2 * W0, S.width()), S.height()), s0);
            // Runs from the rearmost tile to the front one, so tile 0 is painted last and lies on
            // top.
            for (int i = n - 1; i >= 0; --i) {
                const int k = std::min(i, 4);
                const double a = springPos[size_t(k)];
                const double f = 1.0 - 0.18 * i;
                const double B = std::pow(0.93, i);
                const double e = i == 0 ? 0.05 : 0.02;
                const double J = (1 + e * a) * B * H0;
                const double T = J * tiles[i].aspect;
                // Hot tiles slide right in proportion to their depth, while the first term keeps
                // 92 % of a tile's width inside the shelf's right edge before the tilt is added.
                const double x = std::min((S.right() + 1) - 0.92 * T, S.left() + i * step + 0.17 * i * W0 * a)
                                 + 3 * tilt[0] * f * a;
                const double y = cy + 0.5 - J / 2 - (i == 0 ? 3.5 : 2.0) * a + 1.5 * tilt[1] * f * a;
                // The fan opens by 55 % when hot: the front tile goes from -3.5 to about -5.4
                // degrees, and the tilt adds up to 2 either way.
                const double rotation = fanned ? (1 + 0.55 * a) * kFan[size_t(k)] + 2 * tilt[0] * f * a : 0.0;
                // The cached picture is made 6 % larger than the resting tile. The front tile
                // grows by 5 % and slightly more in an overshoot, so the picture is scaled down
                // and stays sharp.
                const double M = 1.06 * B * H0;
                paintTile(p, i, QRectF(x, y, T, J), rotation, fanned ? 1.0 : 1.0 - 0.12 * i, f * a, reveal - 0.14 * i,
                          QSize(int(std::ceil(M * tiles[i].aspect)), int(std::ceil(M))));
            }
        }
    }
    const QColor bright = blendTowards(pal[PaletteRole::textStandard], Qt::white, hoverLevel);
    const double cx = W - 14 + 3.5 * s0;
    const double cyc = H / 2.0 + off;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(blendTowards(pal[PaletteRole::textMuted], bright, hoverLevel), 1.5, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath chevron;
    chevron.moveTo(cx - 2.5, cyc - 5);
    chevron.lineTo(cx + 2.5, cyc);
    chevron.lineTo(cx - 2.5, cyc + 5);
    p.drawPath(chevron);
    p.restore();
    // Centres the title and count line as one block. With H = 60 and line heights of 18 and 14 the
    // title starts at 13; without a count line, at 21.
    const int top = (H - (countLine.isEmpty() ? 0 : cm.height() + 1) - tm.height()) / 2 + off;
    p.save();
    p.translate(2 * s0, 0);
    p.setFont(titleFont);
    p.setPen(bright);
    // The text starts at 14, so this width ends it 8 pixels before the shelf.
    const int textWidth = L - off - 22;
    p.drawText(QRect(off + 14, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title, Qt::ElideRight, textWidth));
    if (!countLine.isEmpty()) {
        p.setFont(countFont);
        p.setPen(blendTowards(pal[PaletteRole::textMuted], pal[PaletteRole::textSecondary], hoverLevel));
        p.drawText(QRect(off + 14, top + tm.height() + 1, textWidth, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   cm.elidedText(countLine, Qt::ElideRight, textWidth));
    }
    p.restore();
}

// Leaf entries.

LeafEntry::LeafEntry(const QString& nameText, int seedValue, QWidget* parent)
    : HoverSurface(seedValue, parent)
    , name(nameText)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateHeight();
}

LeafEntry::~LeafEntry() = default;

// Fits a preview into 72 % of the given width with a height from 44 to 112, taking the real
// picture's proportions when there is one. For a width of 276 and an aspect of 0.5, 198 wide would
// be 396 high; this is held to 112 and the width becomes 56. An empty size means there is nothing
// to show.
QSize LeafEntry::previewSize(int a) const
{
    if (a <= 0)
        return {};
    double ar = aspect;
    if (!preview.isNull() && preview.height() > 0)
        ar = double(preview.width()) / preview.height();
    if (preview.isNull() && !previewPainter && placeholder.isEmpty())
        return {};
    ar = std::max(ar, 0.2);
    const int wMax = int(a * 0.72);
    const int hAtMax = std::clamp(int(wMax / ar), 44, 112);
    const int w = std::max(std::min(wMax, int(hAtMax * ar)), 1);
    // For very wide pictures the minimum height wins over the proportions: an aspect of 10 at
    // width 198 gives 198 x 44, and paintEvent crops to fit.
    const int h = std::clamp(int(w / ar), 44, 112);
    return QSize(w, h);
}

// Runs on construction and when the width changes. Assigning preview, previewPainter or
// placeholder does not resize the entry, so the code that does it has to call this.
void LeafEntry::updateHeight()
{
    const int a = availableWidth(this);
    const QSize s = previewSize(a >= 25 ? a - 24 : 0);
    // The 50 is made up of the 38 pixels above the preview box and 12 below it; without a preview
    // the entry is 44 high.
    fixedHeight = s.isEmpty() ? 44 : s.height() + 50;
    setFixedHeight(fixedHeight);
    updateGeometry();
}

QSize LeafEntry::sizeHint() const
{
    return QSize(160, fixedHeight);
}

void LeafEntry::resizeEvent(QResizeEvent* e)
{
    const bool widthChanged = e->oldSize().width() != e->size().width();
    HoverSurface::resizeEvent(e);
    // updateHeight itself causes a resize, so reacting to height changes as well would throw away
    // the preview cache for nothing.
    if (widthChanged) {
        previewCache = QPixmap();
        updateHeight();
    }
}

void LeafEntry::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double ratio = devicePixelRatioF();
    paintCardSurface(p, rect(), seed, hoverLevel, pressLevel, ratio, false, true);
    const int off = int(pressLevel + 0.5);
    const int x0 = off + 12;
    int start = x0;
    if (!icon.isNull()) {
        p.drawPixmap(QRect(x0, off + 15, 14, 14), icon);
        start = x0 + 20;
    }
    const ThemePalette& pal = currentPalette();
    p.setFont(makeUiFont(13, 400, false));
    p.setPen(blendTowards(pal[PaletteRole::textStandard], Qt::white, hoverLevel));
    const QRect nameBox(start, x0, width() - start - x0, 20);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(name, Qt::ElideRight, nameBox.width()));
    const QSize s = previewSize(width() - 24);
    if (!s.isValid() || s.isEmpty())
        return;
    const QRect box(12, 38, s.width(), s.height());
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, 3, 3);
    p.setClipPath(clip);
    // A real picture comes first, then the painter, and the placeholder text is the last resort.
    if (!preview.isNull()) {
        // Scales in device pixels until the box is covered, then cuts out the middle. For a box of
        // 100 x 44 at ratio 2, a square picture becomes 200 x 200 and 88 rows are taken from row
        // 56.
        const QPixmap scaled = preview.scaled(box.size() * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QSize dev = box.size() * ratio;
        QPixmap part = scaled.copy((scaled.width() - dev.width()) / 2, (scaled.height() - dev.height()) / 2, dev.width(),
                                   dev.height());
        part.setDevicePixelRatio(ratio);
        p.drawPixmap(box.topLeft(), part);
    } else if (previewPainter) {
        const QSize dev(int(box.width() * ratio), int(box.height() * ratio));
        // The cache is checked by size alone, so a replaced previewPainter shows only after
        // previewCache has been reset or the size changes.
        if (previewCache.isNull() || previewCache.size() != dev) {
            previewCache = QPixmap(dev);
            previewCache.setDevicePixelRatio(ratio);
            previewCache.fill(Qt::transparent);
            QPainter pp(&previewCache);
            pp.setRenderHint(QPainter::Antialiasing);
            previewPainter(pp, QRect(0, 0, box.width(), box.height()));
        }
        p.drawPixmap(box.topLeft(), previewCache);
    } else {
        p.fillRect(box, QColor(217, 217, 217));
        p.setPen(QColor(42, 42, 42));
        p.setFont(makeUiFont(std::clamp(box.height() / 7, 13, 22), 400, false));
        p.drawText(box.adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap, placeholder);
    }
    p.restore();
}

} // namespace browsernav
