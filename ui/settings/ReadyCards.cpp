/*
 * Draws the list of plug-ins kept ready in the background and turns clicks on it into callbacks.
 * Panel owns the layout, the timers and one heap copy of Hooks, which Hero, the Cards and AddCard
 * reach through a plain pointer, so the hooks must outlive them. Data flows one way: a timer runs
 * rebuildCards, which reads the setting and the entries and pushes them into the widgets. Clicks
 * flow the other way, into a hook; the widgets don't change their own on/off state, which is set
 * at the next rebuild. A second timer repaints preparing cards while there are some.
 */
#include "ui/settings/ReadyCards.h"

#include "plugins/readycopy/ReadyCopyRecords.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/shared/PluginPictures.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace readypage {

namespace {

// Read from the palette on each call, so no colour is kept from one paint to the next.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// Replaces the alpha the colour had instead of scaling it; a caller that wants to keep the old
// alpha has to multiply it in, as the status dot in Card::paintEvent does.
QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
}

// Background shared by the hero and the cards; h is the weight given to the hover colour, with 0
// for the resting look.
QColor base(double h)
{
    return mixColors(mixColors(role(PaletteRole::surfaceRaised), role(PaletteRole::panelBg), 0.35),
                     role(PaletteRole::hoverBg), h);
}

// Moves each edge in by half a pixel, so a 1 px antialiased outline covers whole pixels and stays
// inside the widget instead of blurring over two rows.
QRectF frameRect(const QWidget* w)
{
    return QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

// Works on a copy and matches the exact lower-case run; text without it comes back unchanged.
QString withoutAbout(const QString& text)
{
    return QString(text).remove(QStringLiteral("about "), Qt::CaseSensitive);
}

// Wall-clock time, used just to pick the phase of the pulse and of the sweeping bar, so these need
// no stored animation state.
std::int64_t nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// The knob is 4 px smaller than the height, leaving a 2 px margin. For a 52 x 28 switch it is 24
// px wide and sits at left + 2 when off and at left + 26 when on. Hero and Card both call this,
// each with its own rectangle.
void paintToggleSwitch(QPainter& p, const QRectF& r, bool on, bool enabled, double hover)
{
    QColor track = on ? role(PaletteRole::accent)
                      : mixColors(role(PaletteRole::sliderGroove), role(PaletteRole::border), 0.5);
    if (hover > 0)
        track = mixColors(track, role(on ? PaletteRole::accentBright : PaletteRole::buttonHover), hover);
    if (!enabled)
        track.setAlphaF(0.45f);
    // Saved and restored so that the caller's pen and brush survive the call.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    const double h = r.height();
    p.drawRoundedRect(r, h / 2, h / 2);
    QColor knob = role(on ? PaletteRole::textOnAccent : PaletteRole::textBright);
    knob.setAlphaF(enabled ? 1.0f : 0.6f);
    p.setBrush(knob);
    const double d = h - 4;
    const double x = on ? r.right() - 2 - d : r.left() + 2;
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
    p.restore();
}

// ---------------------------------------------------------------- hero

Hero::Hero(const Hooks* hooks, QWidget* parent)
    : QWidget(parent)
    , hooks(hooks)
{
    // The paint code uses fixed vertical positions, the lowest ending at 136, so the height has to
    // change together with them.
    setFixedHeight(150);
    // Without tracking, move events arrive only while a button is held, and the switch would not
    // light up on hover.
    setMouseTracking(true);
}

// Hit area for the switch: the rectangle drawn in paintEvent, grown by 6 px on each side. In a 600
// px wide hero the switch spans x 526 to 578 and the hit area 520 to 584. Both rectangles must be
// moved together.
QRectF Hero::switchArea() const
{
    return QRectF(width() - 74, 26, 52, 28).adjusted(-6, -6, 6, 6);
}

void Hero::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const QRectF frame = frameRect(this);

    // The accent tint sits in the top left corner and has faded out at 60% of the diagonal; it is
    // stronger while the feature is on.
    QLinearGradient ground(frame.topLeft(), frame.bottomRight());
    ground.setColorAt(0, mixColors(base(0), role(PaletteRole::accent), keepSlow ? 0.16 : 0.04));
    ground.setColorAt(0.6, base(0));
    ground.setColorAt(1, base(0));
    p.setBrush(ground);
    p.setPen(QPen(keepSlow ? alpha(role(PaletteRole::accent), 0.35) : role(PaletteRole::borderSubtle), 1));
    p.drawRoundedRect(frame, 12, 12);

    const QRectF plate(22, 22, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(keepSlow ? alpha(role(PaletteRole::accent), 0.2) : alpha(role(PaletteRole::textMuted), 0.15));
    p.drawRoundedRect(plate, 10, 10);

    const QColor ink = keepSlow ? mixColors(role(PaletteRole::accent), role(PaletteRole::textBright), 0.25)
                                : role(PaletteRole::textMuted);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Centre of the small clock, 2 px below the plate's centre to leave room for the bar 14 px
    // above it.
    const QPointF m = plate.center() + QPointF(0, 2);
    p.drawEllipse(m, 10, 10);
    p.drawLine(m, m + QPointF(0, -6));
    p.drawLine(m, m + QPointF(4.5, 2.5));
    p.drawLine(m + QPointF(-3, -14), m + QPointF(3, -14));

    // Text runs from x = 78 to 20 px before the switch, which starts at w - 74; a width of 600
    // leaves 428.
    const double textWidth = (w - 74) - 20 - 78;
    p.setFont(makeUiFont(16, 500, true));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(78, 20, textWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
               SettingsDialog::tr("Keep slow plug-ins ready to open"));
    p.setFont(makeUiFont(12, 400, true));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRectF(78, 44, textWidth, 36), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               SettingsDialog::tr("Morvellan prepares them in the background after launch, so they open in about a "
                                  "second instead of making you wait."));

    paintToggleSwitch(p, QRectF(w - 74, 26, 52, 28), keepSlow, true, switchHovered ? 1.0 : 0.0);

    // With the feature off the figures read Off, 0 MB and 0 s whatever the counters hold. Saved
    // time is rounded to the nearest second but shows at least 1 once there is any: 2600 ms gives
    // 3, and 300 ms would round to 0 and is raised to 1.
    const QString values[3] = {
        keepSlow ? SettingsDialog::tr("%1 of %2").arg(readyCount).arg(enabledCount) : SettingsDialog::tr("Off"),
        keepSlow && readyBytes > 0 ? withoutAbout(memorySizeText(readyBytes)) : SettingsDialog::tr("0 MB"),
        keepSlow && savedMs > 0 ? SettingsDialog::tr("%1 s").arg(std::max<std::int64_t>(1, (savedMs + 500) / 1000))
                                : SettingsDialog::tr("0 s"),
    };
    const QString captions[3] = {SettingsDialog::tr("ready right now"), SettingsDialog::tr("memory they hold"),
                                 SettingsDialog::tr("waiting saved, opening each once")};
    // Three equal columns between 22 px margins; a width of 644 gives columns of 200 starting at
    // 22, 222 and 422.
    const double s = (w - 44) / 3;
    const QFont valueFont = makeUiFont(22, 300, true);
    const QFont captionFont = makeUiFont(11, 400, true);
    for (int i = 0; i < 3; ++i) {
        const QRectF column(22 + i * s, 92, s, 44);
        // The first column has no divider and lines up with the icon plate; the others step 16 px
        // away from their divider.
        const double pad = i == 0 ? 0 : 16;
        if (i > 0) {
            p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
            p.drawLine(QPointF(column.left() - 1, column.top() + 4), QPointF(column.left() - 1, column.bottom() - 4));
        }
        p.setFont(valueFont);
        p.setPen(role(keepSlow ? PaletteRole::textBright : PaletteRole::textMuted));
        p.drawText(QRectF(column.left() + pad, column.top(), s - pad, 26), Qt::AlignLeft | Qt::AlignVCenter, values[i]);
        p.setFont(captionFont);
        p.setPen(role(PaletteRole::textMuted));
        // Translated captions can be longer than a column, so they are cut with an ellipsis
        // instead of running into the next one.
        const QString caption = QFontMetricsF(captionFont).elidedText(captions[i], Qt::ElideRight, s - pad - 4);
        p.drawText(QRectF(column.left() + pad, column.top() + 27, s - pad, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
    }
}

// Repaints just when the pointer crosses the edge of the hit area, not on every move.
void Hero::mouseMoveEvent(QMouseEvent* event)
{
    const bool inside = switchArea().contains(event->position());
    if (inside != switchHovered) {
        switchHovered = inside;
        update();
    }
    setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// No move event follows once the pointer has left the widget, so the highlight has to be cleared
// here.
void Hero::leaveEvent(QEvent*)
{
    if (switchHovered) {
        switchHovered = false;
        update();
    }
}

// Passes on the wanted new value and leaves keepSlow alone. The switch flips when rebuildCards
// next reads the setting, so it shows what is in effect rather than what was clicked. An empty
// hook makes the click do nothing.
void Hero::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !switchArea().contains(event->position()))
        return;
    if (hooks && hooks->setKeepSlowReady)
        hooks->setKeepSlowReady(!keepSlow);
}

// ---------------------------------------------------------------- card

Card::Card(const Hooks* hooks, QWidget* parent)
    : QWidget(parent)
    , hooks(hooks)
{
    setFixedHeight(84);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // About 60 steps a second; enterEvent and leaveEvent start the timer and hoverStep stops it,
    // so a card at rest costs nothing.
    m_hoverTimer.setInterval(16);
    QObject::connect(&m_hoverTimer, &QTimer::timeout, this, [this] { hoverStep(); });
}

// Turns the entry's state into the pill's text and colour. The third value asks for a pulsing dot,
// which only Preparing does, matching the cards that the panel's animation timer repaints.
Card::Status Card::statusLabel() const
{
    switch (m_entry.state) {
    case Off:
        return {SettingsDialog::tr("Off"), role(PaletteRole::textMuted), false};
    case Ready:
        return {SettingsDialog::tr("Ready"), role(PaletteRole::ledActive), false};
    case Preparing: {
        QString text = SettingsDialog::tr("Preparing");
        // Remaining time is rounded up and held at 1 or more: 5000 ms expected with 1200 elapsed
        // leaves 3800 and shows 4 s, while an overrun at 7000 still shows 1 s. Without a known
        // load time or a valid elapsed time, no number is added.
        if (m_entry.loadMs > 0 && m_entry.elapsedMs >= 0)
            text += SettingsDialog::tr("  %1 s").arg(
                std::max<std::int64_t>(1, (m_entry.loadMs - m_entry.elapsedMs + 999) / 1000));
        return {text, role(PaletteRole::accent), true};
    }
    case Waiting:
        return {SettingsDialog::tr("Waiting"), role(PaletteRole::textMuted), false};
    case WaitingForMemory:
        return {SettingsDialog::tr("Waiting for memory"), role(PaletteRole::warning), false};
    case Paused:
        return {SettingsDialog::tr("Paused"), role(PaletteRole::warning), false};
    case NeedsMoreMemory:
        return {SettingsDialog::tr("Needs more memory"), role(PaletteRole::warning), false};
    case CantBePrepared:
        return {SettingsDialog::tr("Can't be prepared"), role(PaletteRole::danger), false};
    case CheckingFirst:
        return {SettingsDialog::tr("Checking it first"), role(PaletteRole::textSecondary), false};
    // A state not listed above gives an empty pill instead of a wrong label.
    default:
        return {QString(), role(PaletteRole::textMuted), false};
    }
}

// Stores the new entry in any case but skips the repaint when the compared fields match, since
// this runs for each card at every refresh. The comparison needs the old m_entry and keepSlow, so
// it has to come before they are overwritten.
void Card::setEntry(const ReadyEntry& entry, bool keep)
{
    // The name and the estimate flag alone change nothing on the card; progress
    // counts from 0.004 and the time by whole seconds.
    const bool same = entry.path == m_entry.path && entry.details == m_entry.details && entry.state == m_entry.state
                      && entry.enabled == m_entry.enabled && entry.always == m_entry.always
                      && entry.pinned == m_entry.pinned && entry.untested == m_entry.untested
                      && entry.loadMs == m_entry.loadMs && entry.bytes == m_entry.bytes
                      && entry.memoryKnown == m_entry.memoryKnown && keep == keepSlow
                      && std::abs(entry.progress - m_entry.progress) < 0.004
                      && entry.elapsedMs / 1000 == m_entry.elapsedMs / 1000;
    // The picture is looked up by name, so a new name drops both the original and the scaled copy
    // and lets picture() search again.
    if (entry.name != m_entry.name) {
        m_picture = QPixmap();
        m_scaled = QPixmap();
        m_scaledFor = QSize();
        m_lookedUp = false;
    }
    m_entry = entry;
    keepSlow = keep;
    setToolTip(entry.details);
    if (!same)
        update();
}

// The switch drawn in paintEvent plus a margin. It ends at width - 52, 6 px before the menu button
// begins, so the two hit areas don't overlap.
QRectF Card::switchArea() const
{
    return QRectF(width() - 96, 31, 40, 22).adjusted(-4, -6, 4, 6);
}

QRectF Card::menuButtonArea() const
{
    return QRectF(width() - 46, 27, 30, 30);
}

// Returns the picture scaled and cropped to the given logical size, or a null pixmap when there is
// none, in which case paintEvent draws initials. Both the lookup and the scaling are cached,
// because this is called on every paint.
QPixmap Card::picture(const QSize& size)
{
    if (!m_lookedUp) {
        // Set before the result is known, so a plug-in without a picture is not searched for again
        // at each repaint.
        m_lookedUp = true;
        m_picture = pluginPicture(QString(), m_entry.name);
    }
    if (m_picture.isNull())
        return QPixmap();
    // The cache is keyed by device pixels, so moving to a screen with another scale factor makes a
    // new copy. At a ratio of 2, the 112 x 62 box needs 224 x 124 pixels.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    if (m_scaledFor != pixels) {
        // Scaled until it covers the box, then cropped: centred across, but from the top down. For
        // 224 x 124, an 800 x 200 source becomes 496 x 124 and is cut from x = 136; a square one
        // becomes 224 x 224 and keeps its top 124 rows.
        const QPixmap scaled = m_picture.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        m_scaled = scaled.copy((scaled.width() - pixels.width()) / 2, 0, pixels.width(), pixels.height());
        // Marks the copy as high resolution, so it is drawn at the logical size and not enlarged.
        m_scaled.setDevicePixelRatio(dpr);
        m_scaledFor = pixels;
    }
    return m_scaled;
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const QRectF frame = frameRect(this);
    const bool off = m_entry.state == Off;

    p.setBrush(base(hover * 0.55));
    p.setPen(QPen(m_entry.state == Ready ? alpha(role(PaletteRole::ledActive), 0.45)
                                         : mixColors(role(PaletteRole::borderSubtle), role(PaletteRole::border), hover),
                  1));
    p.drawRoundedRect(frame, 9, 9);

    const QRectF box(12, 11, 112, 62);
    QPainterPath boxShape;
    boxShape.addRoundedRect(box, 6, 6);
    // The clip rounds the corners of the picture and of the dimming layer. It is lifted before the
    // border is drawn, because the outer half of that line lies outside the clip.
    p.save();
    p.setClipPath(boxShape);
    const QPixmap pic = picture(box.size().toSize());
    if (!pic.isNull()) {
        p.drawPixmap(box.topLeft(), pic);
    } else {
        QLinearGradient tile(box.topLeft(), box.bottomRight());
        tile.setColorAt(0, mixColors(role(PaletteRole::accentDim), role(PaletteRole::panelBgAlt), 0.35));
        tile.setColorAt(1, mixColors(role(PaletteRole::panelBgAlt), role(PaletteRole::workspaceBg), 0.5));
        p.fillRect(box, tile);
        p.setFont(makeUiFont(22, 300, true));
        p.setPen(alpha(role(PaletteRole::textBright), 0.85));
        p.drawText(box, Qt::AlignCenter, m_entry.name.left(2).toUpper());
    }
    if (off)
        p.fillRect(box, alpha(role(PaletteRole::workspaceBg), 0.55));
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(role(PaletteRole::border), 0.9), 1));
    p.drawRoundedRect(box, 6, 6);

    const QRectF dots = menuButtonArea();
    p.setPen(Qt::NoPen);
    // hoverPart is 0 for the card itself, 1 for the switch and 2 for the menu button;
    // mouseMoveEvent sets it.
    if (hoverPart == 2) {
        p.setBrush(role(PaletteRole::hoverBg));
        p.drawRoundedRect(dots, 6, 6);
    }
    p.setBrush(keepSlow ? role(hoverPart == 2 ? PaletteRole::textBright : PaletteRole::textSecondary)
                        : alpha(role(PaletteRole::textMuted), 0.5));
    for (double dx : {-5.5, 0.0, 5.5})
        p.drawEllipse(dots.center() + QPointF(dx, 0), 1.7, 1.7);

    // Shows the plug-in's own setting even while the whole feature is off, but faded, as
    // mousePressEvent then ignores clicks.
    paintToggleSwitch(p, QRectF(w - 96, 31, 40, 22), m_entry.enabled, keepSlow, hoverPart == 1 ? 1.0 : 0.0);

    const Status status = statusLabel();
    const QFont pillFont = makeUiFont(12, 500, true);
    const double t = QFontMetricsF(pillFont).horizontalAdvance(status.text);
    // The right edge stays 16 px before the switch and the pill grows to the left with its text.
    // The extra 30 px are 22 on the left for the dot and 8 on the right.
    const QRectF pill(w - 96 - 16 - (t + 30), 29, t + 30, 26);
    p.setPen(QPen(alpha(status.colour, 0.4), 1));
    p.setBrush(alpha(status.colour, 0.12));
    p.drawRoundedRect(pill, 13, 13);
    double a = 1.0;
    // Swings between 0.1 and 1.0, so the dot never quite vanishes; one cycle takes about 1.6 s (2
    // pi times 260 ms).
    if (status.pulses)
        a = std::clamp(std::sin(double(nowMs()) / 260.0) * 0.45 + 0.55, 0.0, 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(status.colour, a * status.colour.alphaF()));
    p.drawEllipse(QPointF(pill.left() + 13, pill.center().y()), 3.5, 3.5);
    p.setFont(pillFont);
    p.setPen(off || m_entry.state == Waiting ? role(PaletteRole::textSecondary)
                                             : mixColors(status.colour, role(PaletteRole::textBright), 0.25));
    p.drawText(pill.adjusted(22, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, status.text);

    const double x0 = 140;
    // The name and subtitle get the space between the picture and the pill, but at least 40 px.
    // With a 600 px card and 50 px of status text, the pill starts at 408 and leaves 394 - 140 =
    // 254.
    const double tw = std::max(40.0, (pill.left() - 14) - x0);
    const QFont nameFont = makeUiFont(15, 500, true);
    p.setFont(nameFont);
    p.setPen(role(off ? PaletteRole::textMuted : PaletteRole::textBright));
    p.drawText(QRectF(x0, 12, tw, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(m_entry.name, Qt::ElideRight, tw));
    // Nearest second, at least 1: 2600 ms gives 3 and 400 ms gives 1. A load time below 1 ms means
    // there is no measurement, and the subtitles then leave the number out.
    const std::int64_t secs = std::max<std::int64_t>(1, (m_entry.loadMs + 500) / 1000);
    QString subtitle;
    if (m_entry.state == Ready)
        subtitle = m_entry.loadMs < 1 ? SettingsDialog::tr("Opens in about a second")
                                      : SettingsDialog::tr("Opens in about a second  (%1 s on its own)").arg(secs);
    else
        subtitle = m_entry.loadMs < 1 ? SettingsDialog::tr("Open time measured the first time you open it")
                                      : SettingsDialog::tr("%1%2 s to open on its own")
                                            .arg(m_entry.knownSlow ? SettingsDialog::tr("About ") : QString())
                                            .arg(secs);
    const QFont subFont = makeUiFont(12, 400, true);
    p.setFont(subFont);
    p.setPen(role(off ? PaletteRole::textMuted : PaletteRole::textSecondary));
    p.drawText(QRectF(x0, 34, tw, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(subFont).elidedText(subtitle, Qt::ElideRight, tw));

    struct Chip
    {
        QString text;
        QColor colour; // invalid: neutral
    };
    // The order is also the priority, since chips at the end are the first to be dropped for lack
    // of room. An entry that is both always ready and pinned gets just the first of these two
    // chips.
    QList<Chip> chips;
    if (m_entry.memoryKnown)
        chips.append({withoutAbout(memorySizeText(m_entry.bytes)), QColor()});
    if (m_entry.always)
        chips.append({SettingsDialog::tr("Always ready"), role(PaletteRole::accent)});
    else if (m_entry.pinned)
        chips.append({SettingsDialog::tr("Added by you"), QColor()});
    if (m_entry.untested)
        chips.append({SettingsDialog::tr("Untested"), role(PaletteRole::warning)});
    const QFont chipFont = makeUiFont(11, 400, true);
    p.setFont(chipFont);
    double x = x0;
    for (const Chip& chip : chips) {
        const double cw = QFontMetricsF(chipFont).horizontalAdvance(chip.text) + 14;
        // Stops at the first chip that doesn't fit, even if a later one would. With the limit at
        // 394, chips of 60 and 90 px put the next at x = 302, so one of 70 fits and one of 100
        // ends the row.
        if (x + cw > x0 + tw)
            break;
        const QRectF r(x, 56, cw, 17);
        if (chip.colour.isValid()) {
            p.setPen(QPen(alpha(chip.colour, 0.7), 1));
            p.setBrush(alpha(chip.colour, 0.1));
        } else {
            p.setPen(QPen(alpha(role(PaletteRole::border), 0.9), 1));
            p.setBrush(alpha(role(PaletteRole::panelBgAlt), 0.8));
        }
        p.drawRoundedRect(r, 8.5, 8.5);
        p.setPen(chip.colour.isValid() ? mixColors(chip.colour, role(PaletteRole::textBright), 0.3)
                                       : role(PaletteRole::textMuted));
        p.drawText(r, Qt::AlignCenter, chip.text);
        x += cw + 6;
    }

    // The strip fills the bottom 3 px of the 84 px card. Its clip follows the rounded corners and
    // is not undone, so anything painted after it would be clipped too.
    if (m_entry.state == Preparing) {
        QPainterPath cardShape;
        cardShape.addRoundedRect(frame, 9, 9);
        p.setClipPath(cardShape);
        p.fillRect(QRectF(0, 81, w, 3), alpha(role(PaletteRole::accent), 0.15));
        // A negative progress means the share is unknown, and a moving block is drawn instead of a
        // filled length.
        if (m_entry.progress >= 0) {
            p.fillRect(QRectF(0, 81, w * m_entry.progress, 3), role(PaletteRole::accent));
        } else {
            // Every 1.4 s a block one fifth of the card wide slides in from beyond the left edge
            // until it touches the right one, then starts over.
            const double phase = std::fmod(double(nowMs()) / 1400.0, 1.0);
            p.fillRect(QRectF(w * phase - 0.2 * w, 81, 0.2 * w, 3), role(PaletteRole::accent));
        }
    }
}

void Card::enterEvent(QEnterEvent*)
{
    hoverTarget = 1.0;
    m_hoverTimer.start();
}

// Clears the hovered part at once, while the background fades out through the timer.
void Card::leaveEvent(QEvent*)
{
    hoverTarget = 0.0;
    hoverPart = 0;
    m_hoverTimer.start();
    update();
}

// One animation step towards hoverTarget. Fading in takes 7 steps, about 110 ms, and fading out 11
// steps, about 170 ms. If the pointer turns back midway, the fade reverses from where it is.
void Card::hoverStep()
{
    if (hover < hoverTarget)
        hover = std::min(hoverTarget, hover + 16.0 / 110.0);
    else
        hover = std::max(hoverTarget, hover - 16.0 / 170.0);
    // The exact comparison works because min and max above land on the target itself; a plain
    // addition could step past it and leave the timer running.
    if (hover == hoverTarget)
        m_hoverTimer.stop();
    update();
}

void Card::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    const int part = switchArea().contains(at) ? 1 : menuButtonArea().contains(at) ? 2 : 0;
    if (part != hoverPart) {
        hoverPart = part;
        update();
    }
    setCursor(part ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// With the feature off, or without hooks, the card takes no clicks at all, and that includes the
// right-click menu.
void Card::mousePressEvent(QMouseEvent* event)
{
    if (!hooks || !keepSlow)
        return;
    if (event->button() == Qt::RightButton) {
        showMenu(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton) {
        if (switchArea().contains(event->position())) {
            if (hooks->setEnabled)
                hooks->setEnabled(m_entry.path, !m_entry.enabled);
        } else if (menuButtonArea().contains(event->position())) {
            // The button sits near the right edge, so the menu opens below it and 150 px to the
            // left.
            showMenu(mapToGlobal(menuButtonArea().bottomLeft().toPoint()) + QPoint(-150, 4));
        }
    }
}

void Card::showMenu(const QPoint& globalPos)
{
    // exec runs an event loop of its own, in which the refresh timer can still replace m_entry.
    // Copies taken beforehand keep the choice tied to the plug-in and flag the menu was opened
    // with.
    const QString path = m_entry.path;
    const bool always = m_entry.always;
    const Hooks* h = hooks;
    QMenu menu(this);
    QAction* alwaysAction = menu.addAction(SettingsDialog::tr("Always Keep Ready"));
    alwaysAction->setCheckable(true);
    alwaysAction->setChecked(always);
    QAction* resumeAction = menu.addAction(SettingsDialog::tr("Resume"));
    resumeAction->setEnabled(m_entry.state == Paused);
    menu.addSeparator();
    QAction* removeAction = menu.addAction(SettingsDialog::tr("Remove from List"));
    QAction* chosen = menu.exec(globalPos);
    // Null when the menu was closed without a choice.
    if (!chosen || !h)
        return;
    // Sends the opposite of the flag copied earlier and doesn't read the action's check mark,
    // which the click has already toggled.
    if (chosen == alwaysAction && h->setAlwaysReady)
        h->setAlwaysReady(path, !always);
    else if (chosen == resumeAction && h->resume)
        h->resume(path);
    else if (chosen == removeAction && h->removeFromList)
        h->removeFromList(path);
}

// ---------------------------------------------------------------- add card

AddCard::AddCard(const Hooks* hooks, QWidget* parent)
    : QWidget(parent)
    , hooks(hooks)
{
    setFixedHeight(52);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void AddCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect(this);
    // The accent look needs both the pointer and an enabled card; enabled follows the main switch
    // through rebuildCards.
    const bool lit = hovered && enabled;
    QPen pen(role(lit ? PaletteRole::accent : PaletteRole::border), 1, Qt::CustomDashLine);
    pen.setDashPattern({4, 3});
    p.setPen(pen);
    p.setBrush(lit ? alpha(role(PaletteRole::accent), 0.06) : QColor(Qt::transparent));
    p.drawRoundedRect(frame, 9, 9);

    const QColor ink = role(!enabled ? PaletteRole::textMuted : hovered ? PaletteRole::textBright : PaletteRole::textSecondary);
    const QFont font = makeUiFont(13, 500, true);
    const QString text = SettingsDialog::tr("Add a plug-in");
    const double t = QFontMetricsF(font).horizontalAdvance(text);
    // Centres the plus sign and the label as one group counted as t + 24 wide. For a 100 px label
    // the plus spans 62 to 50 px left of the middle and the text starts 42 px left of it.
    const double px = frame.center().x() - (t + 24) / 2 + 6;
    const double cy = frame.center().y();
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(px - 6, cy), QPointF(px + 6, cy));
    p.drawLine(QPointF(px, cy - 6), QPointF(px, cy + 6));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(px + 14, frame.top(), t + 24, frame.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void AddCard::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void AddCard::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

// Hands the card itself to the hook and does nothing while the feature is off.
void AddCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && enabled && hooks && hooks->addPlugin)
        hooks->addPlugin(this);
}

// ---------------------------------------------------------------- panel

Panel::Panel(const Hooks& hooks, QWidget* parent)
    : QWidget(parent)
    , m_hooks(new Hooks(hooks))
{
    setObjectName(QStringLiteral("Row"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_hero = new Hero(m_hooks, this);
    m_layout->addWidget(m_hero);
    m_layout->addSpacing(6);
    // Counts the hero and the spacer, giving 2, so cards inserted from here on land between the
    // hero and the add card. Anything added above must come before this line.
    m_insertAt = m_layout->count();
    m_addCard = new AddCard(m_hooks, this);
    m_layout->addWidget(m_addCard);

    // Changes are found by polling: each tick rereads all entries, and the checks in rebuildCards
    // and setEntry keep unchanged ticks from repainting.
    m_refresh.setInterval(400);
    QObject::connect(&m_refresh, &QTimer::timeout, this, [this] { rebuildCards(this); });
    m_refresh.start();
    // About 30 frames a second. Not started here, because rebuildCards runs it only while an entry
    // is preparing.
    m_animation.setInterval(33);
    QObject::connect(&m_animation, &QTimer::timeout, this, [this] {
        for (Card* card : m_cards)
            if (card->entry().state == Preparing)
                card->update();
    });
    // Fills the page at once instead of leaving it empty until the first tick; it needs the hero,
    // the add card and m_insertAt to be set.
    rebuildCards(this);
}

Panel::~Panel()
{
    // The cards point at the hooks: they go first.
    m_refresh.stop();
    m_animation.stop();
    // Left to the base class, these children would be destroyed after this body, when the hooks
    // are gone. Deleting a child also takes it off the parent's list, so it isn't deleted twice.
    qDeleteAll(m_cards);
    m_cards.clear();
    delete m_hero;
    delete m_addCard;
    delete m_hooks;
}

// Brings the panel in line with the current entries. Cards are kept as long as the same plug-ins
// stand in the same order, which preserves their hover state and cached pictures; otherwise all
// are replaced.
void rebuildCards(Panel* panel)
{
    const bool keepSlow = effectiveKeepSlowReady();
    const QList<ReadyEntry> entries = buildReadyEntries();

    // Sizes are compared first, so the loop can index both lists; it ends at the first mismatch. A
    // mere change of order counts as one too.
    bool same = panel->m_cards.size() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = samePlugin(panel->m_cards[i]->entry().path, entries[i].path);
    if (!same) {
        for (Card* card : panel->m_cards) {
            panel->m_layout->removeWidget(card);
            // deleteLater acts only once control is back in an event loop, so the old card is
            // hidden now to keep it from showing beside the new ones.
            card->hide();
            card->deleteLater();
        }
        panel->m_cards.clear();
        for (int i = 0; i < entries.size(); ++i) {
            auto* card = new Card(panel->m_hooks, panel);
            panel->m_layout->insertWidget(panel->m_insertAt + i, card);
            panel->m_cards.append(card);
        }
    }

    int readyCount = 0;
    int enabledCount = 0;
    std::int64_t readyBytes = 0;
    std::int64_t savedMs = 0;
    bool preparing = false;
    // From here on m_cards and entries have the same length and order, so one index serves both.
    for (int i = 0; i < entries.size(); ++i) {
        const ReadyEntry& e = entries[i];
        panel->m_cards[i]->setEntry(e, keepSlow);
        if (e.state == Ready) {
            ++readyCount;
            readyBytes += e.bytes;
            // A ready plug-in is taken to open in one second, so only the time beyond that is
            // saved: 5200 ms adds 4200, and 800 ms adds nothing rather than a negative amount.
            if (e.loadMs > 1000)
                savedMs += e.loadMs - 1000;
        }
        if (e.enabled)
            ++enabledCount;
        preparing = preparing || e.state == Preparing;
    }

    Hero* hero = panel->m_hero;
    // The hero is repainted just when one of its five inputs differs, not on every tick.
    if (hero->keepSlow != keepSlow || hero->readyCount != readyCount || hero->enabledCount != enabledCount
        || hero->readyBytes != readyBytes || hero->savedMs != savedMs) {
        hero->keepSlow = keepSlow;
        hero->readyCount = readyCount;
        hero->enabledCount = enabledCount;
        hero->readyBytes = readyBytes;
        hero->savedMs = savedMs;
        hero->update();
    }
    AddCard* add = panel->m_addCard;
    if (add->enabled != keepSlow) {
        add->enabled = keepSlow;
        add->setCursor(keepSlow ? Qt::PointingHandCursor : Qt::ArrowCursor);
        add->update();
    }
    // The isActive checks leave a running timer alone; calling start again would restart its
    // interval at each refresh.
    if (preparing && !panel->m_animation.isActive())
        panel->m_animation.start();
    else if (!preparing && panel->m_animation.isActive())
        panel->m_animation.stop();
}

} // namespace readypage
