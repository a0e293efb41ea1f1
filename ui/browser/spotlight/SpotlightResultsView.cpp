// The result list: rows under group headers with a sliding highlight, hover
// glows and smooth scrolling, and the detail panel of the current row that
// crossfades when the row changes.
#include "ui/browser/spotlight/SpotlightViews.h"

#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/kit/UiMotion.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace spotlight {

namespace {

// Shows a list on the left and the details of its current row on the right, both painted by one
// widget. setRows and setCurrent choose the row, syncDetail turns that into a crossfade, and the
// pulse's step advances scroll, highlight, glows, reveal and fade and asks for repaints of the
// parts concerned. m_scroll is the exact position and m_applied the whole-pixel offset that rowAt
// and paintEvent use, so the two are brought together only in applyScroll and step. Rows hold
// entry indices, which calls.entryAt resolves.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

bool fullRepaint()
{
    // The environment is looked up once, on the first call, so setting the variable later has no
    // effect. When it is set, applyScroll repaints the list instead of shifting its pixels.
    static const bool full = qEnvironmentVariableIsSet("MORVELLAN_SPOTLIGHT_FULL_REPAINT");
    return full;
}

const QString kDot = QStringLiteral("  \u00B7  ");

} // namespace

ResultsView::ResultsView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pulse = std::make_unique<Pulse>(this, [this](double dt) { return step(dt); });
}

ResultsView::~ResultsView()
{
    // Ends the pulse while everything its callback reaches through this still exists.
    m_pulse.reset();
}

bool ResultsView::event(QEvent* e)
{
    const bool done = QWidget::event(e);
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return done;
}

void ResultsView::kick()
{
    m_pulse->kick();
}

int ResultsView::listWidth() const
{
    // The list takes 43 percent within limits: a width of 905 gives 389, 600 gives 300 and 1200
    // gives 440.
    return std::clamp(int(width() * 0.43), 300, 440);
}

int ResultsView::rowHeight(int row) const
{
    return rows[row].header ? 28 : 50;
}

int ResultsView::rowTop(int row) const
{
    int y = 10;
    // Tops are in content coordinates, before scrolling. After a header and one row the next top
    // is 10 + 28 + 50 = 88. Passing rows.size() gives the end of the last row, which contentHeight
    // relies on.
    for (int i = 0; i < row && i < rows.size(); ++i)
        y += rowHeight(i);
    return y;
}

int ResultsView::contentHeight() const
{
    return rowTop(int(rows.size())) + 10;
}

void ResultsView::recomputeMaximum()
{
    m_maximum = std::max(0, contentHeight() - height());
    m_scroll = std::clamp(m_scroll, 0.0, m_maximum);
    m_target = std::clamp(m_target, 0.0, m_maximum);
}

int ResultsView::rowAt(const QPoint& at) const
{
    if (at.x() > listWidth())
        return -1;
    // m_applied is what is on screen, while m_scroll may already be a fraction further, so hits
    // are tested against the former.
    int y = 10 - m_applied;
    for (int i = 0; i < rows.size(); ++i) {
        const int h = rowHeight(i);
        if (at.y() >= y && at.y() < y + h)
            return rows[i].header ? -1 : i;
        y += h;
    }
    return -1;
}

void ResultsView::setRows(const QList<Row>& r)
{
    rows = r;
    recomputeMaximum();
    // A new list starts at the top, and applyScroll brings m_applied along before anything is
    // painted or hit.
    m_scroll = m_target = 0;
    applyScroll();
    m_current = m_hover = -1;
    // Glows are keyed by row index and would light up unrelated rows of the new list.
    m_glow.clear();
    for (int i = 0; i < rows.size(); ++i)
        if (!rows[i].header) {
            m_current = i;
            break;
        }
    kick();
    syncDetail();
    update();
    if (calls.selectionChanged)
        calls.selectionChanged();
}

void ResultsView::syncDetail()
{
    // Comparing entries rather than rows means that a new list whose first hit is the same plug-in
    // leaves the detail panel alone.
    const int e = m_current >= 0 && m_current < rows.size() ? rows[m_current].entry : -1;
    if (e == m_detail)
        return;
    m_previousDetail = m_detail;
    m_detail = e;
    // With nothing shown before there is nothing to fade from, so the first detail appears at
    // once.
    m_crossfade = m_previousDetail == -1 ? 1.0 : 0.0;
}

void ResultsView::setCurrent(int row)
{
    if (row < 0 || row >= rows.size() || rows[row].header)
        return;
    m_current = row;
    const int a = rowTop(row);
    // When the row sits right under a header, the header is brought into view with it.
    const int b = row > 0 && rows[row - 1].header ? 28 : 0;
    // The checks use m_target, not m_scroll, so quick key presses build on where the list is
    // heading. In a view 400 px high, a row at 500 sets the target to 158, which leaves 8 px below
    // the row.
    if (m_target > a - b)
        m_target = std::clamp(double(a - b - 4), 0.0, m_maximum);
    else if (a + 50 > height() + m_target)
        m_target = std::clamp(double(a - height() + 58), 0.0, m_maximum);
    syncDetail();
    kick();
    update();
    if (calls.selectionChanged)
        calls.selectionChanged();
}

void ResultsView::restartReveal()
{
    ++reveals;
    m_reveal = 0;
    kick();
    update();
}

void ResultsView::clearRowCache()
{
    // Cache keys hold an entry's index, not its name, maker or format, so the cache has to be
    // cleared when those change behind the same index.
    ++cacheClears;
    m_textCache.clear();
    update();
}

void ResultsView::applyScroll()
{
    const int offset = int(std::lround(m_scroll));
    if (offset == m_applied)
        return;
    const int change = offset - m_applied;
    m_applied = offset;
    const QRect list(0, 0, listWidth(), height());
    // Shifting pixels leaves only the newly exposed strip to paint: going from 40 to 55 moves the
    // list up by 15 px. During the reveal the rows change opacity everywhere, and after a jump of
    // a full height or more no old pixels are left to reuse.
    if (!fullRepaint() && m_reveal >= 1 && std::abs(change) < height())
        scroll(0, -change, list);
    else
        update(list);
}

bool ResultsView::step(double dt)
{
    const bool animate = uiprefs::current().animatePanels;
    // Without animation a step of 10.0 finishes the 0.2 s reveal and the 0.16 s crossfade in a
    // single call; scrolling still uses dt.
    const double d = animate ? dt : 10.0;
    const double oldScroll = m_scroll;
    m_scroll = uikit::approach(m_scroll, m_target, dt, 0.06, 0.3);
    // The state before the step is kept because the step that reaches 1 must still be painted.
    const bool wasRevealing = m_reveal < 1;
    const bool wasFading = m_crossfade < 1;
    m_reveal = std::min(1.0, m_reveal + d / 0.2);
    m_crossfade = std::min(1.0, m_crossfade + d / 0.16);
    const double oldHighlight = m_highlightY;
    if (m_current < 0)
        m_highlightY = -1;
    else if (m_highlightY < 0)
        m_highlightY = rowTop(m_current);
    else
        m_highlightY = uikit::approach(m_highlightY, rowTop(m_current), d, 0.045, 0.3);
    const bool hadGlow = !m_glow.isEmpty();
    for (auto it = m_glow.begin(); it != m_glow.end();) {
        const bool hovered = it.key() == m_hover;
        it.value() = uikit::approach(it.value(), hovered ? 1.0 : 0.0, d, hovered ? 0.04 : 0.09, 0.01);
        if (it.value() <= 0 && !hovered)
            it = m_glow.erase(it);
        else
            ++it;
    }
    // Until busyUntil both panes are repainted at every step, even if nothing moves.
    const bool busy = clockMs() < busyUntil;
    const bool highlightMoved = m_highlightY != oldHighlight;
    const bool moving = m_scroll != oldScroll || m_scroll != m_target || m_reveal < 1 || m_crossfade < 1
                        || highlightMoved || (m_current >= 0 && m_highlightY != rowTop(m_current));
    if (wasRevealing || m_reveal < 1) {
        // The whole widget is repainted here, so the offset can be taken over directly without
        // shifting any pixels.
        m_applied = int(std::lround(m_scroll));
        update();
    } else {
        applyScroll();
        if (highlightMoved || hadGlow || busy)
            update(QRect(0, 0, listWidth(), height()));
        if (wasFading || m_crossfade < 1 || busy)
            update(QRect(listWidth() + 1, 0, width() - listWidth() - 1, height()));
    }
    // The last paint found the picture missing. Repainting the detail and returning true keeps
    // asking for it until it arrives.
    const bool waiting = m_detailWaiting;
    if (waiting)
        update(QRect(listWidth() + 1, 0, width() - listWidth() - 1, height()));
    return moving || hadGlow || busy || waiting;
}

void ResultsView::resizeEvent(QResizeEvent*)
{
    recomputeMaximum();
    // Row text is cached for one width, so images made before the resize may no longer be used.
    m_textCache.clear();
}

void ResultsView::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (row < 0)
        return;
    // The row becomes current first, for any button, so a context menu opens on the selected row.
    setCurrent(row);
    if (event->button() == Qt::RightButton && calls.contextMenu)
        calls.contextMenu(rows[row].entry, event->globalPosition().toPoint());
}

void ResultsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && event->button() == Qt::LeftButton && calls.activate)
        calls.activate(rows[row].entry);
}

void ResultsView::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (row == m_hover)
        return;
    m_hover = row;
    if (row >= 0 && !m_glow.contains(row))
        m_glow.insert(row, 0.0);
    kick();
}

void ResultsView::leaveEvent(QEvent*)
{
    m_hover = -1;
    kick();
}

void ResultsView::wheelEvent(QWheelEvent* event)
{
    // Accepted before the position check, so that wheel turns over the detail panel don't pass on
    // to the parent either.
    event->accept();
    if (event->position().x() > listWidth())
        return;
    wheelScroll(m_scroll, m_target, m_maximum, event, 150);
    kick();
    applyScroll();
}

void ResultsView::paintIcon(QPainter& p, const Entry& e, const QRectF& r, double opacity)
{
    p.save();
    // setOpacity replaces the painter's value rather than multiplying it, so callers pass the
    // reveal already multiplied in.
    p.setOpacity(opacity);
    FinderWorkerPool& pool = finderWorkerPool();
    const QImage picture = pool.requestPicture(e.picturePath, r.size(), devicePixelRatioF(), 4);
    if (!picture.isNull()) {
        p.drawImage(r, e.unavailableReason.isEmpty() ? picture : greyImage(picture));
    } else if (e.picturePath.isEmpty() || pool.hasFailed(e.picturePath)) {
        // Placeholder art stands in only when there is no picture path or loading has failed;
        // while a picture is still on its way the shimmer is drawn instead.
        const QImage art = placeholderArt(e.name, r.size(), devicePixelRatioF(), 4);
        p.drawImage(r, e.unavailableReason.isEmpty() ? art : greyImage(art));
    } else {
        paintShimmer(p, r, 4);
    }
    p.restore();
}

QImage ResultsView::rowTextImage(int row, int w)
{
    const Row& r = rows[row];
    const Entry* e = calls.entryAt ? calls.entryAt(r.entry) : nullptr;
    if (!e)
        return QImage();
    const bool favourite = isFavouritePlugin(e->key);
    const double dpr = devicePixelRatioF();
    // The key holds every state that changes the drawing: note, width, current row, favourite,
    // pixel ratio and theme. A new influence on the look must be added here or old images will be
    // shown.
    const QString key = QString::number(r.entry) + QLatin1Char('|') + r.note + QLatin1Char('|') + QString::number(w)
                        + (row == m_current ? QLatin1Char('s') : QLatin1Char('n'))
                        + (favourite ? QLatin1Char('f') : QLatin1Char('-')) + QString::number(dpr, 'g', 6) + themeKey();
    const auto found = m_textCache.constFind(key);
    if (found != m_textCache.constEnd())
        return *found;
    // The cache is dropped as a whole, so it never holds more than 801 images.
    if (m_textCache.size() > 800)
        m_textCache.clear();
    // The size is in device pixels: 300 wide at a ratio of 1.5 gives 450 by 75. At least one pixel
    // of width is kept, because a painter can't draw on an empty image.
    QImage img(QSize(int(std::ceil(std::max(1, w) * dpr)), int(std::ceil(50 * dpr))), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // x is the right end of the room left for text, and badge and star each take their share. At
    // width 300 a 40 px badge leaves 252, and a star then leaves 232.
    double x = w;
    if (e->format != QLatin1String("Built in")) {
        const QFont font = makeUiFont(10, 400, true);
        const double bw = QFontMetricsF(font).horizontalAdvance(e->format) + 12;
        const QRectF badge(w - bw, 16, bw, 18);
        p.setPen(QPen(role(PaletteRole::border), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(badge.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setFont(font);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(badge, Qt::AlignCenter, e->format);
        x = badge.left() - 8;
    }
    if (favourite) {
        paintStar(p, QRectF(x - 13, 19, 12, 12), QColor(232, 195, 90));
        x -= 20;
    }
    const bool unavailable = !e->unavailableReason.isEmpty();
    const QFont nameFont = makeUiFont(14, 400, true);
    p.setFont(nameFont);
    p.setPen(role(unavailable ? PaletteRole::textMuted
                  : row == m_current ? PaletteRole::textActive
                                     : PaletteRole::textStandard));
    const int room = std::max(0, int(x));
    p.drawText(QRectF(0, 7, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(e->name, Qt::ElideRight, room));
    // The reason for being unavailable takes the maker's place, and the note of a query match
    // follows after a dot.
    QString second = unavailable ? e->unavailableReason : e->maker;
    if (!r.note.isEmpty())
        second = second.isEmpty() ? r.note : second + kDot + r.note;
    const QFont small = makeUiFont(11, 400, true);
    p.setFont(small);
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRectF(0, 27, room, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(small).elidedText(second, Qt::ElideRight, room));
    p.end();
    m_textCache.insert(key, img);
    return img;
}

void ResultsView::paintDetail(QPainter& p, int entry, double x, double drop)
{
    const Entry* e = calls.entryAt ? calls.entryAt(entry) : nullptr;
    if (!e || x <= 0)
        return;
    p.save();
    p.setOpacity(x);
    const int lw = listWidth();
    const QRectF A(lw + 26, drop + 22, width() - lw - 52, height() - 44);
    // 70 px are kept free below the picture for name and facts, unless the panel is so low that
    // the picture's 120 px minimum takes over.
    QRectF B(A.left(), A.top(), A.width(), std::max(A.height() - 70, 120.0));
    FinderWorkerPool& pool = finderWorkerPool();
    const double dpr = devicePixelRatioF();
    if (e->picturePath.isEmpty() || pool.hasFailed(e->picturePath)) {
        B = fitAspect(B, QSizeF(16, 10));
        if (B.width() > 0 && B.height() > 0) {
            const QImage art = placeholderArt(e->name, B.size(), dpr, 8);
            p.drawImage(B, e->unavailableReason.isEmpty() ? art : greyImage(art));
        }
    } else {
        QSize natural = pool.naturalSize(e->picturePath);
        // The true proportions are unknown until the source has been read, so loading is started
        // and a 16 to 10 frame is used meanwhile.
        if (!natural.isValid()) {
            pool.startSourceLoad(e->picturePath);
            natural = QSize(16, 10);
        }
        B = fitAspect(B, QSizeF(natural));
        const QImage picture = pool.requestPicture(e->picturePath, B.size(), dpr, 8);
        if (!picture.isNull()) {
            p.drawImage(B, e->unavailableReason.isEmpty() ? picture : greyImage(picture));
        } else if (B.width() > 0 && B.height() > 0) {
            paintShimmer(p, B, 8);
            // Only the current detail keeps the pulse waiting; the one fading out is not worth
            // more repaints.
            if (entry == m_detail)
                m_detailWaiting = true;
        }
    }
    p.setFont(makeUiFont(20, 400, true));
    p.setPen(role(PaletteRole::textActive));
    p.drawText(QRectF(A.left(), B.bottom() + 14, A.width(), 28), Qt::AlignLeft | Qt::AlignVCenter, e->name);
    QStringList facts{ e->isInstrument ? QStringLiteral("Instrument") : QStringLiteral("Effect"),
                       categoryLabel(e->category) };
    if (!e->maker.isEmpty())
        facts << e->maker;
    facts << e->format;
    const QFont small = makeUiFont(12, 400, true);
    p.setFont(small);
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRectF(A.left(), B.bottom() + 44, A.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, facts.join(kDot));
    if (!e->unavailableReason.isEmpty()) {
        p.setPen(role(PaletteRole::warning));
        p.drawText(QRectF(A.left(), B.bottom() + 64, A.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(small).elidedText(e->unavailableReason, Qt::ElideRight, A.width()));
    }
    p.restore();
}

void ResultsView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect exposed = event->rect();
    p.fillRect(exposed, role(PaletteRole::panelBg));
    p.setRenderHint(QPainter::Antialiasing);
    const int lw = listWidth();
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    p.drawLine(QPointF(lw + 0.5, 0), QPointF(lw + 0.5, height()));
    // The reveal starts fast and slows down: halfway through, opacity is 1 - 0.125 = 0.875.
    const double opacity = 1 - std::pow(1 - m_reveal, 3);
    if (rows.isEmpty()) {
        p.setFont(makeUiFont(14, 300, true));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(rect(), Qt::AlignCenter, emptyText);
        return;
    }
    p.save();
    p.setClipRect(QRect(0, 0, lw, height()));
    p.setOpacity(opacity);
    if (m_highlightY >= 0) {
        QColor fill = role(PaletteRole::accent);
        fill.setAlphaF(0.14);
        const QRectF h(8, std::round(m_highlightY) - m_applied, lw - 16, 50);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(h, 8, 8);
        p.setBrush(role(PaletteRole::accent));
        p.drawRoundedRect(QRectF(h.left(), h.top() + 10, 3, 30), 1.5, 1.5);
    }
    int y = 10 - m_applied;
    for (int i = 0; i < rows.size(); ++i) {
        const int h = rowHeight(i);
        if (y + h < 0 || y > height()) {
            // Rows out of view are skipped, but their height must still count or the rows after
            // them would move up.
            y += h;
            continue;
        }
        const Row& r = rows[i];
        if (r.header) {
            p.setFont(makeUiFont(11, 400, true));
            p.setPen(role(PaletteRole::textMuted));
            p.drawText(QRectF(20, y, lw - 30, 28), Qt::AlignLeft | Qt::AlignBottom, r.title);
        } else if (const Entry* e = calls.entryAt ? calls.entryAt(r.entry) : nullptr) {
            const QRectF R(8, y, lw - 16, 50);
            const double glow = m_glow.value(i, 0.0);
            if (glow > 0 && i != m_current) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(255, 255, 255, int(glow * 12)));
                p.drawRoundedRect(R, 8, 8);
            }
            const QRectF I(R.left() + 12, R.top() + 13, 38, 24);
            paintIcon(p, *e, I, opacity * (e->unavailableReason.isEmpty() ? 1.0 : 0.45));
            const int tw = int(R.right() - 12 - I.right() - 12);
            p.drawImage(QPointF(I.right() + 12, R.top()), rowTextImage(i, tw));
        }
        y += h;
    }
    p.restore();
    // A repaint of the list alone ends left of lw and skips this part, which also leaves
    // m_detailWaiting as the last detail paint set it.
    if (exposed.right() > lw) {
        m_detailWaiting = false;
        const double h = 1 - std::pow(1 - m_crossfade, 3);
        // The old detail fades out in place while the new one fades in and rises by 6 px; at h =
        // 0.5 both are half opaque and the new one sits 3 px low.
        if (h < 1)
            paintDetail(p, m_previousDetail, 1 - h, 0);
        paintDetail(p, m_detail, h, (1 - h) * 6);
    }
}

} // namespace spotlight
