/*
 * Paints a card's header by hand and turns clicks on it into callbacks. Painting and hit testing
 * share the rectangle helpers of the class, so a part that moves there moves in both. A changed
 * setting goes through setSetting, which normalises a copy, stores it, repaints and reports it.
 * The on/off dot only reports a flipped copy, and the card keeps showing its old state until
 * setEffect or a new card brings the change.
 */
#include "ui/editors/midifx/MidiFxCard.h"

#include "model/edits/MidiFxProcess.h"
#include "ui/shared/SongKey.h"
#include "ui/shared/EffectSummary.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace midifxui {

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// Rounds a setting to the nearest whole number. NaN and infinity become 0, since lround has no
// defined result for them.
long n(float v)
{
    return std::isfinite(v) ? std::lround(v) : 0;
}

} // namespace

Card::RowLabel::RowLabel(const QString& label, QWidget* parent)
    : QWidget(parent), text(label)
{
}

void Card::RowLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(makeUiFont(11, 400, true));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
}

Card::Card(const midifx::Effect& effect, bool open, Changed changed, std::function<void()> toggleOpen,
           std::function<void()> remove, std::function<void(int)> move, QWidget* parent)
    : QWidget(parent), m_changed(std::move(changed)), m_toggleOpen(std::move(toggleOpen)), m_remove(std::move(remove)),
      m_move(std::move(move)), m_effect(effect), m_open(open)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover colour and
    // cursor would not follow the mouse.
    setMouseTracking(true);
    m_body = new QVBoxLayout(this);
    if (m_open)
        m_body->setContentsMargins(10, 32, 10, 12);
    else
        m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(6);
    if (m_open)
        buildBody();
    // Has to follow buildBody, because the height of an open card depends on m_rowCount, which
    // starts at 0.
    setFixedHeight(heightFor(m_open, m_rowCount));
}

// The 44 is the top margin of 32 plus the bottom margin of 12. Three rows give 44 + 66 + 12 = 122.
// The case split keeps an empty body at 44, where the spacing term would take 6 off.
int Card::heightFor(bool open, int rows)
{
    if (!open)
        return 32;
    return rows >= 2 ? 44 + 22 * rows + 6 * (rows - 1) : 44 + 22 * rows;
}

// Labels act as keys here; if two rows share one, the first is returned.
QWidget* Card::control(const QString& label) const
{
    for (const Row& row : m_rows)
        if (row.label == label)
            return row.control;
    return nullptr;
}

void Card::setSetting(int slot, float value, const QString& undoText, std::uint64_t mergeKey)
{
    if (slot < 0 || slot > 15)
        return;
    midifx::Effect copy = m_effect;
    copy.settings[std::size_t(slot)] = value;
    copy.normalise();
    // Compared after normalise, so a value that ends up as the present one causes no repaint and
    // no callback.
    if (copy.kind == m_effect.kind && copy.on == m_effect.on && copy.settings == m_effect.settings)
        return;
    // Stored before the callback runs, so a handler that reads effect() sees the new settings.
    m_effect = copy;
    update();
    if (m_changed)
        m_changed(m_effect, undoText, mergeKey);
}

QRectF Card::summaryRect() const
{
    // Must use the same font as the title in paintEvent, or the summary would run into the name.
    // The title starts at 33, which leaves 9 px between them.
    const double a = QFontMetricsF(makeUiFont(12, 500, true)).horizontalAdvance(midifx::kindName(m_effect.kind));
    // The 96 keeps 4 px free before the picture. At a width of 300 and a name 60 px wide, 102 px
    // remain, from x 102 to 204, and the picture starts at 208.
    const double room = width() - (a + 42) - 96;
    if (room <= 20)
        return QRectF();
    return QRectF(a + 42, 0, room, 32);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline = m_open      ? role(PaletteRole::accentDim)
                           : m_hovered ? blendColor(role(PaletteRole::border), role(PaletteRole::textMuted), 0.35)
                                       : role(PaletteRole::border);
    p.setPen(QPen(outline, 1));
    p.setBrush(role(PaletteRole::surfaceRaised));
    // The half-pixel inset puts the 1 px outline on whole pixels and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    p.setPen(Qt::NoPen);
    p.setBrush(m_effect.on ? role(PaletteRole::accent)
                           : blendColor(role(PaletteRole::surfaceRaised), role(PaletteRole::textMuted), 0.22));
    p.drawEllipse(dotRect());

    const QString title = midifx::kindName(m_effect.kind);
    p.setFont(makeUiFont(12, 500, true));
    p.setPen(role(m_effect.on ? PaletteRole::textStandard : PaletteRole::textMuted));
    p.drawText(QRectF(33, 0, width() - 143, 32), Qt::AlignLeft | Qt::AlignVCenter, title);

    const QRectF summary = summaryRect();
    if (!summary.isEmpty()) {
        const QFont font = makeUiFont(11, 400, true);
        p.setFont(font);
        p.setPen(role(PaletteRole::textMuted));
        const QString text = QFontMetricsF(font).elidedText(effectSummary(m_effect), Qt::ElideRight, summary.width());
        p.drawText(summary, Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    paintGlyph(p, glyphRect());
    paintIcon(p, gripRect(), QStringLiteral("ui.grip"), 16, role(PaletteRole::textMuted));
    paintIcon(p, closeRect(), QStringLiteral("ui.close"), 16,
              role(m_closeHovered ? PaletteRole::danger : PaletteRole::textMuted));
}

// Draws a small picture of the effect from its present settings, in the ink of the on or off
// state. The fixed offsets are laid out for the 36 by 20 px of glyphRect. An unknown kind draws
// nothing.
void Card::paintGlyph(QPainter& p, const QRectF& r) const
{
    const QColor raised = role(PaletteRole::surfaceRaised);
    const QColor ink = m_effect.on ? role(PaletteRole::accent) : blendColor(raised, role(PaletteRole::textMuted), 0.45);
    const auto& s = m_effect.settings;
    p.save();
    p.setPen(Qt::NoPen);
    auto bar = [&](const QRectF& b, const QColor& c, double radius = 1.0) {
        p.setBrush(c);
        p.drawRoundedRect(b, radius, radius);
    };
    switch (m_effect.kind) {
    case 1: {
        // Only the sign of the total shift matters: 1 in slot 1 and -12 in slot 0 cancel out and
        // leave the bars level. Screen y grows downwards, so -7 is up.
        const double shift = 12.0 * s[1] + s[0];
        const double dy = shift > 0 ? -7 : shift < 0 ? 7 : 0;
        bar(QRectF(r.left() + 3, r.center().y() - 1.5, 13, 3), blendColor(raised, ink, 0.45));
        bar(QRectF(r.left() + 20, r.center().y() - 1.5 + dy, 13, 3), ink);
        break;
    }
    case 2: {
        // Bit k of the mask makes bar k tall, so 2741 raises bars 0, 2, 4, 5, 7, 9 and 11. With
        // slot 3 on and a song scale of 1 or more, the song's scale replaces the stored mask.
        int mask = int(n(s[1]));
        const MusicalKey song = publishedSongKey();
        if (s[3] >= 0.5f && song.scale >= 1)
            mask = int(midifx::scaleMaskForNumber(song.scale));
        const double w = r.width() / 12;
        for (int k = 0; k < 12; ++k) {
            if (mask & (1 << k))
                bar(QRectF(r.left() + k * w, r.top() + 2, std::max(w - 1.2, 1.5), r.height() - 4), ink, 0.8);
            else
                bar(QRectF(r.left() + k * w, r.top() + 8, std::max(w - 1.2, 1.5), r.height() - 10),
                    blendColor(raised, role(PaletteRole::textMuted), 0.18), 0.8);
        }
        break;
    }
    case 3: {
        // Runs the real effect on four notes of rising velocity, so the bars show what it does to
        // them. In a height of 20 px, an output velocity of 127 draws 18 px and one of 40 about
        // 5.7 px.
        std::vector<midifx::Note> notes;
        const int velocities[] = { 40, 70, 100, 127 };
        for (int k = 0; k < 4; ++k)
            notes.push_back({ double(k), 1.0, 60, velocities[k], false, k });
        midifx::Effect only = m_effect;
        // Forced on in a copy, so a switched-off effect still shows its shape.
        only.on = true;
        midifx::Context context;
        const std::vector<midifx::Note> out = runMidiFxChain({ only }, notes, context);
        for (std::size_t j = 0; j < out.size() && j < 4; ++j) {
            const double h = std::max((r.height() - 2) * out[j].velocity / 127.0, 2.0);
            bar(QRectF(r.left() + 3 + 8.0 * double(j), r.bottom() - 1 - h, 5, h), ink);
        }
        break;
    }
    case 4: {
        std::vector<int> pitches;
        std::vector<float> levels;
        midifx::buildChord(m_effect, 0, pitches, levels);
        const int count = std::min(int(pitches.size()), 5);
        // Step from one bar to the next, bar height included. Three notes step by 5.5 px and five
        // by 4.25 px, which just fills 20 px. The inner maximum avoids dividing by zero for a
        // single note.
        const double gap = std::min((r.height() - 3.0 * count) / std::max(count - 1, 1), 2.5) + 3;
        for (int i = 0; i < count; ++i)
            bar(QRectF(r.left() + 3, r.bottom() - 3 - gap * i, r.width() - 6, 3), ink);
        break;
    }
    case 5: {
        const long mode = n(s[0]);
        double f = 0.0, offset = 0.0;
        if (mode == 0) {
            // The length becomes a share of the longest bar: 0.75 gives 0.5, drawn 8.25 px wide.
            f = std::min(std::max(double(s[1]), 0.05), 1.5) / 1.5;
        } else {
            f = std::clamp(midifx::rateSteps(double(std::clamp(n(s[2]), 0L, 16L))) * 0.125, 0.08, 1.0);
            // Mode 2 starts the lower bar where the upper one ends. The shares 0.45 and 0.55 add
            // up to 1, so it stays inside the picture.
            offset = mode == 2 ? (r.width() - 6) * 0.45 : 0.0;
        }
        bar(QRectF(r.left() + 3, r.top() + 4, (r.width() - 6) * 0.45, 3), blendColor(raised, ink, 0.45));
        bar(QRectF(r.left() + 3 + offset, r.bottom() - 7, std::max((r.width() - 6) * 0.55 * f, 3.0), 3), ink);
        break;
    }
    case 6: {
        const double ys[] = { 0.6, 0.2, 0.75, 0.35, 0.5 };
        p.setBrush(ink);
        for (int k = 0; k < 5; ++k)
            p.drawEllipse(QPointF(r.left() + 5 + 6.5 * k, r.top() + 3 + (r.height() - 6) * ys[k]), 1.8, 1.8);
        break;
    }
    case 7: {
        static const int orders[6][4] = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 0, 2, 3, 1 },
                                          { 0, 2, 3, 1 }, { 1, 3, 0, 2 }, { 2, 0, 3, 1 } };
        const long order = n(s[0]);
        // A number outside the table falls back to the first row, a rising staircase.
        const int* h = orders[order >= 0 && order <= 5 ? order : 0];
        for (int k = 0; k < 4; ++k)
            bar(QRectF(r.left() + 3 + 8 * k, r.bottom() - 4 - 5 * h[k], 6, 3), ink);
        break;
    }
    case 8:
        for (int k = 0; k < 4; ++k)
            bar(QRectF(r.left() + 3 + 8 * k, r.center().y() - 1.5, 5, 3), ink);
        break;
    default:
        break;
    }
    p.restore();
}

void Card::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void Card::leaveEvent(QEvent*)
{
    m_hovered = false;
    // No move event follows once the pointer is out, so the close button's hover must be cleared
    // here as well.
    m_closeHovered = false;
    update();
}

void Card::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const bool overClose = closeRect().contains(pos);
    if (overClose != m_closeHovered) {
        m_closeHovered = overClose;
        update();
    }
    // Keeps the grip's cursor for the whole drag, wherever the pointer goes.
    if (m_gripPressed)
        return;
    if (pos.y() >= 32)
        setCursor(Qt::ArrowCursor);
    else if (gripRect().contains(pos))
        setCursor(Qt::SizeVerCursor);
    else
        setCursor(Qt::PointingHandCursor);
}

void Card::mousePressEvent(QMouseEvent* event)
{
    // Presses below the header are ignored, and m_pressed stays false, so their release does
    // nothing either.
    if (event->button() != Qt::LeftButton || event->position().y() >= 32)
        return;
    m_pressed = true;
    m_gripPressed = gripRect().contains(event->position());
}

void Card::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // The flags are cleared before any callback runs and no member is read after one, so a handler
    // that rearranges the cards finds no drag left over.
    m_pressed = false;
    const QPointF pos = event->position();
    if (m_gripPressed) {
        m_gripPressed = false;
        // Hands over the global y of the release, as the card doesn't know its place in the chain.
        // A plain click on the grip reports too.
        if (m_move)
            m_move(int(std::floor(event->globalPosition().y())));
        return;
    }
    if (pos.y() >= 32)
        return;
    if (closeRect().contains(pos)) {
        if (m_remove)
            m_remove();
    } else if (dotHitRect().contains(pos)) {
        // Changes a copy and leaves m_effect alone, unlike setSetting. The hit area is 24 by 30 px
        // around the 14 px dot, so a near miss still switches.
        midifx::Effect copy = m_effect;
        copy.on = !copy.on;
        if (m_changed)
            m_changed(copy, copy.on ? QStringLiteral("Switch MIDI Effect On") : QStringLiteral("Switch MIDI Effect Off"),
                      0);
    } else if (m_toggleOpen) {
        m_toggleOpen();
    }
}

} // namespace midifxui
