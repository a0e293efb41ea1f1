/*
 * Paints one track's signal chain as a row of cards under a header and turns clicks, drags, wheel
 * turns and plugin drops into scrolling or calls on the owner's callbacks. setContent() replaces
 * the whole snapshot of the track; the page does not edit it, so a move or a switch shows once new
 * content arrives. Each paint first lays out the rectangles from content, scale and scrollX, and
 * the mouse code hit-tests against those stored rectangles. animate() registers a listener that
 * calls stepAnimation() until hover, card growth and scale have settled.
 */
#include "ui/workflow/chain/TrackChainPage.h"

#include "app/core/WorkflowState.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace trackchain {

namespace {

// Top edge of the cards, 14 px below the 44 px header. The buttons in a card's title strip sit at
// y 62, written as a number in layoutOnce(), so both must move together.
constexpr int kTop = 58;

QString tc(const char* text) { return QCoreApplication::translate("TrackChain", text); }

QColor role(PaletteRole r) { return currentPalette()[r]; }

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(std::clamp(a, 0.0, 1.0));
    return c;
}

// Compares pixmap identity, not pixels, so it stays cheap on each setContent(). Two pixmaps loaded
// separately from the same image count as different and lead to a repaint.
bool samePicture(const QPixmap& a, const QPixmap& b) { return a.cacheKey() == b.cacheKey() || (a.isNull() && b.isNull()); }

// Hover counts a switch or window button as its card.
int hoverPartOf(int part)
{
    // Part numbers carry the effect index as an offset, so switch i and window button i map to
    // card i: EffectSwitchBase + 3 becomes EffectCardBase + 3. Without this, moving from a card
    // onto its own switch would fade the card's hover out.
    if (part == InstrumentWindowButton)
        return InstrumentCard;
    if (part >= EffectSwitchBase && part < EffectWindowBase)
        return part - EffectSwitchBase + EffectCardBase;
    if (part >= EffectWindowBase && part < EffectWindowBase + 1000)
        return part - EffectWindowBase + EffectCardBase;
    return part;
}

double easeAppear(double u) { return 1.0 - (1.0 - u) * (1.0 - u); }

} // namespace

bool EffectEntry::operator==(const EffectEntry& o) const
{
    return insertIndex == o.insertIndex && pluginId == o.pluginId && name == o.name && off == o.off &&
           isRack == o.isRack && samePicture(picture, o.picture);
}

bool Content::operator==(const Content& o) const
{
    // Has to cover what the page draws or passes to a callback, since setContent() drops content
    // that compares equal; a new field left out here would not reach the screen when it alone
    // changes.
    return track == o.track && name == o.name && color == o.color && instrumentId == o.instrumentId &&
           instrumentName == o.instrumentName && samePicture(instrumentPicture, o.instrumentPicture) &&
           isAudio == o.isAudio && midiEffects == o.midiEffects && effects == o.effects;
}

int pictureCardWidth(const QPixmap& picture, int pageHeight)
{
    // No picture, or one without a height to divide by: a fixed width, the same as a rack card's.
    if (picture.isNull() || picture.height() <= 0)
        return 220;
    // The height left for the picture is the card height from layoutOnce(), max(pageHeight - 72,
    // 80), less the 30 px title strip. A page 252 px high leaves 150 px, so a 400 x 200 picture
    // asks for a card 300 px wide at scale 1.
    const int pictureHeight = pageHeight - 72 > 80 ? pageHeight - 102 : 50;
    const int width = static_cast<int>(double(picture.width()) / picture.height() * pictureHeight);
    return std::clamp(width, 200, 480);
}

Page::Page(Callbacks cb, QWidget* parent) : QWidget(parent), callbacks(std::move(cb))
{
    setObjectName(QStringLiteral("TrackChainPage"));
    // Promises Qt that paintEvent() covers the whole widget, so the background is not cleared
    // first; paintEvent() therefore has to keep filling rect() before it draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setAcceptDrops(true);
    setMinimumHeight(200);
}

Page::~Page()
{
    // The listener's lambda holds this page's pointer, so it must not outlive the page.
    if (listenerId >= 0)
        unregisterChangeListener(listenerId);
}

bool Page::showsMidiCard() const
{
    // computeTargetScale() and layoutOnce() both ask here, so that the width estimate and the
    // layout count the same cards.
    return !(workflow::active() == workflow::kSimple && content.midiEffects.isEmpty());
}

double Page::hoverAmount(int part) const { return hover.value(part, 0.0); }

double Page::appearOf(int i) const
{
    if (i < 0 || i >= content.effects.size())
        return 1.0;
    // appear holds just the effects still growing, so a missing key means a full-size card.
    return easeAppear(appear.value(content.effects[i].animationKey(), 1.0));
}

void Page::setContent(const Content& next)
{
    // Equal content returns early, which lets the owner call this often without causing repaints
    // or restarting animations.
    if (hasContent && next == content)
        return;
    // Another track starts scrolled to the left with its cards at full size; growth is kept for
    // effects added to the track already shown.
    if (!hasContent || next.track != content.track) {
        scrollX = 0;
        appear.clear();
    } else if (uiprefs::current().animatePanels) {
        // The old keys must be read before content is overwritten below. An effect whose key was
        // already present, at whatever position, does not grow again; one with a new key starts at
        // 0.0.
        QList<int> known;
        for (const EffectEntry& e : std::as_const(content.effects))
            known << e.animationKey();
        for (const EffectEntry& e : next.effects)
            if (!known.contains(e.animationKey()))
                appear.insert(e.animationKey(), 0.0);
    }
    content = next;
    hasContent = true;
    computeTargetScale();
    if (!appear.isEmpty())
        animate();
    update();
}

void Page::computeTargetScale()
{
    // Works out the scale at which the row would fit the page, held within 0.6 to 1.0; a row too
    // long even at 0.6 scrolls instead. The sizes are the unscaled ones of layoutOnce(), so a
    // width changed there must change here too.
    int cards = 0;
    int widths = 0;
    if (!content.isAudio) {
        if (showsMidiCard()) {
            ++cards;
            widths += 132;
        }
        ++cards;
        widths += content.instrumentId > 0 ? pictureCardWidth(content.instrumentPicture, height()) : 200;
    }
    for (const EffectEntry& e : std::as_const(content.effects)) {
        ++cards;
        widths += e.isRack ? 220 : pictureCardWidth(e.picture, height());
    }
    // 30 px of gap per card, and 164 = 16 margin + 132 add slot + 16 margin. With a MIDI card, a
    // 200 px instrument and three racks on a page 1012 px wide: 150 + 992 + 164 = 1306, and 1000 /
    // 1306 gives about 0.77.
    const int needed = 30 * cards + widths + 164;
    const double candidate = needed <= 0 ? 1.0 : std::clamp(double(width() - 12) / needed, 0.6, 1.0);
    if (std::abs(candidate - targetScale) < 0.0001)
        return;
    targetScale = candidate;
    // A hidden page takes the new scale at once, so it opens in its final layout rather than
    // sliding into it.
    if (uiprefs::current().animatePanels && isVisible())
        animate();
    else
        scale = targetScale;
}

void Page::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    computeTargetScale();
}

void Page::animate()
{
    // With panel animation off the end state is set directly: final scale, full-size cards, and
    // hover at 1.0 for the part under the mouse alone.
    if (!uiprefs::current().animatePanels) {
        scale = targetScale;
        appear.clear();
        hover.clear();
        if (hoveredPart != 0)
            hover.insert(hoverPartOf(hoveredPart), 1.0);
        update();
        return;
    }
    // Already running: stepAnimation() reads the current targets on each step, so a changed hover
    // or scale is picked up without a second listener.
    if (listenerId >= 0)
        return;
    frameClock.restart();
    listenerId = registerChangeListener(this, [this] { stepAnimation(); });
}

void Page::stepAnimation()
{
    // Steps are sized by the time elapsed since the last one, so the speed does not depend on how
    // often the listener is called.
    double dt = frameClock.isValid() ? frameClock.restart() / 1000.0 : 0.016;
    if (!frameClock.isValid())
        frameClock.start();
    // Seconds, capped so that a long stall moves things by at most 0.1 s worth instead of jumping
    // to the end.
    dt = std::clamp(dt, 0.0, 0.1);
    bool alive = false;
    const int target = hoverPartOf(hoveredPart);
    if (target != 0 && !hover.contains(target))
        hover.insert(target, 0.0);
    // Hover rises in 0.12 s and falls in 0.18 s, so several cards can be fading at once. A card
    // faded to 0 is erased; the target stays at 1.0 and no longer counts as alive.
    for (auto it = hover.begin(); it != hover.end();) {
        if (it.key() == target)
            it.value() = std::min(1.0, it.value() + dt / 0.12);
        else
            it.value() = std::max(0.0, it.value() - dt / 0.18);
        if (it.value() > 0.0 && it.value() < 1.0)
            alive = true;
        if (it.key() != target && it.value() <= 0.0)
            it = hover.erase(it);
        else
            ++it;
    }
    for (auto it = appear.begin(); it != appear.end();) {
        // Full growth takes 0.15 s: a 0.03 s step adds 0.2. Erasing at 1.0 makes appearOf() report
        // a full-size card, which gives the card its window button and, unless it is a rack, its
        // switch.
        it.value() += dt / 0.15;
        if (it.value() >= 1.0) {
            it = appear.erase(it);
        } else {
            alive = true;
            ++it;
        }
    }
    if (std::abs(targetScale - scale) > 0.001) {
        // Closes a share of the remaining gap that depends on dt: a 16 ms step covers about 16 %
        // of it. The early return keeps the listener registered while the scale moves, whatever
        // alive says.
        scale += (targetScale - scale) * (1.0 - std::exp(-dt / 0.09));
        update();
        return;
    }
    // Within 0.001 the scale snaps to its target, since the easing alone would approach it without
    // arriving.
    scale = targetScale;
    update();
    if (!alive && listenerId >= 0) {
        unregisterChangeListener(listenerId);
        listenerId = -1;
    }
}

QPixmap Page::scaledPicture(const QPixmap& picture, QSize size)
{
    // Smooth scaling is costly, so results are kept by picture, size and pixel ratio. The pixmap
    // holds device pixels: a 200 x 100 area at ratio 2 yields up to 400 x 200 pixels, less on one
    // side when the proportions differ.
    const double ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1:%2x%3@%4")
                            .arg(picture.cacheKey())
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio, 0, 'g');
    const auto hit = pictureCache.constFind(key);
    if (hit != pictureCache.cend())
        return *hit;
    // A simple bound: past 64 entries the whole cache goes and refills as cards are painted.
    if (pictureCache.size() > 64)
        pictureCache.clear();
    QPixmap scaled = picture.scaled(int(size.width() * ratio), int(size.height() * ratio), Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    pictureCache.insert(key, scaled);
    return scaled;
}

// Geometry ----------------------------------------------------------------

bool Page::layoutOnce()
{
    // One layout pass from the left edge with the current scrollX. It returns false when scrollX
    // had to be corrected, because the rectangles just computed are then shifted by the old value
    // and the pass must be repeated.
    cardRects.clear();
    switchRects.clear();
    buttonRects.clear();
    midiRect = instrumentRect = instrumentButton = addRect = QRect();
    const int cardHeight = std::max(height() - 72, 80);
    const int gap = std::max(int(std::lround(30 * scale)), 14);
    // At scale 0.6, 132 px would give 79, so the floor of 108 is used. Such floors can make the
    // row wider than computeTargetScale() assumed, and scrolling then takes up the rest.
    const int slotWidth = std::max(int(std::lround(132 * scale)), 108);
    int x = 16 - scrollX;
    if (!content.isAudio) {
        if (showsMidiCard()) {
            midiRect = QRect(x, kTop, slotWidth, cardHeight);
            x += slotWidth + gap;
        }
        const int base = content.instrumentId > 0 ? pictureCardWidth(content.instrumentPicture, height()) : 200;
        const int w = std::max(int(std::lround(base * scale)), 120);
        instrumentRect = QRect(x, kTop, w, cardHeight);
        // QRect::right() is the last pixel inside, so + 1 gives the true edge; the 24 px button
        // ends 6 px short of it.
        if (content.instrumentId > 0)
            instrumentButton = QRect(instrumentRect.right() + 1 - 30, 62, 24, 22);
        x += w + gap;
    }
    for (int i = 0; i < content.effects.size(); ++i) {
        const EffectEntry& e = content.effects[i];
        const double ea = appearOf(i);
        const int base = e.isRack ? 220 : pictureCardWidth(e.picture, height());
        const int w = std::max(int(std::lround(base * scale)), 110);
        const QRect card(x, kTop, w, cardHeight);
        cardRects << card;
        // A null rectangle is still appended so that the three lists keep the indexes of
        // content.effects. Growing cards have no switch or button yet, and a rack has no switch at
        // all.
        switchRects << (!e.isRack && ea >= 1.0 ? QRect(card.left() + 6, 62, 22, 22) : QRect());
        buttonRects << (ea >= 1.0 ? QRect(card.right() + 1 - 30, 62, 24, 22) : QRect());
        // A growing card pushes its followers aside gradually: with w 200, gap 30 and ea 0.5 the
        // next card starts 115 px on, not 230.
        x += int(std::lround((w + gap) * ea));
    }
    addRect = QRect(x, kTop, slotWidth, cardHeight);
    // x began at 16 - scrollX, so adding scrollX back makes the width independent of the scroll
    // position.
    contentWidth = scrollX + x + slotWidth + 16;
    const int overflow = contentWidth - width();
    scrollTrack = QRect();
    if (overflow <= 4) {
        if (scrollX == 0)
            return true;
        scrollX = 0;
        return false;
    }
    // The row became shorter than the offset allows, for instance after an effect was removed:
    // pull back to the new end.
    if (overflow < scrollX) {
        scrollX = std::max(overflow, 0);
        return false;
    }
    scrollTrack = QRect(16, height() - 10, width() - 32, 6);
    return true;
}

void Page::layoutCards()
{
    // Correcting scrollX does not alter contentWidth, so a second pass settles; the limit of 4
    // merely bounds the loop.
    for (int pass = 0; pass < 4 && !layoutOnce(); ++pass) {
    }
    scrollThumb = QRect();
    if (!scrollTrack.isNull()) {
        const int tw = thumbWidth();
        // Maps the scroll position to the thumb's free travel. Page 600 and content 1000 give
        // track 568, thumb 340 and travel 228; scrollX 200 of 400 puts the thumb 114 px along. The
        // press and move handlers use the inverse, so the three must agree.
        const int tx = scrollTrack.left() +
                       int(double(scrollX) / std::max(contentWidth - width(), 1) * (scrollTrack.width() - tw));
        scrollThumb = QRect(tx, scrollTrack.top(), tw, scrollTrack.height());
    }
}

int Page::thumbWidth() const
{
    if (scrollTrack.isNull() || contentWidth <= 0)
        return 0;
    // The thumb's share of the track is the visible share of the row, but at least 40 px so that
    // it can be grabbed.
    return int(std::max(double(width()) / contentWidth * scrollTrack.width(), 40.0));
}

// Painting ----------------------------------------------------------------

void Page::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The paint's fonts, made once per paint.
    paintFonts = { makeUiFont(12, 400, false), makeUiFont(12, 500, false), makeUiFont(14, 500, false),
                   makeUiFont(15, 500, false) };
    p.fillRect(rect(), role(PaletteRole::panelBg));
    // Hit testing relies on the rectangles made here and in paintHeader(), so they describe what
    // was last painted. Between setContent() and the next paint they can disagree with
    // content.effects, hence the bounds checks in the input code.
    layoutCards();
    paintHeader(p);
    if (content.track < 0) {
        p.setFont(paintFonts.regular12);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRect(0, 44, width(), height() - 44), Qt::AlignCenter,
                   tc("Click a track to see its instrument and effects"));
        return;
    }
    p.save();
    p.setClipRect(QRect(0, 44, width(), height() - 44));
    QList<QRect> drawn;
    if (!content.isAudio) {
        if (!midiRect.isNull()) {
            drawMidiEffectsCard(p);
            drawn << midiRect;
        }
        if (content.instrumentId <= 0)
            drawEmptySlot(p, instrumentRect, tc("Choose an instrument"), tc("or drop one here"),
                          dropOnInstrument ? 1.0 : hoverAmount(InstrumentCard));
        else
            drawCard(p, instrumentRect, content.instrumentName, content.instrumentPicture, false, false, QRect(),
                     instrumentButton, tc("Instrument"), hoverAmount(InstrumentCard), dropOnInstrument);
        drawn << instrumentRect;
    }
    for (int i = 0; i < content.effects.size(); ++i) {
        // The dragged card leaves a hole here and is drawn last, on top of the others.
        if (dragging && i == dragIndex)
            continue;
        const EffectEntry& e = content.effects[i];
        const double ea = appearOf(i);
        const QRect card = cardRects[i];
        p.save();
        if (ea < 1.0) {
            p.setOpacity(ea);
            // Grows from the middle of the left edge, the side facing the previous card. The 0.05
            // floor keeps the transform from collapsing to zero size, which could not be inverted.
            const QPointF pivot(card.left(), card.center().y());
            p.translate(pivot);
            p.scale(std::max(ea, 0.05), std::max(ea, 0.05));
            p.translate(-pivot);
        }
        drawCard(p, card, e.name, e.picture, e.off, e.isRack, switchRects[i], buttonRects[i],
                 e.isRack ? tc("Effect rack") : QString(), hoverAmount(EffectCardBase + i), false);
        p.restore();
        drawn << card;
    }
    drawEmptySlot(p, addRect, tc("Add an effect"), QString(), hoverAmount(AddEffectCard));
    drawn << addRect;
    QPen arrowPen(role(PaletteRole::textMuted), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(arrowPen);
    for (int i = 0; i + 1 < drawn.size(); ++i) {
        const int r = drawn[i].right() + 1;
        const int cy = drawn[i].center().y();
        p.drawLine(QPointF(r + 8, cy), QPointF(r + 21, cy));
        p.drawLine(QPointF(r + 17, cy - 4), QPointF(r + 21, cy));
        p.drawLine(QPointF(r + 17, cy + 4), QPointF(r + 21, cy));
    }
    if (dragging && dragIndex >= 0 && dragIndex < content.effects.size()) {
        const int j = insertionIndexAt(dragPos.x());
        // Marks the gap where a release would insert: 15 px left of card j, the middle of an
        // unscaled 30 px gap, or left of the add slot when j is past the last card. The line
        // reaches 4 px beyond the cards at both ends; 142 is 58 + 80 + 4.
        const int x0 = j < cardRects.size() ? cardRects[j].left() : addRect.left();
        p.setPen(QPen(role(PaletteRole::accent), 2));
        p.drawLine(QPointF(x0 - 15, 54), QPointF(x0 - 15, height() - 72 <= 80 ? 142 : height() - 10));
        const EffectEntry& e = content.effects[dragIndex];
        QRect card = cardRects[dragIndex];
        card.moveLeft(dragPos.x() - grabOffset);
        p.save();
        p.setOpacity(0.85);
        drawCard(p, card, e.name, e.picture, e.off, e.isRack, QRect(), QRect(), QString(), 1.0, false);
        p.restore();
    }
    p.restore();
    if (!scrollTrack.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::fieldBg));
        p.drawRoundedRect(scrollTrack, 3, 3);
        p.setBrush(role(scrollDragging || scrollHover ? PaletteRole::textSecondary : PaletteRole::textMuted));
        p.drawRoundedRect(scrollThumb, 3, 3);
    }
}

void Page::paintHeader(QPainter& p)
{
    const int w = width();
    p.fillRect(QRect(0, 0, w, 44), role(PaletteRole::panelBgAlt));
    const QColor tint = content.color.isValid() ? content.color : role(PaletteRole::accent);
    const int reach = std::min(w, 560);
    QLinearGradient band(0, 0, reach, 0);
    band.setColorAt(0, withAlpha(tint, 0.16));
    band.setColorAt(1, withAlpha(tint, 0));
    p.fillRect(QRect(0, 0, w, 44), band);
    p.fillRect(QRect(0, 43, w, 1), role(PaletteRole::borderSubtle));
    QLinearGradient strip(0, 0, reach, 0);
    strip.setColorAt(0, withAlpha(tint, 0.85));
    strip.setColorAt(1, withAlpha(tint, 0));
    p.fillRect(QRect(0, 42, reach, 2), strip);
    p.setRenderHint(QPainter::Antialiasing);

    const bool hasTrack = content.track >= 0;
    // Set while painting and read by partAt(); null without a track, so the chip cannot be hit
    // then.
    chipRect = hasTrack ? QRect(16, 9, 24, 24) : QRect();
    if (hasTrack) {
        if (hoverAmount(ColorChip) > 0) {
            p.setPen(QPen(withAlpha(role(PaletteRole::textBright), 0.55 * hoverAmount(ColorChip)), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(chipRect).adjusted(-3, -3, 3, 3), 8, 8);
        }
        QLinearGradient fill(0, chipRect.top(), 0, chipRect.bottom());
        fill.setColorAt(0, tint.lighter(118));
        fill.setColorAt(1, tint.darker(112));
        p.setPen(QPen(tint.darker(165), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(chipRect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const int titleX = hasTrack ? chipRect.right() + 1 + 12 : 16;
    const QString title = hasTrack ? content.name : tc("No track");
    QString summary;
    if (hasTrack) {
        QStringList parts;
        const QString number = tc("Track %1").arg(content.track + 1);
        // A track still named after its number would show it twice, so the number is left out.
        // track counts from 0: index 2 shows as Track 3.
        if (content.name != number)
            parts << number;
        if (content.isAudio)
            parts << tc("Audio");
        else if (content.instrumentId <= 0)
            parts << tc("No instrument yet");
        else
            parts << content.instrumentName;
        const int n = content.effects.size();
        parts << (n == 0 ? tc("no effects") : n == 1 ? tc("1 effect") : tc("%1 effects").arg(n));
        summary = parts.join(QStringLiteral("  \u00b7  "));
    }
    const QFont titleFont = paintFonts.medium14;
    const QFont summaryFont = paintFonts.regular12;
    const QFontMetrics tm(titleFont), sm(summaryFont);
    const int block = std::min(std::max(tm.horizontalAdvance(title), hasTrack ? sm.horizontalAdvance(summary) : 0) + 4,
                               320);
    p.setFont(titleFont);
    p.setPen(role(PaletteRole::textBright));
    const QString shownTitle = tm.elidedText(title, Qt::ElideRight, block);
    if (summary.isEmpty()) {
        p.drawText(QRect(titleX, 0, block, 44), Qt::AlignLeft | Qt::AlignVCenter, shownTitle);
    } else {
        p.drawText(QRect(titleX, 4, block, 20), Qt::AlignLeft | Qt::AlignBottom, shownTitle);
        p.setFont(summaryFont);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRect(titleX, 24, block, 16), Qt::AlignLeft | Qt::AlignTop,
                   sm.elidedText(summary, Qt::ElideRight, block));
    }

    const QFont tabFont = paintFonts.regular12;
    const QFontMetrics fm(tabFont);
    const QString notes = tc("Notes");
    const QString second = workflow::active() == workflow::kSimple
                               ? QCoreApplication::translate("Workflow", "Sound and effects")
                               : QCoreApplication::translate("Workflow", "Instrument and effects");
    const int tabX = titleX + block + 26;
    notesRect = QRect(tabX, 10, fm.horizontalAdvance(notes) + 26, 24);
    // Not stored as a hit area: it stands for the page already open, so a click on it does
    // nothing.
    const QRect secondRect(notesRect.right() + 1 + 3, 10, fm.horizontalAdvance(second) + 26, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::fieldBg));
    p.drawRoundedRect(notesRect.united(secondRect).adjusted(-2, -2, 2, 2), 7, 7);
    p.setBrush(role(PaletteRole::buttonActiveBg));
    p.drawRoundedRect(secondRect, 5, 5);
    if (hoverAmount(NotesTab) > 0) {
        p.save();
        p.setOpacity(hoverAmount(NotesTab));
        p.setBrush(role(PaletteRole::hoverBg));
        p.drawRoundedRect(notesRect, 5, 5);
        p.restore();
    }
    p.setFont(tabFont);
    p.setPen(mixColors(role(PaletteRole::textSecondary), role(PaletteRole::textBright), hoverAmount(NotesTab)));
    p.drawText(notesRect, Qt::AlignCenter, notes);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(secondRect, Qt::AlignCenter, second);

    closeRect = QRect(w - 38, 8, 28, 28);
    const QPointF c = QRectF(closeRect).center();
    p.setPen(QPen(mixColors(role(PaletteRole::textMuted), role(PaletteRole::textBright), hoverAmount(CloseButton)),
                  1.4));
    p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
    p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));

    // The hint keeps clear of the tabs on a narrow page: elided, or left out.
    const int hintLeft = std::max(closeRect.left() - 420, secondRect.right() + 1 + 16);
    // At most 400 px: on a page 1000 px wide the close button starts at 962 and hintLeft is at
    // least 542, so 962 - 20 - 542 = 400. Tabs reaching further right shrink it.
    const int hintWidth = closeRect.left() - 20 - hintLeft;
    if (hintWidth > 20) {
        p.setFont(tabFont);
        p.setPen(role(dropHover ? PaletteRole::accent : PaletteRole::textMuted));
        p.drawText(QRect(hintLeft, 0, hintWidth, 44), Qt::AlignRight | Qt::AlignVCenter,
                   fm.elidedText(dropHover ? tc("Drop it here") : tc("Drop an instrument or an effect here"),
                                 Qt::ElideRight, hintWidth));
    }
}

void Page::drawPicture(QPainter& p, QRectF area, const QPixmap& picture)
{
    QPixmap shown;
    // While the listener runs, the card size may change from frame to frame, so the last scaled
    // copy is stretched instead of being scaled smoothly again. stepAnimation() calls update()
    // before it unregisters, and that paint comes later, when listenerId is -1, so the picture
    // ends up sharp.
    if (listenerId >= 0) {
        shown = pictureMemo.value(picture.cacheKey());
        if (shown.isNull()) {
            shown = scaledPicture(picture, area.size().toSize());
            pictureMemo.insert(picture.cacheKey(), shown);
        }
    } else {
        shown = scaledPicture(picture, area.size().toSize());
        pictureMemo.insert(picture.cacheKey(), shown);
    }
    QSizeF size = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                        size.height());
    // shown may have been made for another card size, so the source is its whole pixel area and
    // the target comes from the original picture's proportions.
    p.drawPixmap(target, shown, QRectF(QPointF(0, 0), QSizeF(shown.size())));
}

void Page::drawCard(QPainter& p, QRect card, const QString& name, const QPixmap& picture, bool off, bool rack,
                    QRect switchRect, QRect buttonRect, const QString& caption, double h, bool highlight)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // h is the hover amount, 0 to 1. The rectangles are copies, so the stored hit areas stay where
    // they are while the card is drawn up to 3 px higher; otherwise the lower edge could slip from
    // under the mouse.
    const int lift = int(std::lround(3 * h));
    if (h > 0) {
        p.setPen(Qt::NoPen);
        // Widest and faintest ring first; the overlaps add up, so the glow is strongest next to
        // the card. At h = 1 the alphas are about 0.023, 0.047 and 0.07.
        for (int n = 3; n >= 1; --n) {
            p.setBrush(withAlpha(role(PaletteRole::accent), 0.07 * h * (4 - n) / 3.0));
            p.drawRoundedRect(QRectF(card).adjusted(-2 * n, 2 * n - 1, 2 * n, 2 * n + 3), 2 * n + 8, 2 * n + 8);
        }
    }
    card.translate(0, -lift);
    if (!switchRect.isNull())
        switchRect.translate(0, -lift);
    if (!buttonRect.isNull())
        buttonRect.translate(0, -lift);
    const QRectF body = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, 8, 8);
    p.fillPath(path, role(PaletteRole::workspaceBg));
    p.save();
    // Rounds the corners of title strip and picture. IntersectClip keeps the page's own clip below
    // the header in force.
    p.setClipPath(path, Qt::IntersectClip);
    p.fillRect(QRect(card.left(), card.top(), card.width(), 30), role(PaletteRole::surfaceRaised));
    const QRectF area(card.left(), card.top() + 30, card.width(), card.height() - 30);
    if (rack) {
        p.setPen(Qt::NoPen);
        const double cx = area.center().x(), cy = area.center().y();
        const PaletteRole bars[3] = { PaletteRole::textMuted, PaletteRole::accent, PaletteRole::textMuted };
        const double tops[3] = { cy - 26, cy - 8, cy + 10 };
        for (int b = 0; b < 3; ++b) {
            p.setBrush(role(bars[b]));
            p.drawRoundedRect(QRectF(cx - 50, tops[b], 100, 10), 3, 3);
        }
    } else if (picture.isNull()) {
        p.setFont(paintFonts.medium15);
        p.setPen(role(off ? PaletteRole::textMuted : PaletteRole::textSecondary));
        p.drawText(area.adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextWordWrap, name);
    } else {
        p.save();
        // Multiplied rather than set, so a switched-off card that is also growing or being dragged
        // keeps that fade as well.
        if (off)
            p.setOpacity(p.opacity() * 0.4);
        drawPicture(p, area, picture);
        p.restore();
    }
    if (h > 0 && !rack)
        p.fillRect(area, QColor(255, 255, 255, int(std::lround(255 * 0.06 * h))));
    p.restore();

    int nameX = card.left() + 10;
    if (!switchRect.isNull()) {
        const QPointF c = QRectF(switchRect).center();
        p.setPen(QPen(role(off ? PaletteRole::textMuted : PaletteRole::accent), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from 3 o'clock: 120 to
        // 420 degrees leaves a 60 degree opening at the top, where the line below stands.
        p.drawArc(QRectF(c.x() - 6, c.y() - 6, 12, 12), 120 * 16, 300 * 16);
        p.drawLine(QPointF(c.x(), c.y() - 7.5), QPointF(c.x(), c.y() - 1));
        nameX = switchRect.right() + 1 + 6;
    }
    // The text has to end before this x. The name is elided to leave room for the caption and its
    // 10 px gap, but is given at least 20 px; the caption takes what then remains.
    const int limit = buttonRect.isNull() ? card.right() + 1 - 8 : buttonRect.left() - 6;
    const QFont capFont = paintFonts.regular12;
    const int captionWidth = caption.isEmpty() ? 0 : QFontMetrics(capFont).horizontalAdvance(caption) + 10;
    const QFont nameFont = paintFonts.medium12;
    const QFontMetrics nm(nameFont);
    const QString shownName = nm.elidedText(name, Qt::ElideRight, std::max(limit - captionWidth - nameX, 20));
    p.setFont(nameFont);
    p.setPen(role(off ? PaletteRole::textMuted : PaletteRole::textBright));
    p.drawText(QRect(nameX, card.top(), limit - nameX, 30), Qt::AlignLeft | Qt::AlignVCenter, shownName);
    if (!caption.isEmpty()) {
        p.setFont(capFont);
        p.setPen(role(PaletteRole::textMuted));
        const int cx = nameX + 10 + nm.horizontalAdvance(shownName);
        p.drawText(QRect(cx, card.top(), std::max(limit - cx, 0), 30), Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
    if (!buttonRect.isNull()) {
        const QPointF c = QRectF(buttonRect).center();
        p.setPen(QPen(mixColors(role(PaletteRole::textSecondary), role(PaletteRole::textBright), h), 1.3));
        p.setBrush(Qt::NoBrush);
        const QRectF frame(c.x() - 7, c.y() - 5.5, 14, 11);
        p.drawRoundedRect(frame, 2, 2);
        p.drawLine(QPointF(frame.left(), frame.top() + 3.2), QPointF(frame.right(), frame.top() + 3.2));
    }
    p.setBrush(Qt::NoBrush);
    if (highlight)
        p.setPen(QPen(role(PaletteRole::accent), 2));
    else
        p.setPen(QPen(mixColors(role(PaletteRole::borderSubtle), role(PaletteRole::accent), 0.85 * h), 1 + 0.5 * h));
    p.drawRoundedRect(body, 8, 8);
    p.restore();
}

void Page::drawEmptySlot(QPainter& p, QRect slot, const QString& title, const QString& second, double h)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(slot).adjusted(1, 1, -1, -1);
    if (h > 0) {
        p.save();
        p.setOpacity(h);
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::hoverBg));
        p.drawRoundedRect(inner, 8, 8);
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(mixColors(role(PaletteRole::border), role(PaletteRole::accent), h), 1.5, Qt::DashLine));
    p.drawRoundedRect(inner, 8, 8);
    const double cx = QRectF(slot).center().x();
    const int cyi = slot.center().y();
    const double y = cyi - std::lround(2 * h) - 22;
    const double arm = 8 + 2 * h;
    p.setPen(QPen(mixColors(role(PaletteRole::textSecondary), role(PaletteRole::accent), h), 1.6, Qt::SolidLine,
                  Qt::RoundCap));
    p.drawLine(QPointF(cx - arm, y), QPointF(cx + arm, y));
    p.drawLine(QPointF(cx, y - arm), QPointF(cx, y + arm));
    p.setFont(paintFonts.regular12);
    p.setPen(mixColors(role(PaletteRole::textSecondary), role(PaletteRole::textBright), h));
    p.drawText(QRect(slot.left() + 8, cyi - 6, slot.width() - 16, 34), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               title);
    if (!second.isEmpty()) {
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRect(slot.left() + 8, cyi + 30, slot.width() - 16, 34),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, second);
    }
    p.restore();
}

void Page::drawMidiEffectsCard(QPainter& p)
{
    const double h = hoverAmount(MidiEffectsCard);
    if (content.midiEffects.isEmpty()) {
        drawEmptySlot(p, midiRect, tc("MIDI effects"),
                      content.instrumentId > 0 ? tc("Chord, Arpeggiator...") : tc("after an instrument"), h);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(midiRect).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(role(PaletteRole::workspaceBg));
    p.setPen(QPen(mixColors(role(PaletteRole::workspaceBg), role(PaletteRole::accent), 0.85 * h), 1 + 0.5 * h));
    p.drawRoundedRect(body, 8, 8);
    p.setFont(paintFonts.medium12);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(midiRect.left() + 10, midiRect.top(), midiRect.width() - 20, 30), Qt::AlignLeft | Qt::AlignVCenter,
               tc("MIDI effects"));
    const QFont rowFont = paintFonts.regular12;
    const QFontMetrics fm(rowFont);
    p.setFont(rowFont);
    // Rows are 22 px apart and must fit whole; the rest are left out. In a card at the minimum
    // height, from y 58 to 138, rows start at 92 and 114, and a third at 136 would end at 156.
    for (int i = 0, y = midiRect.top() + 34; i < content.midiEffects.size() && y + 20 <= midiRect.bottom() + 1;
         ++i, y += 22) {
        const QString& label = content.midiEffects[i];
        // The off state is carried by the label's text, so whoever builds the labels must end them
        // with exactly this suffix.
        p.setPen(role(label.endsWith(QLatin1String("(off)")) ? PaletteRole::textMuted : PaletteRole::textSecondary));
        p.drawText(QRect(midiRect.left() + 10, y, midiRect.width() - 20, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(label, Qt::ElideRight, midiRect.width() - 20));
    }
    p.restore();
}

// Input -------------------------------------------------------------------

int Page::partAt(QPoint pos) const
{
    // Tests the rectangles of the last paint and returns one part number, with the effect index
    // added to its base. Small targets come before the card that contains them, otherwise a switch
    // could not be hit. Callers treat 0 as nothing.
    const auto hit = [pos](const QRect& r) { return !r.isNull() && r.contains(pos); };
    if (hit(closeRect))
        return CloseButton;
    if (hit(chipRect))
        return ColorChip;
    if (hit(notesRect))
        return NotesTab;
    // From last to first, the reverse of the painting order, so where a growing card overlaps its
    // follower the one on top wins.
    for (int i = int(cardRects.size()) - 1; i >= 0; --i) {
        if (hit(switchRects.value(i)))
            return EffectSwitchBase + i;
        if (hit(buttonRects.value(i)))
            return EffectWindowBase + i;
        if (hit(cardRects[i]))
            return EffectCardBase + i;
    }
    if (hit(instrumentButton))
        return InstrumentWindowButton;
    if (hit(instrumentRect))
        return InstrumentCard;
    if (hit(midiRect))
        return MidiEffectsCard;
    if (hit(addRect))
        return AddEffectCard;
    return None;
}

void Page::activatePart(int part, QPoint globalPos)
{
    const auto globalRect = [this](const QRect& r) {
        return r.isNull() ? QRect() : QRect(mapToGlobal(r.topLeft()), r.size());
    };
    switch (part) {
    case NotesTab:
        if (callbacks.openNotes)
            callbacks.openNotes();
        return;
    case CloseButton:
        if (callbacks.closePage)
            callbacks.closePage();
        return;
    case ColorChip:
        // bottomLeft() lies on the last row inside the chip, so one more gives its edge, and 4 px
        // of gap follow.
        if (callbacks.chooseColor)
            callbacks.chooseColor(mapToGlobal(chipRect.bottomLeft() + QPoint(0, 1)) + QPoint(0, 4));
        return;
    case MidiEffectsCard:
        if (callbacks.openMidiEffects)
            callbacks.openMidiEffects();
        return;
    case InstrumentCard:
    case InstrumentWindowButton:
        if (content.instrumentId > 0) {
            if (callbacks.openPluginWindow)
                callbacks.openPluginWindow(content.instrumentId, globalRect(instrumentRect));
        } else if (callbacks.chooseInstrument) {
            callbacks.chooseInstrument();
        }
        return;
    case AddEffectCard:
        if (callbacks.addEffect)
            callbacks.addEffect(globalPos);
        return;
    default: break;
    }
    // The part ranges must stay in order, card base below switch base below window base, each wide
    // enough for the effect index.
    if (part >= EffectSwitchBase && part < EffectWindowBase) {
        const int i = part - EffectSwitchBase;
        // The second argument is the state wanted, not the present one: an effect that is off
        // passes true and so gets switched on.
        if (i < content.effects.size() && content.effects[i].pluginId > 0 && callbacks.setEffectOn)
            callbacks.setEffectOn(content.effects[i].pluginId, content.effects[i].off);
        return;
    }
    int i = -1;
    if (part >= EffectCardBase && part < EffectSwitchBase)
        i = part - EffectCardBase;
    else if (part >= EffectWindowBase && part < EffectWindowBase + 1000)
        i = part - EffectWindowBase;
    if (i < 0 || i >= content.effects.size())
        return;
    const EffectEntry& e = content.effects[i];
    // Racks are named by insertIndex, single plugins by pluginId; a plugin without a positive id
    // opens nothing.
    if (e.isRack) {
        if (callbacks.openRack)
            callbacks.openRack(e.insertIndex);
    } else if (e.pluginId > 0 && callbacks.openPluginWindow) {
        callbacks.openPluginWindow(e.pluginId, globalRect(cardRects.value(i)));
    }
}

int Page::insertionIndexAt(int x) const
{
    // Returns a gap as the index of the card after it: cards centred at 100, 300 and 500 with x =
    // 320 give 2. Past the last centre it is the number of cards.
    for (int i = 0; i < cardRects.size(); ++i)
        if (QRectF(cardRects[i]).center().x() > x)
            return i;
    return int(cardRects.size());
}

bool Page::nearScrollTrack(QPoint pos) const
{
    // Widens the 6 px bar to a 16 px strip that reaches the page's lower edge, so it is easier to
    // hit.
    return !scrollTrack.isNull() && scrollTrack.adjusted(0, -6, 0, 4).contains(pos);
}

void Page::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    pressPos = pos;
    // The scroll strip is tested before the parts. A press beside the thumb first centres the
    // thumb under the mouse, then continues as a drag from that new position, which is why
    // scrollAtPress is read after the jump.
    if (nearScrollTrack(pos)) {
        const int overflow = contentWidth - width();
        if (!scrollThumb.contains(pos) && overflow > 0) {
            const int tw = thumbWidth();
            const int next = int(double(pos.x() - tw / 2 - scrollTrack.left()) * overflow /
                                 std::max(scrollTrack.width() - tw, 1));
            scrollX = std::clamp(next, 0, overflow);
            update();
        }
        scrollAtPress = scrollX;
        scrollDragging = true;
        pressedPart = 0;
        return;
    }
    pressedPart = partAt(pos);
    dragIndex = -1;
    dragging = false;
    // A press on the card body may become a drag; presses on a switch or window button fall
    // outside this range and stay clicks.
    if (pressedPart >= EffectCardBase && pressedPart < EffectSwitchBase) {
        dragIndex = pressedPart - EffectCardBase;
        dragPos = pos;
        grabOffset = pos.x() - cardRects.value(dragIndex).left();
    }
}

// Qt reports the second press of a quick pair as a double click; treating it as a press makes two
// quick clicks on a switch count as two.
void Page::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void Page::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (scrollDragging) {
        const int overflow = contentWidth - width();
        const int tw = thumbWidth();
        // Measured from the press, not from the last move, so rounding does not pile up. With
        // travel 228 and overflow 400, a 57 px move scrolls by 100.
        int next = int(double(pos.x() - pressPos.x()) * overflow / std::max(scrollTrack.width() - tw, 1)) +
                   scrollAtPress;
        // The row can stop overflowing during the drag, and std::clamp must not get an upper bound
        // below 0.
        next = overflow < 1 ? 0 : std::clamp(next, 0, overflow);
        if (next != scrollX) {
            scrollX = next;
            update();
        }
        return;
    }
    const bool nearTrack = nearScrollTrack(pos);
    if (nearTrack != scrollHover) {
        scrollHover = nearTrack;
        update();
    }
    if (dragIndex >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Up to 6 px sideways still counts as a click. Once past that, dragging stays on even if
        // the mouse returns to the start.
        if (std::abs(pos.x() - pressPos.x()) > 6)
            dragging = true;
        dragPos = pos;
        if (dragging)
            update();
        return;
    }
    const int part = partAt(pos);
    if (part != hoveredPart) {
        hoveredPart = part;
        animate();
        update();
    }
    setCursor(part != 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Page::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (scrollDragging) {
        scrollDragging = false;
        update();
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (dragIndex < 0 || !dragging) {
        dragIndex = -1;
        const int part = partAt(pos);
        // A click needs press and release on the same part, so sliding off a button cancels it.
        if (part == pressedPart)
            activatePart(part, event->globalPosition().toPoint());
        return;
    }
    // j is a gap, counted with the dragged card still in the row. Taking the card out shifts the
    // later ones down by one: dragging effect 0 to the gap before effect 3 gives j = 3, then 2.
    // Both gaps next to the card itself end as j == from and change nothing.
    int j = insertionIndexAt(pos.x());
    const int from = dragIndex;
    dragIndex = -1;
    dragging = false;
    if (from < j)
        j -= 1;
    // The callback gets insertIndex values, taken from the effects at both positions, not
    // positions in this list.
    if (j != from && from >= 0 && from < content.effects.size() && j >= 0 && j < content.effects.size() &&
        callbacks.moveEffect)
        callbacks.moveEffect(content.effects[from].insertIndex, content.effects[j].insertIndex);
    update();
}

void Page::wheelEvent(QWheelEvent* event)
{
    const int overflow = contentWidth - width();
    // Ignoring the event lets a parent widget use the wheel when there is nothing to scroll.
    if (scrollTrack.isNull() || overflow <= 0) {
        event->ignore();
        return;
    }
    int step = 0;
    // Pixel deltas are followed exactly; otherwise an ordinary wheel notch of 120 becomes 60 px. A
    // vertical turn scrolls the row too, when there is no horizontal part.
    if (!event->pixelDelta().isNull())
        step = event->pixelDelta().x() != 0 ? event->pixelDelta().x() : event->pixelDelta().y();
    else
        step = (event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y()) / 2;
    const int next = std::clamp(scrollX - step, 0, overflow);
    if (next != scrollX) {
        scrollX = next;
        update();
    }
    event->accept();
}

void Page::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    scrollHover = false;
    // No move event follows once the mouse is outside, so the last hover has to be released here.
    if (hoveredPart != 0) {
        hoveredPart = 0;
        animate();
        update();
    }
}

void Page::contextMenuEvent(QContextMenuEvent* event)
{
    const int part = partAt(event->pos());
    const QPoint global = event->globalPos();
    const auto globalRect = [this](const QRect& r) {
        return r.isNull() ? QRect() : QRect(mapToGlobal(r.topLeft()), r.size());
    };
    // exec() runs its own event loop, so content can change while the menu is open. The actions
    // for the instrument and the effects therefore capture ids, rectangles or a copy of the entry
    // instead of an index to look up later.
    QMenu menu(this);
    if (part == InstrumentCard || part == InstrumentWindowButton) {
        if (content.instrumentId > 0) {
            const int id = content.instrumentId;
            const QRect r = globalRect(instrumentRect);
            menu.addAction(tc("Open Its Window"), this, [this, id, r] {
                if (callbacks.openPluginWindow)
                    callbacks.openPluginWindow(id, r);
            });
            menu.addAction(tc("Choose Another Instrument..."), this, [this] {
                if (callbacks.chooseInstrument)
                    callbacks.chooseInstrument();
            });
        } else {
            menu.addAction(tc("Choose an Instrument..."), this, [this] {
                if (callbacks.chooseInstrument)
                    callbacks.chooseInstrument();
            });
        }
        menu.addAction(tc("MIDI Effects..."), this, [this] {
            if (callbacks.openMidiEffects)
                callbacks.openMidiEffects();
        });
    } else if (part == None || part == AddEffectCard) {
        menu.addAction(tc("Add an Effect..."), this, [this, global] {
            if (callbacks.addEffect)
                callbacks.addEffect(global);
        });
    } else if (part >= EffectCardBase) {
        const int i = hoverPartOf(part) - EffectCardBase;
        if (i < 0 || i >= content.effects.size())
            return;
        const EffectEntry e = content.effects[i];
        const int count = int(content.effects.size());
        if (e.isRack) {
            menu.addAction(tc("Open Rack"), this, [this, e] {
                if (callbacks.openRack)
                    callbacks.openRack(e.insertIndex);
            });
        } else {
            const QRect r = globalRect(cardRects.value(i));
            menu.addAction(tc("Open Its Window"), this, [this, e, r] {
                if (callbacks.openPluginWindow)
                    callbacks.openPluginWindow(e.pluginId, r);
            });
            menu.addAction(e.off ? tc("Switch On") : tc("Switch Off"), this, [this, e] {
                if (callbacks.setEffectOn)
                    callbacks.setEffectOn(e.pluginId, e.off);
            });
        }
        menu.addSeparator();
        // Neighbours' insertIndex values, in the form the drag code also passes to moveEffect; -1
        // stands for an end of the row, where the action is disabled below.
        const int earlier = i > 0 ? content.effects[i - 1].insertIndex : -1;
        const int later = i + 1 < count ? content.effects[i + 1].insertIndex : -1;
        QAction* up = menu.addAction(tc("Move Earlier"), this, [this, e, earlier] {
            if (callbacks.moveEffect)
                callbacks.moveEffect(e.insertIndex, earlier);
        });
        up->setEnabled(i > 0);
        QAction* down = menu.addAction(tc("Move Later"), this, [this, e, later] {
            if (callbacks.moveEffect)
                callbacks.moveEffect(e.insertIndex, later);
        });
        down->setEnabled(i + 1 < count);
        menu.addSeparator();
        menu.addAction(tc("Remove"), this, [this, e] {
            if (callbacks.removeEffect)
                callbacks.removeEffect(e.insertIndex);
        });
    } else {
        return;
    }
    menu.exec(global);
}

void Page::dragEnterEvent(QDragEnterEvent* event)
{
    // Refusing here also stops the later move and drop events for this drag, so a page without a
    // track takes no plugins.
    if (event->mimeData()->hasFormat(QString::fromLatin1(pluginbrowser::kPluginMimeType)) && content.track >= 0) {
        event->acceptProposedAction();
        dropHover = true;
        update();
        return;
    }
    event->ignore();
}

void Page::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(pluginbrowser::kPluginMimeType)))
        return;
    event->acceptProposedAction();
    // instrumentRect is null for audio tracks, so no highlight appears there and dropEvent() hands
    // the payload to dropPlugin.
    const bool over = !instrumentRect.isNull() && instrumentRect.contains(event->position().toPoint());
    if (over != dropOnInstrument) {
        dropOnInstrument = over;
        update();
    }
}

void Page::dragLeaveEvent(QDragLeaveEvent*)
{
    dropHover = dropOnInstrument = false;
    update();
}

void Page::dropEvent(QDropEvent* event)
{
    const bool onInstrument = !instrumentRect.isNull() && instrumentRect.contains(event->position().toPoint());
    // Cleared before the early returns below: no leave event follows a drop, so a refused payload
    // would otherwise leave the highlight on.
    dropHover = dropOnInstrument = false;
    update();
    const QString type = QString::fromLatin1(pluginbrowser::kPluginMimeType);
    if (!event->mimeData()->hasFormat(type))
        return;
    const QString payload = QString::fromUtf8(event->mimeData()->data(type));
    if (payload.isEmpty())
        return;
    event->acceptProposedAction();
    // Without a dropOnInstrument handler, a drop on the instrument falls through to dropPlugin.
    if (onInstrument && callbacks.dropOnInstrument)
        callbacks.dropOnInstrument(payload);
    else if (callbacks.dropPlugin)
        callbacks.dropPlugin(payload);
}

} // namespace trackchain
