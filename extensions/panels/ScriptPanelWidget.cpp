/*
 * Records a bound panel's draw commands and paints them in two separate steps. tick() has the host
 * run the draw handlers, then compares the bounds of the new commands with those of the last frame
 * to choose what to invalidate. paintEvent() later replays the recorded lists, the static one
 * through a cached pixmap and the frame list over it. Both steps store smoothed costs in the
 * shared Panel record, and the next redraw interval comes from these. The Panel is looked up by id
 * for each use and never kept, so it may disappear between calls.
 */
#include "extensions/panels/ScriptPanelWidget.h"

#include "extensions/scripting/SkinScriptHost.h"
#include "ui/skin/SkinScriptParts.h"
#include "ui/theme/ThemePalette.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ScriptPanelView {

using Scripts::Panels::DrawCommand;
using Scripts::Panels::DrawList;
using Scripts::Panels::InputEvent;
using Scripts::Panels::Panel;
using Scripts::Panels::Registry;

const char* const kNoPanelText = "No extension panels.\nA package can add one with morvellan.panels.create().";
const char* const kWaitingText = "Waiting for the first frame...";
const char* const kFirstFrameFailedText =
    "This panel's draw handler failed on its first frame.\nThe reason is in Settings > Packages > Console.";

namespace {

// A negative size describes the same area from the other corner: x 10 with w -4 becomes x 6 with w
// 4.
QRectF normal(float x, float y, float w, float h)
{
    return QRectF(x, y, w, h).normalized();
}

QRectF padded(const QRectF& r, double pad)
{
    return r.adjusted(-pad, -pad, pad, pad);
}

// A stroke is centred on its path, so half of its width lies outside the shape. A width of 0 or
// less counts as 1 and gives 0.5.
double halfLine(const DrawCommand& c)
{
    return (c.lineWidth > 0 ? c.lineWidth : 1.0) / 2.0;
}

int buttonBit(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    // Other buttons are still forwarded, but with no bit set.
    default: return 0;
    }
}

int modBits(Qt::KeyboardModifiers mods)
{
    // The bits add up, so Shift with Alt gives 5.
    return (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) | (mods & Qt::AltModifier ? 4 : 0);
}

InputEvent pointerAt(int type, const QPointF& pos)
{
    InputEvent e;
    e.type = type;
    e.x = float(pos.x());
    e.y = float(pos.y());
    return e;
}

InputEvent mouseInput(int type, const QMouseEvent* event, bool withButton)
{
    InputEvent e = pointerAt(type, event->position());
    if (withButton)
        e.button = buttonBit(event->button());
    e.mods = modBits(event->modifiers());
    return e;
}

} // namespace

ScriptPanelWidget::ScriptPanelWidget(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held, and a panel could not react to
    // hovering.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background, so every branch of paintEvent() has to cover the exposed
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    clock.start();
}

Panel* ScriptPanelWidget::panel() const
{
    return Registry::instance().find(panelId);
}

void ScriptPanelWidget::setPanelId(const QString& id)
{
    if (id == panelId)
        return;
    panelId = id;
    // The seconds passed to the draw handlers count from this moment, so a newly bound panel
    // starts near zero.
    originMs = clock.elapsed();
    if (Panel* p = panel()) {
        p->dirty = true;
        p->staticDirty = true;
    }
    // Another panel may carry the same generation number as the cached picture, so the cache is
    // dropped here and not left to the comparison in paintEvent().
    cachedGeneration = -1;
    cache = QPixmap();
    // lastDamage still describes the previous panel. This flag makes the next tick repaint
    // everything instead of relying on it.
    lastFull = true;
    update();
}

QSize ScriptPanelWidget::sizeHint() const
{
    const Panel* p = panel();
    if (!p)
        return QSize(320, 200);
    return QSize(std::max(p->minWidth, 240), std::max(p->minHeight, 160));
}

int ScriptPanelWidget::intervalFor(double scriptMs, double paintMs)
{
    // Spending 40 ms per 1000 ms means waiting 25 times the cost; the 0.5 rounds before
    // truncation. A script cost of 2 ms and a paint cost of 1 ms give 75.5, so 75 ms. From a cost
    // of 40 ms on, the result stays at 1000.
    const double ms = (scriptMs + paintMs) * 1000.0 / 40.0 + 0.5;
    return int(std::clamp(std::trunc(ms), 16.0, 1000.0));
}

// The interval stops growing at a cost of 40 ms, so a dearer panel exceeds the budget whatever the
// interval. The flag keeps the console to one message until resizeEvent() clears it.
bool ScriptPanelWidget::warnCost(Panel& p)
{
    const double total = p.scriptMs + p.paintMs;
    if (total <= 60.0 || p.costWarned)
        return false;
    p.costWarned = true;
    const QString cost = QStringLiteral("panel '%1' costs %2 ms per frame (%3 ms script + %4 ms drawing %5 primitives)")
                             .arg(p.localId)
                             .arg(total, 0, 'f', 1)
                             .arg(p.scriptMs, 0, 'f', 1)
                             .arg(p.paintMs, 0, 'f', 1)
                             .arg(qulonglong(p.frameList.commands.size()));
    // Cost per second at the current interval: 80 ms per frame every 1000 ms is 80 ms/s. The lower
    // bound of 1 avoids a division by zero.
    const double spent = total * 1000.0 / std::max(1, p.intervalMs);
    Scripts::Host::instance().appendConsole(
        p.extensionId, 1,
        QStringLiteral("%1. Its redraw rate is already at the %2 ms floor, so it still spends about %3 ms/s against a "
                       "%4 ms/s budget - emit fewer primitives per frame to bring it down")
            .arg(cost)
            .arg(1000)
            .arg(spent, 0, 'f', 0)
            .arg(40));
    return true;
}

bool ScriptPanelWidget::tick()
{
    Panel* p = panel();
    if (panelId.isEmpty() || !isVisible() || !p || p->failed)
        return false;
    // Visibility and size are published even when no frame turns out to be due.
    p->visible = true;
    p->currentWidth = width();
    p->currentHeight = height();
    const qint64 now = clock.elapsed();
    // Zero means that no frame has run yet, so the first one is not held back by the interval.
    if (p->lastFrameMs != 0 && now - p->lastFrameMs < p->intervalMs)
        return false;
    const bool staticDue = p->hasStatic && p->staticDirty;
    const bool dynamicDue = p->dirty || p->continuous;
    if (!staticDue && !dynamicDue)
        return false;
    const double seconds = double(now - originMs) / 1000.0;
    QElapsedTimer watch;
    watch.start();
    Scripts::Host& host = Scripts::Host::instance();
    const double ratio = devicePixelRatioF();
    if (staticDue) {
        host.drawPanel(panelId, width(), height(), ratio, seconds, true);
        // The handler has run script code, after which the old pointer may no longer be valid, so
        // the panel is looked up again before it is touched.
        if ((p = panel()))
            p->staticDirty = false;
    }
    // A panel that failed in its static handler does not get its frame handler run in the same
    // tick.
    if (p && dynamicDue && !p->failed)
        host.drawPanel(panelId, width(), height(), ratio, seconds, false);
    p = panel();
    // A frame did run although its panel is gone, so the caller still gets true.
    if (!p)
        return true;
    // Each frame counts for 30 percent, so one slow frame moves the interval only gradually: after
    // an average of 10 ms, a 20 ms frame gives 13 ms.
    p->scriptMs = 0.3 * (double(watch.nsecsElapsed()) / 1e6) + 0.7 * p->scriptMs;
    ++p->frames;
    p->intervalMs = intervalFor(p->scriptMs, p->paintMs);
    // At least 1 is stored, because 0 is the mark for a panel without a frame.
    p->lastFrameMs = std::max<qint64>(now, 1);
    if (dynamicDue)
        p->dirty = false;

    bool full = false;
    const QRectF damage = damageOf(p->frameList, font(), full);
    // A partial repaint needs an unchanged static picture to restore what lies beneath, and known
    // bounds for both this frame and the last one. A clear command in either frame makes its
    // extent the whole widget.
    const bool partial = p->hasStatic && !p->staticList.commands.empty() && !staticDue && !full && !lastFull && !p->failed;
    if (partial) {
        // The old area is included so that shapes which moved or vanished are erased: a dot going
        // from x 10 to x 50 needs both places repainted.
        QRect region = lastDamage.united(damage).toAlignedRect().intersected(rect());
        if (region.isEmpty())
            region = QRect(0, 0, 1, 1);
        lastUpdate = region;
        update(region);
    } else {
        lastUpdate = QRect();
        update();
    }
    lastDamage = damage;
    lastFull = full;
    warnCost(*p);
    return true;
}

// Walks the list once and unites the padded bounds of whatever draws. The bounds must never be too
// small, or remains of older frames would stay on screen; too large only costs time.
QRectF ScriptPanelWidget::damageOf(const DrawList& list, const QFont& font, bool& full)
{
    full = false;
    QRectF out;
    auto add = [&out](const QRectF& r) { out = out.isNull() ? r : out.united(r); };
    for (const DrawCommand& c : list.commands) {
        switch (c.kind) {
        case 0:
            // A clear touches the whole widget, so bounds gathered so far no longer matter.
            full = true;
            return QRectF();
        case 1:
        case 3:
            // A filled 20 by 20 rectangle at 10,10 gives 24 by 24 at 8,8. As an outline with line
            // width 4 it grows by 2 more on each side.
            add(padded(normal(c.x, c.y, c.w, c.h), 2.0 + (c.filled ? 0.0 : halfLine(c))));
            break;
        case 2:
            // For a line, w and h hold the second end point, not a size.
            add(padded(QRectF(QPointF(c.x, c.y), QPointF(c.w, c.h)).normalized(), halfLine(c) + 2.0));
            break;
        case 4: {
            if (c.textOffset < 0 || c.textLength < 1)
                break;
            QFont f = font;
            // For text, radius carries the point size. Size and weight must match what is painted,
            // or the measured width would be wrong.
            f.setPointSizeF(c.radius > 0 ? c.radius : 12.0);
            f.setWeight((c.flags & 16) ? QFont::Weight(600) : QFont::Normal);
            const QFontMetricsF metrics(f);
            // The length is capped at the bytes the list really holds after the offset.
            const QString text = QString::fromUtf8(list.text.constData() + c.textOffset,
                                                   std::min<qsizetype>(c.textLength, list.text.size() - c.textOffset));
            const double w = metrics.horizontalAdvance(text);
            // x is the anchor, not always the left edge: text 30 wide at x 100 starts at 85 when
            // centred and at 70 when right-aligned. y is the baseline, so the box begins one
            // ascent above it.
            double left = c.x;
            if (c.flags & 1)
                left -= w / 2.0;
            else if (c.flags & 2)
                left -= w;
            add(padded(QRectF(left, c.y - metrics.ascent(), w, metrics.ascent() + metrics.descent()).normalized(), 2.0));
            break;
        }
        case 5: {
            if (c.pointOffset < 0 || c.pointCount < 1)
                break;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            int read = 0;
            for (int i = 0; i < c.pointCount; ++i) {
                // The offset counts single floats while pointCount counts x,y pairs: offset 4 and
                // i 1 read entries 6 and 7.
                const std::size_t at = std::size_t(c.pointOffset) + std::size_t(i) * 2;
                if (at + 1 >= list.points.size())
                    break;
                const double x = list.points[at], y = list.points[at + 1];
                if (read++ == 0) {
                    x0 = x1 = x;
                    y0 = y1 = y;
                } else {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
            if (read > 0)
                add(padded(QRectF(QPointF(x0, y0), QPointF(x1, y1)), 2.0 + (c.filled ? 0.0 : halfLine(c))));
            break;
        }
        case 8:
        case 9:
            add(padded(normal(c.x, c.y, c.w, c.h), 2.0));
            break;
        // The remaining kinds that the draw table records, clipping and antialiasing, draw
        // nothing. Ignoring a clip can only make the result larger than needed.
        default:
            break;
        }
    }
    return out;
}

void ScriptPanelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const ThemePalette& palette = currentPalette();
    Registry& registry = Registry::instance();
    // Fills the shared painter slot only while it is empty, so one already set stays in place.
    if (registry.paintHostItem && !skinparts::clipPreviewPainter())
        skinparts::clipPreviewPainter() = registry.paintHostItem;
    Panel* p = panel();
    const bool staticContent = p && p->hasStatic && !p->staticList.commands.empty();
    if (p && (staticContent || !p->frameList.commands.empty())) {
        QElapsedTimer watch;
        watch.start();
        if (staticContent) {
            const double ratio = devicePixelRatioF();
            // The pixmap is sized in device pixels: a width of 200 at ratio 1.25 needs 250. A
            // resize or a move to a screen with another ratio therefore fails the test below and
            // rebuilds it.
            const QSize target(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
            if (cachedGeneration != p->staticGeneration || cache.size() != target || cachedRatio != ratio) {
                QPixmap picture(target);
                picture.setDevicePixelRatio(ratio);
                picture.fill(palette[PaletteRole::panelBg]);
                QPainter into(&picture);
                into.setRenderHint(QPainter::Antialiasing);
                into.setFont(font());
                skinparts::paintCommands(into, p->staticList, QRectF(rect()));
                // Painting has to end before the assignment, since copying a pixmap with an active
                // painter makes a deep copy.
                into.end();
                cache = picture;
                cachedGeneration = p->staticGeneration;
                cachedRatio = ratio;
                ++cacheBuilds;
            }
            painter.drawPixmap(0, 0, cache);
        } else if (p->hasStatic) {
            painter.fillRect(rect(), palette[PaletteRole::panelBg]);
        } else {
            // A frame layer alone paints over the last frame: start from the background.
            painter.fillRect(rect(), palette[PaletteRole::panelBg]);
        }
        // Clips or render hints left behind by the frame list must not affect the failure strip
        // drawn afterwards.
        painter.save();
        skinparts::paintCommands(painter, p->frameList, QRectF(rect()));
        painter.restore();
        // tick() adds this to the script cost when it sets the next interval. A rebuild of the
        // static pixmap is included in the measured time.
        p->paintMs = 0.7 * p->paintMs + 0.3 * (double(watch.nsecsElapsed()) / 1e6);
    } else {
        painter.fillRect(rect(), palette[PaletteRole::panelBg]);
        QFont f = font();
        f.setPointSize(11);
        painter.setFont(f);
        painter.setPen(palette[PaletteRole::textMuted]);
        const char* text = panelId.isEmpty() ? kNoPanelText : (!p || !p->failed) ? kWaitingText : kFirstFrameFailedText;
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(text));
    }
    // A failed panel keeps showing the commands it recorded earlier, with this strip on top.
    if (p && p->failed) {
        QFont f = font();
        f.setPointSize(10);
        painter.setFont(f);
        const QFontMetrics metrics(f);
        const QString text = QStringLiteral("  %1 stopped drawing - see the Extension Console  ").arg(p->localId);
        const QRect strip(0, 0, std::min(metrics.horizontalAdvance(text), width()), metrics.height() + 4);
        QColor fill = palette[PaletteRole::danger];
        fill.setAlpha(220);
        painter.fillRect(strip, fill);
        painter.setPen(palette[PaletteRole::textBright]);
        painter.drawText(strip, Qt::AlignCenter, text);
    }
}

// Returns true only when the panel handled the event; callers otherwise pass it to QWidget, which
// lets it reach the parent. The update() here just replays the recorded lists, and a new frame
// still has to come from tick().
bool ScriptPanelWidget::forward(const InputEvent& event)
{
    if (panelId.isEmpty() || !skinparts::scriptingEnabled())
        return false;
    const bool handled = Scripts::Host::instance().panelInput(panelId, event);
    if (handled)
        update();
    return handled;
}

void ScriptPanelWidget::mousePressEvent(QMouseEvent* event)
{
    if (forward(mouseInput(0, event, true)))
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ScriptPanelWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (forward(mouseInput(1, event, true)))
        event->accept();
    else
        QWidget::mouseReleaseEvent(event);
}

void ScriptPanelWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (forward(mouseInput(2, event, false)))
        event->accept();
    else
        QWidget::mouseMoveEvent(event);
}

void ScriptPanelWidget::wheelEvent(QWheelEvent* event)
{
    InputEvent e = pointerAt(3, event->position());
    e.mods = modBits(event->modifiers());
    // Qt reports 120 units for one notch of a common wheel, so a notch gives 1 and finer devices
    // give fractions.
    e.delta = float(event->angleDelta().y()) / 120.0f;
    if (forward(e))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

void ScriptPanelWidget::enterEvent(QEnterEvent* event)
{
    forward(pointerAt(4, event->position()));
    QWidget::enterEvent(event);
}

void ScriptPanelWidget::leaveEvent(QEvent* event)
{
    InputEvent e;
    e.type = 5;
    forward(e);
    QWidget::leaveEvent(event);
}

void ScriptPanelWidget::keyPressEvent(QKeyEvent* event)
{
    InputEvent e;
    e.type = 6;
    e.key = event->key();
    e.mods = modBits(event->modifiers());
    const QByteArray bytes = event->text().toUtf8();
    // At most 7 bytes of the UTF-8 text are copied and no terminator is written, so the remaining
    // bytes keep their initial value.
    std::memcpy(e.text, bytes.constData(), std::size_t(std::min<qsizetype>(bytes.size(), 7)));
    if (forward(e))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void ScriptPanelWidget::resizeEvent(QResizeEvent* event)
{
    if (Panel* p = panel()) {
        p->dirty = true;
        p->staticDirty = true;
        // The cost depends on the size, so a panel may warn again after a resize.
        p->costWarned = false;
    }
    QWidget::resizeEvent(event);
}

void ScriptPanelWidget::hideEvent(QHideEvent* event)
{
    if (Panel* p = panel())
        p->visible = false;
    // Frees the picture while hidden. The next paint rebuilds it from the recorded static list
    // without running the script.
    cachedGeneration = -1;
    cache = QPixmap();
    QWidget::hideEvent(event);
}

void ScriptPanelWidget::changeEvent(QEvent* event)
{
    const QEvent::Type t = event->type();
    // Scripts read theme colours as plain numbers that end up inside recorded commands, so both
    // layers must be recorded again, not merely repainted.
    if (t == QEvent::ApplicationPaletteChange || t == QEvent::PaletteChange || t == QEvent::FontChange)
        if (Panel* p = panel()) {
            p->dirty = true;
            p->staticDirty = true;
        }
    QWidget::changeEvent(event);
}

} // namespace ScriptPanelView
