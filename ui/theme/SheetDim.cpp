/*
 * Darkens a sheet's host window and animates the sheet in and out. placeSheet puts a Dim over the
 * host, registers it in sheetDims and starts rollIn; sheetHidden takes it out of that table and
 * starts fadeOutAndGo. Both run through animate: the first paintEvent of a roll-in starts the
 * clock, tick turns elapsed time into progress, and paintEvent and paintCard derive dim strength
 * and card position from it. finish then runs the completion. Large frames over a frozen backdrop
 * are split into bands across threads, which read the Dim's state while the GUI thread waits.
 */
#include "ui/theme/SheetDim.h"

#include "ui/theme/UiPrefs.h"
#include "ui/theme/WindowChrome.h"

#include <QBackingStore>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QTransform>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace uisheet::detail {

namespace {

constexpr int kEntranceMs = 170;
constexpr int kEntranceRise = 18;
constexpr int kRollInMs = 320;
// Scaled by the progress reached: a sheet fully in place leaves in 210 ms, one caught at 0.5 in
// 105 ms.
constexpr int kExitMsPerUnit = 210;
constexpr int kShowDimMs = 160;
constexpr int kSettleMs = 120;
constexpr int kRollInSafetyMs = 600; // a roll-in whose Dim never painted still ends
// undimTable has this alpha built in as 140/255 and 115/255, so a change here must be made there
// too.
constexpr int kDimAlpha = 140;
// Rows below the sheet that tick repaints along with it, so the shadow is refreshed too.
constexpr int kShadowBand = 32;
// buildCard adds this margin on every side to hold the shadow, and paintCard subtracts it again so
// the sheet itself lands on sheetRect.
constexpr int kCardMargin = 8;

// Rounds to the nearest alpha: level 0.25 gives 35, level 1 gives the full 140.
int dimAlphaAt(double level)
{
    return int(level * kDimAlpha + 0.5);
}

// The Dim starts at the host's top left corner, so host coordinates serve as Dim coordinates.
QRect dimTargetRect(QWidget* host, QWidget* s, const QPoint& global)
{
    return QRect(host->mapFromGlobal(global), s->size());
}

constexpr int kBands = 4;
constexpr qint64 kBandedPixels = 512 * 1024; // smaller areas are not worth the threads

QThreadPool& bandPool()
{
    static QThreadPool pool;
    // One thread fewer than there are bands, because the painting thread does band 0 itself.
    pool.setMaxThreadCount(kBands - 1);
    return pool;
}

// Copies the area of `source` (a picture of the whole Dim at the target's
// ratio), lays the dim of `dimAlpha` (none when not above 0) over it and then
// `overlay` (in the Dim's coordinates), in horizontal bands painted on
// several threads straight into the image the painter paints on: the same
// raster operations as painting it in one go, only split. False when the
// target is no such image or the area is small; the caller then paints it
// itself.
bool paintInBands(QPainter& painter, const QRect& area, const QImage& source, int dimAlpha,
                  const std::function<void(QPainter&)>& overlay)
{
    // The bands write raw pixels, so this only works when the painter ends in a QImage. Any other
    // paint device goes back to the caller, with nothing painted yet.
    QPaintEngine* engine = painter.paintEngine();
    if (!bandedFrames || !engine || engine->type() != QPaintEngine::Raster || source.isNull())
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* target = static_cast<QImage*>(device);
    const QTransform t = painter.deviceTransform();
    const double scale = t.m11();
    // A shared image would be copied by bits(), and the bands would then paint into the copy. The
    // transform may only scale equally both ways, at the source's ratio, and shift by whole
    // pixels, or source and target pixels would not match one to one.
    if (target->isNull() || !target->isDetached() || t.type() > QTransform::TxScale || t.m22() != scale
        || std::abs(scale - source.devicePixelRatio()) > 1e-9 || std::abs(t.dx() - std::round(t.dx())) > 1e-9
        || std::abs(t.dy() - std::round(t.dy())) > 1e-9)
        return false;
    const QPoint offset(int(std::lround(t.dx())), int(std::lround(t.dy())));
    const double whole = std::round(scale);
    if (std::abs(scale - whole) > 1e-9)
        return false; // a fractional ratio rounds its edges: the painter knows how
    const int k = int(whole);
    // The area in target pixels: at ratio 2 with offset (0, 60), the area (10, 20, 100, 50)
    // becomes (20, 100, 200, 100).
    const QRect deviceArea = QRect(area.x() * k, area.y() * k, area.width() * k, area.height() * k).translated(offset);
    QRegion region = QRegion(deviceArea & target->rect());
    // Raw access to the image bypasses the engine's system clip, so it is applied by hand to keep
    // the bands inside the region this paint may touch.
    const QRegion system = engine->systemClip();
    if (!system.isEmpty())
        region &= system;
    // Measured in device pixels over the bounding box: 1024 x 512 just reaches the limit and is
    // banded, 1000 x 500 is not.
    if (qint64(region.boundingRect().width()) * region.boundingRect().height() < kBandedPixels)
        return false;
    // Every pixel to paint must come from inside the picture.
    if (!source.rect().contains(region.boundingRect().translated(-offset)))
        return false;

    const QRect bounds = region.boundingRect();
    // Taken once, before the threads start, so that they share one plain pointer and none of them
    // calls bits() on the image.
    uchar* bits = target->bits();
    const qsizetype line = target->bytesPerLine();
    const QColor dim = dimColour(std::max(0, dimAlpha));
    auto band = [&](int index) {
        // Multiplying before dividing spreads the remainder without gaps or overlaps: 10 rows
        // split into 0-1, 2-4, 5-6 and 7-9.
        const int y0 = bounds.top() + bounds.height() * index / kBands;
        const int y1 = bounds.top() + bounds.height() * (index + 1) / kBands;
        if (y1 <= y0)
            return;
        // A view onto the target's own rows, not a copy. Each band has its own QImage and QPainter
        // over separate rows, so no two threads write the same pixel.
        QImage strip(bits + y0 * line, target->width(), y1 - y0, line, target->format());
        QPainter p(&strip);
        // The strip's row 0 is target row y0, hence the shift up by y0 here and for each run
        // below.
        const QRegion mine = (region & QRect(bounds.left(), y0, bounds.width(), y1 - y0)).translated(0, -y0);
        p.setClipRegion(mine);
        // In runs of 64 rows, so the dim finds the rows it darkens still in the cache.
        for (const QRect& r : region & QRect(bounds.left(), y0, bounds.width(), y1 - y0)) {
            for (int y = r.top(); y <= r.bottom(); y += 64) {
                const QRect run(r.left(), y, r.width(), std::min(64, r.bottom() + 1 - y));
                const QRect here = run.translated(0, -y0);
                p.drawImage(here, source, run.translated(-offset)); // pixel for pixel, whatever its ratio
                if (dimAlpha > 0)
                    p.fillRect(here, dim);
            }
        }
        if (overlay) {
            // Maps the Dim's coordinates onto the strip: at ratio 2 with no offset and y0 = 500,
            // Dim row 250 falls on strip row 0. The clip set above stays in force, so the overlay
            // cannot leave its band.
            p.setTransform(QTransform(k, 0, 0, k, offset.x(), offset.y() - y0));
            overlay(p);
        }
    };
    // The workers use band and done by reference on this stack frame, so the function must not
    // return before all three have released. The wait also keeps the GUI thread from changing the
    // Dim while overlay reads it.
    QSemaphore done;
    QThreadPool& pool = bandPool();
    for (int i = 1; i < kBands; ++i)
        pool.start([&band, &done, i] {
            band(i);
            done.release();
        });
    band(0);
    done.acquire(kBands - 1);
    return true;
}

} // namespace

bool bandedFrames = true;

int frameIntervalMs(double refreshHz)
{
    const double rate = refreshHz > 0.0 ? refreshHz : 60.0;
    // Truncates: 60 Hz gives 16 ms, 144 Hz gives 6 and 240 Hz gives 4. A slow 30 Hz display is
    // still ticked every 16 ms.
    int ms = std::min(int(1000.0 / rate), 16);
    if (ms < 5)
        ms = 4;
    return ms;
}

QColor dimColour(int alpha)
{
    // backdropGrab builds its undim tables from the same 4, 7 and 9; the two places must agree or
    // the restored picture is tinted.
    return QColor(4, 7, 9, alpha);
}

DimPaintStats& dimPaintStats()
{
    static DimPaintStats stats;
    return stats;
}

// The widget pointer serves as a key only. An entry whose Dim has been deleted reads as null
// through its QPointer, so callers must check the value.
QHash<QWidget*, QPointer<Dim>>& sheetDims()
{
    static QHash<QWidget*, QPointer<Dim>> dims;
    return dims;
}

Dim::Dim(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    // Mouse events go through to the widgets below, so the Dim alone does not block input to the
    // host.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    if (window)
        setGeometry(window->rect());
    frameTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frameTimer, &QTimer::timeout, this, [this] { tick(); });
    raise();
    show();
}

Dim::~Dim() = default;

// A completion still pending from an earlier run is dropped without being called, which is how an
// exit cancels an unfinished roll-in. With duration 0 the new completion runs before this returns.
void Dim::animate(double fromValue, double toValue, int durationMs, std::function<void()> done)
{
    frameTimer.stop();
    from = fromValue;
    to = toValue;
    duration = std::max(durationMs, 0);
    progress = from;
    completion = std::move(done);
    // An invalid clock makes tick do nothing; paintEvent starts it once the timer is active, so
    // the update() below is what gets the animation going.
    animationClock.invalidate();
    if (duration > 0) {
        const QScreen* screen = this->screen();
        frameTimer.start(frameIntervalMs(screen ? screen->refreshRate() : 0.0));
        update();
        return;
    }
    progress = to;
    update();
    finish();
}

void Dim::finish()
{
    frameTimer.stop();
    // Moved out and cleared before the call: the step may start another animation, whose
    // completion must survive, and a second finish must find nothing to run.
    std::function<void()> step = std::move(completion);
    completion = nullptr;
    if (step)
        step();
}

double Dim::easedValue() const
{
    if (closing)
        return QEasingCurve(QEasingCurve::OutQuad).valueForProgress(progress);
    // At progress 0.25 the curve is read at 0.5 and gives 0.875; from progress 0.5 on the backdrop
    // is at full dim while the card still moves.
    return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::min(1.0, 2.0 * progress));
}

void Dim::rollIn(QWidget* s, const QPixmap& picture, const QRect& rect, std::function<void()> done)
{
    sheet = s;
    // Must be set before buildCard, which takes the card's size from sheetRect and not from the
    // picture.
    sheetRect = rect;
    sheetPicture = picture;
    buildCard(picture);
    setBackdrop(m_window ? backdropGrab(m_window, false) : QPixmap());
    auto ended = [this, done = std::move(done)] {
        // The host may have moved or the sheet changed size during the roll-in. Place and picture
        // are brought in line before done runs, so the real sheet appears exactly over its
        // picture.
        if (sheet && sheet->isVisible()) {
            const QPoint place = mapToGlobal(sheetRect.topLeft());
            if (place != sheet->geometry().topLeft())
                moveFrameAware(sheet, place);
            if (sheetRect.size() != sheet->size()) {
                sheetRect.setSize(sheet->size());
                sheetPicture = sheet->grab();
                buildCard(sheetPicture);
                update();
            }
        }
        if (done)
            done();
        // Frozen pictures are kept a little longer, until the real sheet has had time to show,
        // then released; from there on the Dim is a translucent fill over the live host. An exit
        // begun in the meantime still needs them, hence the check on closing.
        QTimer::singleShot(kSettleMs, this, [this] {
            if (closing)
                return;
            card = QImage();
            cardDark = QImage();
            setBackdrop(QPixmap());
            update();
        });
    };
    animate(0.0, 1.0, kRollInMs, std::move(ended));
    // A Dim that never paints never starts its clock: end the roll-in anyway,
    // so a modal sheet cannot stay invisible.
    QTimer::singleShot(kRollInSafetyMs, this, [this] {
        // A pending completion means the roll-in is still running. If the first paint came only
        // after 400 ms, the animation is cut short here at 600 ms and jumps to its end state.
        if (closing || !completion)
            return;
        progress = to;
        update();
        finish();
    });
}

void Dim::fadeOutAndGo(const QPixmap& picture, const QRect& rect)
{
    if (closing)
        return;
    if (!uiprefs::current().animatePanels) {
        closing = true;
        deleteLater();
        return;
    }
    // Both are read before closing is set, because closing switches easedValue to another curve.
    const double t0 = progress;
    const double lv = easedValue();
    closing = true;
    frameTimer.stop();
    // After the roll-in has settled the backdrop is gone and the window's store holds the host
    // under the dim. Undimming assumes full strength, so it is done only at that level; otherwise
    // the exit fades a plain fill.
    if (backdropImage.isNull() && lv >= 0.999 && m_window)
        setBackdrop(backdropGrab(m_window, true));
    if (!picture.isNull() && rect.isValid()) {
        sheetRect = rect;
        sheetPicture = picture;
        buildCard(picture);
    }
    animate(t0, 0.0, int(t0 * kExitMsPerUnit + 0.5), [this] { deleteLater(); });
    // The exit's time counts from here instead of from its first paint, and repaint() draws the
    // first frame at once, so the picture takes the hidden sheet's place without waiting for the
    // event loop.
    if (!animationClock.isValid())
        animationClock.start();
    repaint();
}

void Dim::buildCard(const QPixmap& picture)
{
    card = QImage();
    cardDark = QImage();
    if (picture.isNull())
        return;
    // A 400 x 300 sheet gives a 416 x 316 card; at fractional ratios the pixel size is rounded up
    // so no edge is lost.
    const QSizeF size(sheetRect.width() + 2 * kCardMargin, sheetRect.height() + 2 * kCardMargin);
    const double dpr = devicePixelRatioF();
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(kCardMargin, kCardMargin, sheetRect.width(), sheetRect.height());
        p.setPen(Qt::NoPen);
        // Six faint rounded boxes, from 6 px to 1 px larger than the sheet and 3 px lower, overlap
        // and so add up to a shadow that is darkest near the sheet.
        for (int n = 6; n >= 1; --n) {
            p.setBrush(QColor(0, 0, 0, 10));
            p.drawRoundedRect(box.adjusted(-n, 3 - n, n, n + 3), n + 8, n + 8);
        }
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        p.setClipPath(clip);
        p.drawPixmap(box, picture, QRectF(picture.rect()));
    }
    cardDark = image.copy();
    {
        QPainter p(&cardDark);
        // SourceAtop keeps the card's own alpha, so the darkening leaves the transparent corners
        // and margin clear.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(QRectF(QPointF(0, 0), size), QColor(0, 0, 0, 110));
    }
    card = image;
}

void Dim::setBackdrop(const QPixmap& picture)
{
    backdropImage = picture;
    dimmedImage = QPixmap();
    if (!picture.isNull()) {
        // The full dim is blended in once here, so that frames at full strength need a single copy
        // and no blending.
        dimmedImage = picture.copy();
        QPainter p(&dimmedImage);
        const double dpr = picture.devicePixelRatio();
        p.fillRect(QRectF(0, 0, picture.width() / dpr, picture.height() / dpr), dimColour(kDimAlpha));
    }
    // With a backdrop every pixel is covered and Qt need not paint the host beneath. Without one
    // the fill is translucent and the host must be painted first, so the attribute has to follow
    // the picture.
    setAttribute(Qt::WA_OpaquePaintEvent, !picture.isNull());
}

void Dim::setSheet(QWidget* s)
{
    sheet = s;
    if (!s)
        return;
    const QRect rect(mapFromGlobal(s->geometry().topLeft()), s->size());
    setSheetPicture(s->grab(), rect);
}

void Dim::setSheetPicture(const QPixmap& picture, const QRect& rect)
{
    sheetPicture = picture;
    sheetRect = rect;
}

// Hiding and showing the Dim around the grab keeps its own dim from being captured and then
// applied a second time.
void Dim::rebuildBackdrop(const QPixmap& picture)
{
    if (!picture.isNull()) {
        setBackdrop(picture);
    } else if (m_window) {
        // Grab the window without this backdrop on it.
        const bool wasVisible = isVisible();
        if (wasVisible)
            setVisible(false);
        setBackdrop(m_window->grab());
        if (wasVisible)
            setVisible(true);
    }
}

// Calls are not merged: each starts its own timer and leads to its own settle.
void Dim::contentChanged()
{
    settling = true;
    QTimer::singleShot(kSettleMs, this, [this] { settle(); });
}

void Dim::tick()
{
    if (!animationClock.isValid())
        return;
    const double before = easedValue();
    // 80 ms into a 320 ms run gives t = 0.25. Progress comes from the clock and not from counting
    // ticks, so late ticks skip ahead and do not stretch the animation.
    const double t = duration > 0 ? std::min(1.0, double(animationClock.nsecsElapsed()) / (double(duration) * 1e6)) : 1.0;
    progress = from + (to - from) * t;

    if (!closing && sheet && !sheetPicture.isNull() && sheet->size() != sheetRect.size()) {
        // The sheet grew or shrank while it opened: keep it centred under its top.
        QWidget* s = sheet.data();
        // The distance from the frame to the client area. move() places the frame, while sheetRect
        // and the picture describe the client area.
        const QPoint clientOffset = s->geometry().topLeft() - s->frameGeometry().topLeft();
        const QPoint client = mapToGlobal(QPoint((width() - s->width()) / 2, sheetRect.top()));
        s->move(client - clientOffset);
        sheetHome.setX(client.x() - clientOffset.x());
        sheetRect = QRect(mapFromGlobal(client), s->size());
        sheetPicture = s->grab();
        buildCard(sheetPicture);
        update();
    } else {
        const double after = easedValue();
        // While the dim level changes the whole Dim is repainted. Once it stands still, as in the
        // second half of a roll-in, only the rows of the sheet and its shadow are.
        if (std::abs(after - before) > 0.0001)
            update();
        else if (sheetRect.isValid())
            update(QRect(0, sheetRect.top(), width(), sheetRect.height() + kShadowBand));
        else
            update();
    }

    // Kept last, since the completion may start another animation or schedule the Dim's deletion.
    if (t >= 1.0)
        finish();
}

void Dim::settle()
{
    settling = false;
    if (closing)
        return;
    backdropImage = QPixmap();
    dimmedImage = QPixmap();
    rebuildBackdrop(QPixmap());
    update();
}

void Dim::paintEvent(QPaintEvent* event)
{
    // Only a running animation starts the clock; a paint of a Dim at rest leaves it alone.
    if (frameTimer.isActive() && !animationClock.isValid())
        animationClock.start();
    QElapsedTimer stopwatch;
    stopwatch.start();

    const QRect area = event->rect();
    QPainter p(this);
    p.setClipRect(area);
    const double a = easedValue();
    if (backdropImage.isNull()) {
        p.fillRect(area, dimColour(dimAlphaAt(a)));
    } else {
        const double dpr = backdropImage.devicePixelRatio();
        // Source rectangles count in the picture's pixels: at ratio 2, an area 100 wide reads 200
        // pixels.
        const QRectF source(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr);
        const bool dimmed = a >= 0.999 && !dimmedImage.isNull();
        std::function<void(QPainter&)> overlay;
        if (!card.isNull() && sheetRect.isValid())
            overlay = [this, area](QPainter& band) { paintCard(band, area); };
        // The ready dimmed picture goes with -1 so that it is not darkened again. When the bands
        // refuse the job, the branches below paint the same frame on this thread.
        if (paintInBands(p, area, dimmed ? dimmedImage.toImage() : backdropImage.toImage(),
                         dimmed ? -1 : dimAlphaAt(a), overlay)) {
            overlay = nullptr; // painted with the bands
        } else if (dimmed) {
            p.drawPixmap(QRectF(area), dimmedImage, source);
        } else {
            p.drawPixmap(QRectF(area), backdropImage, source);
            p.fillRect(area, dimColour(dimAlphaAt(a)));
        }
        if (overlay)
            overlay(p);
    }
    // The card over a plain fill; with a backdrop it has already been drawn above, either in the
    // bands or by the overlay call.
    if (backdropImage.isNull() && !card.isNull() && sheetRect.isValid())
        paintCard(p, area);

    const std::int64_t ns = stopwatch.nsecsElapsed();
    DimPaintStats& stats = dimPaintStats();
    ++stats.paints;
    stats.totalNs += ns;
    stats.longestNs = std::max(stats.longestNs, ns);
}

void Dim::paintCard(QPainter& p, const QRect& area)
{
    const double eased = QEasingCurve(closing ? QEasingCurve::InOutQuad : QEasingCurve::OutQuart).valueForProgress(progress);
    const double q = 1.0 - eased;
    const QRectF r(sheetRect);
    const double top = r.top();
    QTransform transform;
    // Steps apply to a point in reverse order: first it is shifted up, then rotated about the
    // middle of the top edge.
    transform.translate(r.center().x(), top);
    transform.rotate(-62.0 * q, Qt::XAxis);
    transform.translate(-r.center().x(), -top);
    transform.translate(0, -(r.height() + 16) * q);

    p.save();
    // Cuts off what lies above the top edge, so the card seems to come out of it. It must
    // intersect and not replace the clip, or a band would paint beyond its rows.
    p.setClipRect(QRect(0, int(top), width(), height() - int(top)).intersected(area), Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpr = card.devicePixelRatio();
    const int step = std::max(1, int(std::lround(2 * dpr)));
    const double left = r.left() - kCardMargin;
    const double right = r.left() + r.width() + kCardMargin + 1;
    // Approximates the perspective with thin slices, 2 logical pixels each. Every slice is drawn
    // as an upright rectangle between the averaged corners of its mapped shape, so each drawImage
    // only scales.
    for (int f = 0; f < card.height(); f += step) {
        const int f2 = std::min(f + step, card.height());
        const double y1 = top - kCardMargin + f / dpr;
        const double y2 = top - kCardMargin + f2 / dpr;
        const QPointF tl = transform.map(QPointF(left, y1));
        const QPointF tr = transform.map(QPointF(right, y1));
        const QPointF bl = transform.map(QPointF(left, y2));
        const QPointF br = transform.map(QPointF(right, y2));
        const double bottom = (bl.y() + br.y()) / 2;
        const double stripTop = (tl.y() + tr.y()) / 2;
        // Slices wholly above the top edge or outside the area are skipped; in a banded frame the
        // area is still the whole frame and the clip does the rest.
        if (top >= bottom || stripTop >= area.bottom() + 1 || area.top() >= bottom)
            continue;
        const QRectF target(QPointF((tl.x() + bl.x()) / 2, stripTop), QPointF((tr.x() + br.x()) / 2, bottom));
        const QRectF source(0, f, card.width(), f2 - f);
        p.drawImage(target, card, source);
        // The dark copy fades out as the card settles, as if the light grew on it; near the end it
        // would not be visible and is left out.
        if (q > 0.004) {
            p.setOpacity(q);
            p.drawImage(target, cardDark, source);
            p.setOpacity(1.0);
        }
    }
    p.restore();
    // A 16 px shade under the top edge, fading with q: alpha 60 at q = 0.5, none once the sheet is
    // in place.
    if (q > 0) {
        QLinearGradient shade(QPointF(0, top), QPointF(0, top + 16));
        shade.setColorAt(0, QColor(0, 0, 0, int(q * 120)));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(r.left() - 8, top, r.width() + 16, 16), shade);
    }
}

// Inverts the dim's blend for one channel. With v = 9, a stored 50 gives (50 - 4.94) / 0.451,
// about 99.9, so 100. One stored step spans about 2.2 original ones, so the result is close but
// not exact.
std::array<std::uint8_t, 256> undimTable(int v)
{
    std::array<std::uint8_t, 256> table {};
    for (int j = 0; j < 256; ++j) {
        const long value = std::lround((j - v * 0.5490196078431373) / 0.4509803921568627);
        table[j] = std::uint8_t(std::clamp<long>(value, 0, 255));
    }
    return table;
}

// Copies what the window last painted instead of rendering it again, so a Dim already painted
// there is included; undim is meant for that case. Every failure gives a null pixmap, which
// setBackdrop takes as no backdrop.
QPixmap backdropGrab(QWidget* widget, bool undim)
{
    if (!widget)
        return QPixmap();
    QWidget* w = widget->window();
    QBackingStore* store = w->backingStore();
    if (!store)
        return QPixmap();
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return QPixmap();
    const QImage& image = *static_cast<QImage*>(device);
    if (image.isNull())
        return QPixmap();
    const double r = w->devicePixelRatioF();
    const QPoint o = widget->mapTo(w, QPoint(0, 0));
    auto rnd = [](double x) { return int(std::lround(x)); };
    const QRect source(rnd(o.x() * r), rnd(o.y() * r), rnd(widget->width() * r), rnd(widget->height() * r));
    // Two pixels of difference are allowed for rounding at fractional ratios; more means the store
    // does not fit the window's present size.
    if (std::abs(image.width() - rnd(w->width() * r)) > 2 || std::abs(image.height() - rnd(w->height() * r)) > 2
        || !image.rect().contains(source))
        return QPixmap();
    QImage copy = image.copy(source);
    if (undim) {
        // Format_RGB32 gives one QRgb per pixel, which the direct scan line access below relies
        // on.
        copy = copy.convertToFormat(QImage::Format_RGB32);
        static const auto red = undimTable(4), green = undimTable(7), blue = undimTable(9);
        for (int y = 0; y < copy.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb c = line[x];
                line[x] = qRgb(red[qRed(c)], green[qGreen(c)], blue[qBlue(c)]);
            }
        }
    }
    copy.setDevicePixelRatio(r);
    return QPixmap::fromImage(std::move(copy));
}

void moveFrameAware(QWidget* window, const QPoint& point)
{
    if (!window)
        return;
    // The frame's size is read after a first move. With an 8 px border and a 30 px title bar the
    // offset is (-8, -30), and the second move shifts the frame by that so the client area starts
    // at point.
    window->move(point);
    const QPoint offset = window->pos() - window->geometry().topLeft();
    if (!offset.isNull())
        window->move(point + offset);
}

void showDim(Dim* dim)
{
    if (dim)
        dim->animate(0.0, 1.0, uiprefs::current().animatePanels ? kShowDimMs : 0, nullptr);
}

QWidget* sheetHost(QWidget* s)
{
    if (!s || !s->parentWidget())
        return nullptr;
    QWidget* host = s->parentWidget()->window();
    if (!host || host == s || !host->isVisible() || host->isMinimized())
        return nullptr;
    return host;
}

// A 400 px sheet on a 1000 px host at x = 200 goes to x = 500; on the fallback area it goes to
// (440, 160).
QPoint sheetTarget(QWidget* host, int sheetWidth, const QRect& screenArea)
{
    if (host) {
        const QPoint h = host->mapToGlobal(QPoint(0, 0));
        return QPoint(h.x() + (host->width() - sheetWidth) / 2, h.y());
    }
    const QRect g = screenArea.isValid() ? screenArea : QRect(0, 0, 1280, 800);
    return QPoint(g.x() + (g.width() - sheetWidth) / 2, g.y() + g.height() / 5);
}

QPoint sheetPlace(QWidget* s)
{
    QWidget* window = s && s->parentWidget() ? s->parentWidget()->window() : nullptr;
    if (!window)
        return s ? s->pos() : QPoint();
    const QPoint top = window->mapToGlobal(QPoint((window->width() - s->width()) / 2, 0));
    const QPoint clientOffset = s->geometry().topLeft() - s->frameGeometry().topLeft();
    return top - clientOffset;
}

Dim* dimOf(QWidget* s)
{
    return s ? sheetDims().value(s).data() : nullptr;
}

void slideInStep(const QPointer<QWidget>& s, const QPoint& place, double v)
{
    if (!s)
        return;
    // Halfway, at v = 0.5, the sheet is 9 px above its place. place is a frame position, as move()
    // expects.
    s->move(place.x(), place.y() - int((1.0 - v) * kEntranceRise));
    s->setWindowOpacity(v);
}

void placeSheet(QWidget* s)
{
    if (!s || !s->isVisible())
        return;
    windowchrome::roundCorners(s, false);
    QWidget* host = sheetHost(s);
    const bool animate = uiprefs::current().animatePanels;

    // Wayland does not let a client position its own top-level windows, so the sheet is only made
    // opaque over a plain dim, with no move and no roll-in.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (host && !dimOf(s)) {
            auto* dim = new Dim(host);
            sheetDims().insert(s, dim);
            showDim(dim);
        }
        s->setWindowOpacity(1.0);
        return;
    }

    QRect area;
    if (!host) {
        const QScreen* screen = s->screen() ? s->screen() : QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    const QPoint target = sheetTarget(host, s->width(), area);

    if (host && !dimOf(s)) {
        auto* dim = new Dim(host);
        sheetDims().insert(s, dim);
        // Uses s only as a key, since the widget is already being destroyed. With dim as context
        // the connection ends when the Dim goes first.
        QObject::connect(s, &QObject::destroyed, dim, [dim, s] {
            sheetDims().remove(s);
            dim->deleteLater();
        });
        moveFrameAware(s, target);
        // Read after the move, so it holds the frame's resting place, which tick later adjusts
        // when the sheet's width changes.
        dim->sheetHome = s->pos();
        const QPixmap picture = animate ? s->grab() : QPixmap();
        // With animations off, or when nothing could be grabbed, the host is dimmed without a card
        // and the sheet shows at once.
        if (picture.isNull()) {
            showDim(dim);
            s->setWindowOpacity(1.0);
            return;
        }
        QPointer<QWidget> guarded(s);
        dim->rollIn(s, picture, dimTargetRect(host, s, target), [guarded] {
            // The sheet may have been hidden or destroyed during the roll-in; then its opacity is
            // left alone.
            if (guarded && guarded->isVisible())
                guarded->setWindowOpacity(1.0);
        });
        return;
    }

    // No host, or shown again while its Dim lives: slide in.
    if (!animate) {
        moveFrameAware(s, target);
        s->setWindowOpacity(1.0);
        return;
    }
    moveFrameAware(s, target);
    const QPoint place = s->pos();
    QPointer<QWidget> guarded(s);
    auto* entrance = new QVariantAnimation(s);
    entrance->setStartValue(0.0);
    entrance->setEndValue(1.0);
    entrance->setDuration(kEntranceMs);
    entrance->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(entrance, &QVariantAnimation::valueChanged, s, [guarded, place](const QVariant& v) {
        slideInStep(guarded, place, v.toDouble());
    });
    // Applies the first step before the animation starts, so the sheet does not flash at full
    // opacity in its final place.
    slideInStep(guarded, place, 0.0);
    entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

void sheetHidden(QWidget* s)
{
    // Takes the entry out first: if the sheet is shown again during the exit, placeSheet finds no
    // Dim and creates a new one. A null or unknown sheet yields a null Dim and returns before s is
    // used.
    QPointer<Dim> dim = sheetDims().take(s);
    if (!dim)
        return;
    QPixmap picture;
    QRect rect;
    if (uiprefs::current().animatePanels && dim->parentWidget()) {
        picture = s->grab();
        rect = QRect(dim->parentWidget()->mapFromGlobal(s->geometry().topLeft()), s->size());
    }
    dim->fadeOutAndGo(picture, rect);
}

// A sheet whose Dim is alive gets no second one from placeSheet; off Wayland it is moved and
// slides in again.
void followStep(const QPointer<QWidget>& s)
{
    placeSheet(s ? s.data() : nullptr);
}

} // namespace uisheet::detail
