/*
 * Lays out, paints and runs the mouse handling of a horizontal strip of clip cards, with a helper
 * that breaks a name into two lines. Cards and their eased states sit in two lists that share an
 * index, and setCards rebuilds both together. Mouse and focus changes only set targets and call
 * wake, which registers a change listener; tick then moves the eased values and drops the listener
 * once settled. Geometry comes from cardRect, so painting and the play button follow the lift,
 * while cardAt tests a fixed area. Selecting and playing go out through two optional callbacks
 * that get the clip id.
 */
#include "ui/editors/clipeditor/ClipCardStrip.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Distance between the left edges of neighbouring cards: a card is 84 wide, which leaves a gap of
// 8.
constexpr double kPitch = 92.0;
// Zero-width space: it lets a line break without showing. It still counts as a character, so it
// has to be removed again before text is drawn.
constexpr QChar kBreak(0x200B);

// Turns linear progress into an ease with a flat start and end: 0.25 gives (3 - 0.5) * 0.0625,
// about 0.16, and 0.5 stays 0.5.
double smooth(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return (3.0 - 2.0 * x) * x * x;
}

// Moves each channel the fraction f of its way to 255: 100 with f = 0.35 becomes 154. The result
// is opaque, since alpha is not carried over.
QColor lightenTowardWhite(const QColor& c, double f)
{
    auto up = [f](int v) { return int(v + (255 - v) * f); };
    return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

// "kick_01.wav" may break after "kick_" and before ".wav". A dot at the very start gets no break,
// as it would leave an empty first piece.
QString withBreaks(const QString& text)
{
    QString out;
    const int lastDot = text.lastIndexOf(QLatin1Char('.'));
    for (int i = 0; i < text.size(); ++i) {
        if (i == lastDot && i > 0)
            out += kBreak;
        out += text[i];
        if (text[i] == QLatin1Char('_') || text[i] == QLatin1Char('-'))
            out += kBreak;
    }
    return out;
}

} // namespace

// Breaks the name with QTextLayout at the given width and returns at most two lines, without the
// break marks. An empty list is possible, so callers go by its size.
QStringList twoLineNameLines(const QFont& font, double width, const QString& text)
{
    const QString broken = withBreaks(text);
    QTextLayout layout(broken, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    const double lineHeight = QFontMetricsF(font).height() + 1.0;
    // A third line is laid out just to learn whether the text overflows; it is not returned.
    for (int k = 0; k < 3; ++k) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0.0, k * lineHeight));
        spans.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    QStringList lines;
    const QFontMetricsF metrics(font);
    for (int k = 0; k < std::min<int>(2, int(spans.size())); ++k) {
        // On overflow the second line takes the whole rest of the text, so that eliding has
        // something to cut. The spans index into broken, not into text, because the marks count as
        // characters.
        QString part = k == 1 && spans.size() > 2 ? broken.mid(spans[k].first)
                                                 : broken.mid(spans[k].first, spans[k].second);
        part.remove(kBreak);
        if (k == 1 && spans.size() > 2)
            part = metrics.elidedText(part, Qt::ElideRight, width);
        lines.append(part.trimmed());
    }
    return lines;
}

void drawTwoLineName(QPainter& p, const QFont& font, const QRectF& area, const QString& text)
{
    const double lineHeight = QFontMetricsF(font).height() + 1.0;
    const QStringList lines = twoLineNameLines(font, area.width(), text);
    p.setFont(font);
    for (int k = 0; k < lines.size(); ++k)
        p.drawText(QRectF(area.left(), area.top() + k * lineHeight, area.width() + 2.0, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, lines[k]);
}

ClipCardStrip::ClipCardStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ClipCardStrip"));
}

// The listener captures this, so it must be gone before the widget is.
ClipCardStrip::~ClipCardStrip()
{
    if (listenerId != 0)
        unregisterChangeListener(listenerId);
}

void ClipCardStrip::setCards(const QList<ClipCard>& next)
{
    QList<CardState> kept;
    kept.reserve(next.size());
    for (const ClipCard& card : next) {
        // The picture is left out on purpose of the copy: a null picture makes cardPicture draw
        // anew, which is needed as the peaks or the colour may differ under the same id.
        CardState state;
        for (int i = 0; i < cards.size(); ++i)
            if (cards[i].id == card.id && i < states.size()) {
                state.hover = states[i].hover;
                state.focus = states[i].focus;
                state.pictureSize = states[i].pictureSize;
                state.highlighted = states[i].highlighted;
                break;
            }
        kept.append(state);
    }
    cards = next;
    states = kept;
    // Fewer cards can make the old scroll position too large.
    clampScroll();
    update();
}

void ClipCardStrip::setFocusedId(int id)
{
    focusedId = id;
    wake();
}

QRectF ClipCardStrip::cardRect(int i) const
{
    // A hovered card rises by up to 3 px. An index outside states gets no lift, which keeps the
    // rectangle usable for it.
    const double lift = i >= 0 && i < states.size() ? 3.0 * smooth(states[i].hover) : 0.0;
    return QRectF(kPitch * i + 12.0 - scroll, 12.0 - lift, 84.0, 138.0);
}

QRect ClipCardStrip::cardRectAligned(int i) const
{
    return cardRect(i).toAlignedRect();
}

QRectF ClipCardStrip::playButtonRect(int i) const
{
    const QRectF r = cardRect(i);
    return QRectF(r.right() - 26.0, r.bottom() - 26.0, 20.0, 20.0);
}

// Tests 9 to 150 in height, which covers the card both at rest (12 to 150) and lifted (9 to 147).
// Using cardRect here would let a card slip away from a pointer at its lower edge and flicker. The
// gaps between cards give -1.
int ClipCardStrip::cardAt(const QPointF& point) const
{
    for (int i = 0; i < cards.size(); ++i)
        if (QRectF(kPitch * i + 12.0 - scroll, 9.0, 84.0, 141.0).contains(point))
            return i;
    return -1;
}

// The last card ends at 92 * n + 4, so the 16 leaves a margin of 12 after it. Five cards in a
// width of 300 give 476 - 300 = 176; cards that fit give 0.
double ClipCardStrip::maxScroll() const
{
    return std::max(0.0, kPitch * cards.size() + 16.0 - width());
}

void ClipCardStrip::clampScroll()
{
    scroll = std::clamp(scroll, 0.0, maxScroll());
}

// Compares with the same targets as tick. The two must stay alike, or the listener would stop too
// early or keep running.
bool ClipCardStrip::settled() const
{
    for (int i = 0; i < states.size(); ++i) {
        const double hoverTarget = i == hovered ? 1.0 : 0.0;
        const double focusTarget = i < cards.size() && cards[i].id == focusedId ? 1.0 : 0.0;
        if (std::abs(states[i].hover - hoverTarget) > 0.004 || std::abs(states[i].focus - focusTarget) > 0.004)
            return false;
    }
    return true;
}

// Starts the easing if it is needed. A running listener picks up new targets by itself, and with
// nothing to ease a single repaint is enough, for instance when just the play button's colour
// changes.
void ClipCardStrip::wake()
{
    if (listenerId != 0)
        return;
    if (settled()) {
        update();
        return;
    }
    // Zero marks the first step, which has no earlier time to measure from and counts as 16 ms.
    lastStep = 0;
    listenerId = registerChangeListener(this, [this] { tick(); });
}

void ClipCardStrip::tick()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    double dt = lastStep == 0 ? 0.016 : double(now - lastStep) / 1000.0;
    // The wall clock can be set back or a tick come late; the limits keep the easing from running
    // backwards or jumping.
    dt = std::clamp(dt, 0.0, 0.1);
    lastStep = now;
    if (!uiprefs::current().animatePanels)
        dt = 10.0;
    auto toward = [](double v, double target, double step) {
        return v < target ? std::min(target, v + step) : std::max(target, v - step);
    };
    for (int i = 0; i < states.size(); ++i) {
        const double hoverTarget = i == hovered ? 1.0 : 0.0;
        const double focusTarget = i < cards.size() && cards[i].id == focusedId ? 1.0 : 0.0;
        // A full hover takes 0.12 s and a full focus 0.16 s; a 16 ms step moves hover by about
        // 0.13. The min and max in toward stop exactly at the target.
        states[i].hover = toward(states[i].hover, hoverTarget, dt / 0.12);
        states[i].focus = toward(states[i].focus, focusTarget, dt / 0.16);
    }
    update();
    if (settled() && listenerId != 0) {
        unregisterChangeListener(listenerId);
        listenerId = 0;
    }
}

void ClipCardStrip::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const int at = cardAt(pos);
    const bool onPlay = at >= 0 && playButtonRect(at).contains(pos);
    if (at != hovered || onPlay != hoverOnPlay) {
        hovered = at;
        hoverOnPlay = onPlay;
        setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        wake();
    }
    QWidget::mouseMoveEvent(event);
}

void ClipCardStrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Remembers both the card and the zone under the press; the release compares against them.
    pressed = cardAt(event->position());
    pressOnPlay = pressed >= 0 && playButtonRect(pressed).contains(event->position());
}

void ClipCardStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int at = cardAt(event->position());
    const bool onPlay = at >= 0 && playButtonRect(at).contains(event->position());
    const int was = std::exchange(pressed, -1);
    // A click counts when press and release hit the same card and the same zone, so dragging from
    // the card onto its play button does nothing.
    if (at < 0 || at != was || onPlay != pressOnPlay || at >= cards.size())
        return;
    // The id is copied first, since a callback may replace the cards. A click on the play button
    // does not select the card, even when cardPlayed is unset.
    const int id = cards[at].id;
    if (onPlay) {
        if (cardPlayed)
            cardPlayed(id);
    } else if (cardSelected) {
        cardSelected(id);
    }
}

void ClipCardStrip::leaveEvent(QEvent* event)
{
    hovered = -1;
    hoverOnPlay = false;
    wake();
    QWidget::leaveEvent(event);
}

void ClipCardStrip::wheelEvent(QWheelEvent* event)
{
    // When the cards fit, the event is ignored so that a parent widget can scroll instead.
    if (maxScroll() <= 0.0) {
        event->ignore();
        return;
    }
    QPointF delta = event->pixelDelta();
    // Devices without pixel deltas report 120 per wheel notch, which becomes 92 px, one card.
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) * (kPitch / 120.0);
    // The larger axis wins, so both a vertical wheel and a sideways swipe scroll the strip.
    const double d = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    scroll = std::clamp(scroll - d, 0.0, maxScroll());
    update();
    event->accept();
}

void ClipCardStrip::resizeEvent(QResizeEvent* event)
{
    clampScroll();
    QWidget::resizeEvent(event);
}

// Returns the waveform picture from the card's state, redrawing it when the device size or the
// highlight changed. The index must be valid in both cards and states.
QPixmap ClipCardStrip::cardPicture(int i, const QSize& size, bool highlighted)
{
    CardState& state = states[i];
    const double ratio = devicePixelRatioF();
    // Drawn in device pixels, rounded up, so the picture stays sharp on scaled screens.
    const QSize device(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    if (!state.picture.isNull() && state.pictureSize == device && state.highlighted == highlighted)
        return state.picture;
    QPixmap picture(device);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette& pal = currentPalette();
    const QColor colour = cards[i].colour.isValid() ? cards[i].colour : pal[PaletteRole::accent];
    const double w = size.width(), h = size.height(), middle = h / 2.0;
    // At least two columns, because the x positions divide by count - 1.
    const int count = size.width() < 3 ? 2 : size.width();
    const QList<float>& peaks = cards[i].peaks;
    const qsizetype d = peaks.size();
    std::vector<double> values(std::size_t(count), 0.0);
    for (int c = 0; c < count && d > 0; ++c) {
        // Each column takes the highest peak of its share: 700 peaks over 70 columns give ten
        // each. With fewer peaks than columns, to is at least from + 1, so neighbouring columns
        // repeat a peak. No peaks leave a flat line.
        const qsizetype from = d * c / count;
        const qsizetype to = std::max(from + 1, d * (c + 1) / count);
        float v = 0.0f;
        for (qsizetype k = from; k < to && k < d; ++k)
            v = std::max(v, peaks[k]);
        values[std::size_t(c)] = std::clamp(double(v), 0.0, 1.0);
    }
    QPainterPath shape;
    for (int c = 0; c < count; ++c) {
        const QPointF pt(c * w / (count - 1), middle - values[std::size_t(c)] * middle * 0.94);
        c == 0 ? shape.moveTo(pt) : shape.lineTo(pt);
    }
    // The lower edge runs back from right to left as a mirror of the upper one, closing one filled
    // outline.
    for (int c = count - 1; c >= 0; --c)
        shape.lineTo(c * w / (count - 1), middle + values[std::size_t(c)] * middle * 0.94);
    shape.closeSubpath();
    QLinearGradient fill(0.0, 0.0, 0.0, h);
    const double edge = highlighted ? 0.55 : 0.35, centre = highlighted ? 0.25 : 0.08;
    fill.setColorAt(0.0, lightenTowardWhite(colour, edge));
    fill.setColorAt(0.5, lightenTowardWhite(colour, centre));
    fill.setColorAt(1.0, lightenTowardWhite(colour, edge));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(shape);
    QColor line = lightenTowardWhite(colour, 0.2);
    line.setAlpha(90);
    p.fillRect(QRectF(0.0, middle - 0.5, w, 1.0), line);
    p.end();
    state.picture = picture;
    state.pictureSize = device;
    state.highlighted = highlighted;
    return picture;
}

void ClipCardStrip::paintCard(QPainter& p, int i)
{
    const ThemePalette& pal = currentPalette();
    const double h = smooth(states[i].hover), f = smooth(states[i].focus);
    const QRectF r = cardRect(i);
    const QColor colour = cards[i].colour.isValid() ? cards[i].colour : pal[PaletteRole::accent];
    if (h > 0.01) {
        p.setPen(Qt::NoPen);
        // Three stacked shadows, the widest first; they overlap near the card, so the shadow is
        // darkest there and thins outward.
        for (int n = 3; n >= 1; --n) {
            const QRectF s = r.translated(0.0, n + 2.0).adjusted(-n, 0.0, n, n);
            p.setBrush(QColor(0, 0, 0, int(h * 28)));
            p.drawRoundedRect(s, n + 9.0, n + 9.0);
        }
    }
    QColor body = mixColorsWithAlpha(pal[PaletteRole::surfaceRaised], pal[PaletteRole::hoverBg], h);
    if (f > 0.0)
        body = mixColorsWithAlpha(body, pal[PaletteRole::selectionBg], f * 0.55);
    QPainterPath shape;
    shape.addRoundedRect(r, 9.0, 9.0);
    p.setPen(Qt::NoPen);
    p.fillPath(shape, body);
    p.save();
    // The clip keeps the square-cornered colour bar inside the card's rounded top.
    p.setClipPath(shape);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 3.0), colour);
    p.restore();
    if (f > 0.01) {
        QColor ring = pal[PaletteRole::accent];
        ring.setAlpha(int(f * 60));
        p.setPen(QPen(ring, 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(-1.0, -1.0, 1.0, 1.0), 10.0, 10.0);
    }
    const QColor edge = mixColorsWithAlpha(mixColorsWithAlpha(pal[PaletteRole::borderSubtle], pal[PaletteRole::border], h), pal[PaletteRole::accent], f);
    p.setPen(QPen(edge, f > 0.5 ? 1.6 : 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.0, 9.0);

    const QRectF pictureArea(r.left() + 7.0, r.top() + 11.0, r.width() - 14.0, 46.0);
    // The highlighted picture switches at half of the easing, so one fade needs at most one redraw
    // per direction instead of one per tick.
    p.drawPixmap(pictureArea.topLeft(),
                 cardPicture(i, pictureArea.size().toSize(), h > 0.5 || f > 0.5));
    p.setPen(mixColorsWithAlpha(pal[PaletteRole::textStandard], pal[PaletteRole::textBright], std::max(h, f)));
    drawTwoLineName(p, makeUiFont(11, 500, true),
                    QRectF(r.left() + 8.0, pictureArea.bottom() + 8.0, r.width() - 14.0, 32.0), cards[i].name);
    p.setFont(makeUiFont(10, 400, true));
    p.setPen(pal[PaletteRole::textMuted]);
    // Ends 56 px from the card's left edge, just before the play button at 58.
    p.drawText(QRectF(r.left() + 8.0, r.bottom() - 22.0, r.width() - 36.0, 16.0), Qt::AlignLeft | Qt::AlignVCenter,
               cards[i].duration);
    if (h > 0.02) {
        const QRectF button = playButtonRect(i);
        QColor disc = i == hovered && hoverOnPlay ? pal[PaletteRole::accentBright] : pal[PaletteRole::accent];
        disc.setAlphaF(float(h));
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(button);
        QColor mark = pal[PaletteRole::panelBg];
        mark.setAlphaF(float(h));
        const QPointF c = button.center();
        p.setBrush(mark);
        p.drawPolygon(QPolygonF({ QPointF(c.x() - 2.6, c.y() - 4.0), QPointF(c.x() + 4.2, c.y()),
                                  QPointF(c.x() - 2.6, c.y() + 4.0) }));
    }
}

void ClipCardStrip::paintEdgeFade(QPainter& p, bool left)
{
    const QColor bg = currentPalette()[PaletteRole::panelBg];
    // The clear end keeps the background's own colour and changes just the alpha.
    QColor clear = bg;
    clear.setAlpha(0);
    const double x0 = left ? 0.0 : width() - 24.0;
    QLinearGradient g(x0, 0.0, x0 + 24.0, 0.0);
    g.setColorAt(0.0, left ? bg : clear);
    g.setColorAt(1.0, left ? clear : bg);
    p.fillRect(QRectF(x0, 0.0, 24.0, height()), g);
}

void ClipCardStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), currentPalette()[PaletteRole::panelBg]);
    // The fades come after the cards so that they cover them; cards wholly outside the widget are
    // skipped.
    for (int i = 0; i < cards.size() && i < states.size(); ++i) {
        const QRectF r = cardRect(i);
        if (r.right() >= 0.0 && r.left() <= width())
            paintCard(p, i);
    }
    if (scroll > 0.5)
        paintEdgeFade(p, true);
    if (scroll < maxScroll() - 0.5)
        paintEdgeFade(p, false);
}
