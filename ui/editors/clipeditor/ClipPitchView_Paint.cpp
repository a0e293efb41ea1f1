// The notes view's paint: a cached background layer (rows, names, grid,
// loudness strip and the notes not being dragged) and the overlay drawn on
// every paint (dragged or hovered notes, the dot, the band, the pill, the
// playhead and the pitch scroll bar).
#include "ui/editors/clipeditor/ClipPitchView.h"

#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

QColor withAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Bit n of the mask stands for n semitones above the root. A mask of 0 or 4095 sets no limit, so
// every pitch is in key. The double modulo keeps the bit number in 0..11 when the pitch is below
// the root.
bool inKey(int pitch, const pitchedit::ScaleKey& key)
{
    if (key.mask == 0 || key.mask == 4095)
        return true;
    return ((key.mask >> (((pitch - key.root) % 12 + 12) % 12)) & 1) != 0;
}

// Pitch 60 gives C4 and 59 gives B3. floor and the double modulo keep the name and octave right
// below zero too.
QString noteName(int pitch)
{
    static const char* const kNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int octave = int(std::floor(pitch / 12.0)) - 1;
    return QLatin1String(kNames[((pitch % 12) + 12) % 12]) + QString::number(octave);
}

// Mixes from a at t 0 to b at t 1. The result is opaque whatever alpha the inputs had, so callers
// apply withAlpha afterwards.
QColor blend(const QColor& a, const QColor& b, double t)
{
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)), int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

} // namespace

// Lifts a dark colour to lightness 0.72 and caps its saturation, so notes stand out; lighter or
// invalid colours come back unchanged. Qt reports hue -1 for greys, which is raised to 0 before
// setHslF.
QColor ClipPitchView::noteColour(const QColor& c)
{
    if (c.isValid() && c.lightnessF() < 0.58) {
        QColor out;
        out.setHslF(std::max(0.0f, c.hslHueF()), std::min(c.hslSaturationF(), 0.5f), 0.72f);
        return out;
    }
    return c;
}

// Builds the note's body as a loudness shape mirrored about its pitch line, one point per pixel
// column. The path is empty for a bad index, a note with no length or one outside the plot, so
// callers can draw it without checking.
QPainterPath ClipPitchView::noteOutline(int i, double pitch) const
{
    QPainterPath path;
    if (i < 0 || i >= int(notes.size()))
        return path;
    const pitchedit::Note& n = notes[std::size_t(i)];
    double start = n.start, end = n.end;
    if (analysis && analysis->durationSeconds > 0.0) {
        start = std::max(start, 0.0);
        end = std::min(end, analysis->durationSeconds);
    }
    if (end <= start)
        return path;
    const double xs = timeToX(mapTime(start)), xe = timeToX(mapTime(end));
    // Only the columns between the pitch names and the scroll bar are walked, so a long note
    // zoomed far in costs no more than the plot's width.
    const int x0 = int(std::floor(std::max(xs, 46.0)));
    const int x1 = int(std::ceil(std::min(xe, width() - 14.0)));
    if (x1 - x0 <= 0)
        return path;
    const double H = std::clamp(1.15 * rowHeight(), 5.0, 26.0);
    const double y = pitchToY(pitch);
    const double spp = (end - start) / std::max(xe - xs, 1e-9);
    // Each column looks at the envelope every 4 ms and keeps the loudest value, so short peaks
    // survive when zoomed out. At 0.02 seconds per pixel that is 5 looks; the cap of 64 bounds the
    // work per column.
    const int steps = std::clamp(int(spp / 0.004), 1, 64);
    const double rate = source.sampleRate;
    QPolygonF upper, lower;
    for (int x = x0; x <= x1; ++x) {
        const double t = start + (x - xs) * spp;
        float level = 0.0f;
        for (int k = 0; k < steps; ++k) {
            const std::int64_t idx = std::int64_t(std::floor((t + 0.004 * k) * rate / envelopeStep));
            if (idx >= 0 && idx < std::int64_t(peakEnvelope.size()))
                level = std::max(level, peakEnvelope[std::size_t(idx)]);
        }
        // Narrows the ends to 35 percent over 5 pixels: 2 pixels from an end the factor is 0.61.
        // It measures from the note's true ends, so a note cut by the edge of the view is not
        // tapered there.
        const double taper = std::clamp(std::min(xe - x, x - xs) / 5.0, 0.0, 1.0) * 0.65 + 0.35;
        // The square root lifts quiet passages, a level of 0.25 giving half the height, and the
        // floor of 0.07 keeps silent parts visible.
        const double half = std::max(std::sqrt(double(level)), 0.07) * H * taper;
        upper << QPointF(x, y - half);
        // Prepending runs the lower edge right to left, so joining it to the upper edge goes once
        // around the shape without crossing.
        lower.prepend(QPointF(x, y + half));
    }
    path.addPolygon(upper + lower);
    path.closeSubpath();
    return path;
}

void ClipPitchView::paintPitchCurve(QPainter& p, int i, const pitchedit::NoteEdit& edit, const QColor& colour)
{
    if (!analysis || analysis->hopSeconds <= 0.0)
        return;
    const pitchedit::Note& n = notes[std::size_t(i)];
    const std::int64_t count = std::int64_t(analysis->pitch.size());
    const double hop = analysis->hopSeconds, first = analysis->firstFrameTime;
    // Turns the note's times into analysis frames, kept within the pitch array; b is one past the
    // last frame.
    const std::int64_t a = std::max<std::int64_t>(0, std::llround((n.start - first) / hop));
    const std::int64_t b = std::min<std::int64_t>(count, std::llround((n.end - first) / hop));
    QPen pen(colour, 1.0);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPolygonF line;
    for (std::int64_t k = a; k < b; ++k) {
        const double c = analysis->pitch[std::size_t(k)];
        const double t = k * hop + first;
        // A frame with no pitch, more than 1.3 semitones from the note, or outside the source
        // window ends the current run, so the curve shows a gap instead of a line across it.
        if (c <= 0.0 || std::fabs(c - n.pitch) > 1.3 || t < source.windowStart || t > source.windowEnd) {
            flushPolyline(line, p);
            continue;
        }
        // Steadying shrinks the distance from the note's centre and the shift moves the result.
        // With centre 60, a frame at 60.4, steady 0.5 and shift 2, the point lies at 62.2.
        line << QPointF(timeToX(mapTime(t)), pitchToY((1.0 - edit.steady) * (c - n.pitch) + n.pitch + edit.shift));
    }
    // Draws the run that was still open when the frames ended.
    flushPolyline(line, p);
}

// Draws one note with the edit it is given: the background layer passes the stored edit, while the
// overlay passes the displayed one, so a drag can be previewed without touching noteEdits.
void ClipPitchView::paintNote(QPainter& p, int i, bool highlighted, const pitchedit::NoteEdit& edit)
{
    const pitchedit::Note& n = notes[std::size_t(i)];
    const QColor base = source.colour.isValid() ? source.colour : role(PaletteRole::accent);
    const QColor note = noteColour(base);
    const QColor warning = role(PaletteRole::warning);
    QColor offKey = warning;
    // Falls back to the accent colour when the note's own hue is within 40 degrees of the warning
    // hue, as off-key notes would hardly differ. The distance goes around the colour circle: 350
    // and 20 are 30 apart. Greyish notes keep the warning colour.
    if (note.hslHue() >= 0 && warning.hslHue() >= 0 && note.hslSaturation() >= 40) {
        const int d = std::abs(note.hslHue() - warning.hslHue()) % 360;
        if (std::min(d, 360 - d) < 40)
            offKey = role(PaletteRole::accent);
    }
    const pitchedit::ScaleKey key = songKeyScale();
    // How strongly a pitch is coloured as off key: none up to 12 cents from the nearest key pitch,
    // full from 34 cents, and half at 23.
    const auto amount = [&](double pitch) {
        return std::clamp((std::fabs(pitchedit::snapToKey(pitch, key) - pitch) * 100.0 - 12.0) / 22.0, 0.0, 1.0);
    };
    const double shown = n.pitch + edit.shift;
    const QColor fill = blend(note, offKey, amount(shown));
    // A note shifted by more than 4 cents leaves a dashed outline at the pitch it was sung, tinted
    // by how far that pitch was from the key.
    if (std::fabs(edit.shift) > 0.04) {
        QPen dashed(withAlpha(blend(note, offKey, amount(n.pitch)), 120), 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawPath(noteOutline(i, n.pitch));
    }
    const QPainterPath blob = noteOutline(i, shown);
    if (!blob.isEmpty()) {
        const QRectF box = blob.boundingRect();
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, fill.lighter(highlighted ? 165 : 140));
        g.setColorAt(0.5, highlighted ? fill.lighter(125) : fill);
        g.setColorAt(1, fill.darker(highlighted ? 120 : 165));
        if (isSelected(i))
            p.setPen(QPen(role(PaletteRole::textBright), 1.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        else
            p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(blob);
    }
    // Drawn last so the pitch line lies on top of the filled body.
    paintPitchCurve(p, i, edit, withAlpha(fill.darker(420), 200));
}

// Draws the cached layer from the stored edits, back to front. paintEvent runs it only when its
// key changes, so a change to anything else used here, such as notes, edits, colours or which
// notes are dragged, has to raise generation to become visible.
void ClipPitchView::paintBackground(QPainter& p)
{
    const int w = width(), h = height();
    const double B = plotBottom();
    const QColor ws = role(PaletteRole::workspaceBg);
    p.fillRect(rect(), ws);
    const QColor dark = ws.darker(118), light = ws.lighter(135), inKeyColour = ws.lighter(128), outKey = ws.darker(135),
                 centre = ws.lighter(185);
    const pitchedit::ScaleKey key = songKeyScale();
    const bool keyed = key.mask != 0 && key.mask != 4095;
    const double rowH = rowHeight();
    std::set<int> noteRows;
    // Rows that hold a note at its edited pitch, rounded to the nearest semitone; these get a name
    // even when they are out of key.
    for (int i = 0; i < int(notes.size()); ++i)
        noteRows.insert(int(std::lround(notes[std::size_t(i)].pitch + noteEdits[std::size_t(i)].shift)));
    const QFont nameFont = makeUiFont(10, 500, true);
    double lastNamed = 1e300;
    for (int pitch = lowRow; pitch <= highRow; ++pitch) {
        const double top = pitchToY(pitch) - rowH / 2.0;
        const int pc = ((pitch % 12) + 12) % 12;
        const bool member = inKey(pitch, key);
        // Without a key the rows are shaded like piano keys, with the black keys dark. With one,
        // the shading shows which rows belong to it.
        if (!keyed) {
            if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)
                p.fillRect(QRectF(46, top, w - 46, rowH), dark);
        } else {
            p.fillRect(QRectF(46, top, w - 46, rowH), member ? inKeyColour : outKey);
        }
        p.fillRect(QRectF(46, std::floor(top), w - 46, 1), keyed ? ws : light);
        if (keyed && member && rowH >= 9.0)
            p.fillRect(QRectF(46, std::floor(top + rowH / 2.0), w - 46, 1), centre);
        const bool holds = noteRows.count(pitch) > 0;
        const bool named = (keyed && member) || holds || (!keyed && pc == 0);
        const double middle = top + rowH / 2.0;
        // Names need 11 pixels between them. Rows run from low to high, so middle shrinks on the
        // way up, and the huge starting value lets the first name through. At 6 pixels a row, two
        // neighbouring rows cannot both be named.
        if (named && lastNamed - middle >= 11.0) {
            p.setFont(nameFont);
            p.setPen(role(holds ? PaletteRole::textSecondary : PaletteRole::textMuted));
            p.drawText(QRectF(0, top, 38, rowH), Qt::AlignRight | Qt::AlignVCenter, noteName(pitch));
            lastNamed = middle;
        }
    }
    // Painted after the rows so the header hides any part of the top row that reaches above the
    // plot.
    p.fillRect(QRectF(0, 0, w, 20), role(PaletteRole::panelBg));
    p.fillRect(QRectF(0, 19, w, 1), role(PaletteRole::border));
    p.fillRect(QRectF(45, 20, 1, h - 20), role(PaletteRole::border));

    const double span = canvas ? canvas->visibleSpan() : 0.0;
    const double viewStart = canvas ? canvas->viewStart : 0.0;
    if (span > 0.0) {
        p.setFont(makeUiFont(10, 500, true));
        const double right = w - 14.0;
        if (source.grid.on) {
            const auto& g = source.grid;
            // The tempo map counts in song time, so the clip's start is added going in and taken
            // off again before timeToX.
            const double b0 = g.tempo.beatsAt(g.clipStart + viewStart);
            const double b1 = g.tempo.beatsAt(g.clipStart + viewStart + span);
            // An average over the view, used only to decide how dense lines and labels may be.
            // Each line's position comes from secondsAt, so bars stay right through tempo changes.
            const double ppb = (w - 60.0) / std::max(b1 - b0, 1e-9);
            BarInfo bar = g.metre.barAt(b0);
            std::int64_t k = 1;
            // Doubles the label interval until labels are at least 44 pixels apart. Bars of 4
            // beats at 3 pixels a beat are 12 wide, so k becomes 4. The cap ends the loop at
            // extreme zoom.
            while (k * bar.lengthBeats * ppb < 44.0 && k < 4096)
                k *= 2;
            // A beat line stands for one unit of the bar's denominator, measured in quarters, so
            // in 6/8 each is half a beat. They are left out when closer than 14 pixels.
            const bool beats = 4.0 / bar.denominator * ppb >= 14.0;
            // The count limits the work if the view spans a huge number of bars.
            for (int n = 0; n < 20000 && bar.startBeats <= b1 + 1e-9; ++n) {
                const double x = std::floor(timeToX(g.tempo.secondsAt(bar.startBeats) - g.clipStart));
                if (x >= 46.0 && x <= right) {
                    p.fillRect(QRectF(x, 20, 1, B - 20), role(PaletteRole::gridBar));
                    // The double modulo also finds the labelled bars among negative numbers. Bar
                    // numbers start at 0, so 1 is added for display.
                    if (((bar.number % k) + k) % k == 0) {
                        p.setPen(role(PaletteRole::textMuted));
                        p.drawText(QPointF(x + 5, 14), QString::number(bar.number + 1));
                    }
                }
                if (beats) {
                    for (int i = 1; i < bar.numerator; ++i) {
                        const double bx =
                            std::floor(timeToX(g.tempo.secondsAt(bar.startBeats + 4.0 / bar.denominator * i) - g.clipStart));
                        if (bx >= 46.0 && bx <= right)
                            p.fillRect(QRectF(bx, 20, 1, B - 20), role(PaletteRole::gridBeat));
                    }
                }
                bar = g.metre.barBounds(bar.number + 1);
            }
        } else {
            // Without a grid, the step is the first of 1, 2, 5 or 10 times a power of ten that
            // leaves about 80 pixels per label. For 30 seconds across 800 pixels u is 1, ten
            // labels fit, and the step becomes 5 seconds.
            const double u = std::pow(10.0, std::floor(std::log10(std::max(0.125 * span, 0.000001))));
            double m = u;
            for (double f : { 1.0, 2.0, 5.0, 10.0 }) {
                if ((w - 46.0) / 80.0 >= span / (u * f)) {
                    m = u * f;
                    break;
                }
            }
            p.setPen(role(PaletteRole::textMuted));
            // Counts whole steps and multiplies, so labels stay on exact multiples instead of
            // drifting as fractions are added up.
            for (double k = std::ceil(viewStart / m); k * m < viewStart + span; k += 1.0) {
                const double x = std::floor(timeToX(k * m));
                if (x < 46.0 || x > right)
                    continue;
                p.fillRect(QRectF(x, 20, 1, B - 20), role(PaletteRole::gridBeat));
                p.drawText(QPointF(x + 5, 14), QString::number(k * m, 'f', m < 1.0 ? 2 : 1) + QLatin1Char('s'));
            }
        }
    }

    const double stripH = isTall() ? 40.0 : 22.0;
    p.fillRect(QRectF(46, B, w - 46, stripH), ws.darker(125));
    p.fillRect(QRectF(46, B, w - 46, 1), role(PaletteRole::border));
    const QColor k = noteColour(source.colour.isValid() ? source.colour : role(PaletteRole::accent));
    if (!peakEnvelope.empty() && source.windowEnd > source.windowStart && span > 0.0) {
        const QColor inside = k.darker(330), outside = k.darker(170);
        const double clipEnd = mapTime(source.windowEnd);
        const double clipStart = mapTime(source.windowStart);
        for (int x = 46; x < w; ++x) {
            // Turns the column back into clip time; the 60 pixels taken off are the 46 for the
            // names and the 14 for the scroll bar.
            const double ct = viewStart + (x - 46.0) / std::max(1.0, w - 60.0) * span;
            if (ct < clipStart || ct > clipEnd)
                continue;
            // Source time of a clip time: the map is monotonic, so interpolate over the window.
            const double f = clipEnd > clipStart ? (ct - clipStart) / (clipEnd - clipStart) : 0.0;
            const double s = source.windowStart + f * (source.windowEnd - source.windowStart);
            const std::int64_t idx = std::int64_t(s * source.sampleRate / envelopeStep);
            if (idx < 0 || idx >= std::int64_t(peakEnvelope.size()))
                continue;
            // At least half a pixel each way, so silence still shows as a thin line. Levels above
            // 1 are cut, which keeps the bars 4 pixels clear of the strip's edges.
            const double half = std::max(0.5, (stripH / 2.0 - 4.0) * std::min(1.0f, peakEnvelope[std::size_t(idx)]));
            bool inNote = false;
            for (const pitchedit::Note& n : notes)
                if (n.start <= s && s < n.end) {
                    inNote = true;
                    break;
                }
            p.fillRect(QRectF(x, B + stripH / 2.0 - half, 1, 2.0 * half), inNote ? inside : outside);
        }
    }
    if (notes.empty()) {
        QString text;
        // A running analysis is reported first, as an empty list then only means the result is not
        // in yet. With no audio, nothing is written.
        if (analysing)
            text = QStringLiteral("Finding the notes...");
        else if (source.audio && !source.audio->empty())
            text = QStringLiteral("No single notes found in this clip");
        if (!text.isEmpty()) {
            p.setFont(makeUiFont(12, 500, true));
            p.setPen(role(PaletteRole::textMuted));
            p.drawText(QRectF(46, 20, w - 46, B - 20), Qt::AlignCenter, text);
        }
        return;
    }
    p.save();
    // Keeps notes and links off the names, the header and the loudness strip already painted.
    p.setClipRect(QRectF(46, 20, w - 46, B - 20));
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen link(withAlpha(k, 115), 1.0);
    for (int i = 0; i + 1 < int(notes.size()); ++i) {
        // A link is left out when either of its notes is being dragged, since its end would stay
        // behind at the old pitch, and when the gap is longer than 30 ms.
        const bool dragged = dragMode != NoDrag && ((i < int(inDrag.size()) && inDrag[std::size_t(i)])
                                                    || (i + 1 < int(inDrag.size()) && inDrag[std::size_t(i + 1)]));
        if (dragged || notes[std::size_t(i + 1)].start - notes[std::size_t(i)].end > 0.03)
            continue;
        const QPointF a(timeToX(mapTime(notes[std::size_t(i)].end)) - 3, pitchToY(displayedPitch(i)));
        const QPointF b(timeToX(mapTime(notes[std::size_t(i + 1)].start)) + 3, pitchToY(displayedPitch(i + 1)));
        QPainterPath curve(a);
        curve.cubicTo(a + QPointF(5, 0), b - QPointF(5, 0), b);
        p.setPen(link);
        p.setBrush(Qt::NoBrush);
        p.drawPath(curve);
    }
    for (int i = 0; i < int(notes.size()); ++i) {
        // Dragged notes are drawn by the overlay; painting them here too would leave a copy at the
        // old position.
        if (dragMode != NoDrag && i < int(inDrag.size()) && inDrag[std::size_t(i)])
            continue;
        paintNote(p, i, false, noteEdits[std::size_t(i)]);
    }
    p.restore();
}

// Text for the pill beside the pressed note. A steady drag shows the wobble that remains, so
// steady 0.3 reads 70%.
QString ClipPitchView::pillText() const
{
    const int a = pressedIndex;
    if (a < 0 || a >= int(notes.size()))
        return {};
    const pitchedit::NoteEdit e = displayedEdit(a);
    if (dragMode == SteadyDrag)
        return QStringLiteral("Wobble %1%").arg(std::lround((1.0 - e.steady) * 100.0));
    // Counts the move without the tuning part, so shift 2.3 with tune 0.3 reads +2. A difference
    // that is not whole is given in cents, -0.35 as -35 ct. The note name beside it uses the full
    // shift.
    const double d = e.shift - e.tune;
    QString amount;
    // The small tolerance absorbs floating-point error from the subtraction, which would otherwise
    // turn a whole step into cents.
    if (std::fabs(d - std::round(d)) <= 0.000001)
        amount = QString::number(std::lround(d));
    else
        amount = QString::number(std::lround(100.0 * d)) + QStringLiteral(" ct");
    if (d > 0)
        amount.prepend(QLatin1Char('+'));
    return amount + QStringLiteral("   ") + noteName(int(std::lround(notes[std::size_t(a)].pitch + e.shift)));
}

void ClipPitchView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width(), h = height();
    const double ratio = p.device()->devicePixelRatioF();
    const pitchedit::ScaleKey key = songKeyScale();
    // All that decides whether the cached layer still fits, held as doubles so one comparison
    // covers it. Hover, band and playhead are not in it, so their repaints reuse the pixmap.
    const std::vector<double> bgKey { double(generation), double(w), double(h), double(lowRow), double(highRow),
                                      double(key.root), double(key.mask), canvas ? canvas->viewStart : 0.0,
                                      canvas ? canvas->visibleSpan() : 0.0, ratio };
    if (background.isNull() || bgKey != backgroundKey) {
        ++backgroundBuilds;
        backgroundKey = bgKey;
        // Sized in device pixels, rounded up and at least 1 by 1, so it stays sharp on scaled
        // screens. Setting the ratio lets paintBackground keep working in widget coordinates.
        background = QPixmap(QSize(std::max(1, int(std::ceil(w * ratio))), std::max(1, int(std::ceil(h * ratio)))));
        background.setDevicePixelRatio(ratio);
        QPainter bp(&background);
        paintBackground(bp);
    }
    p.drawPixmap(0, 0, background);
    const double B = plotBottom();
    p.save();
    // The clip ends at the loudness strip: 20 pixels of header plus a strip of 40 when tall, or 22
    // otherwise.
    p.setClipRect(QRectF(46, 20, w - 60, isTall() ? h - 60 : h - 42));
    p.setRenderHint(QPainter::Antialiasing, true);
    if (dragMode != NoDrag) {
        // During a drag the moving notes are drawn with their live edits and only the pressed one
        // is highlighted. Otherwise the hovered note is painted again over its copy in the
        // background.
        for (int i : dragIndices)
            if (i >= 0 && i < int(notes.size()))
                paintNote(p, i, i == pressedIndex, displayedEdit(i));
    } else if (hoverIndex >= 0 && hoverIndex < int(notes.size())) {
        paintNote(p, hoverIndex, true, displayedEdit(hoverIndex));
    }
    p.restore();
    p.setRenderHint(QPainter::Antialiasing, true);
    // A steady drag keeps the dot on the pressed note wherever the pointer goes; a move drag shows
    // no dot.
    int dotNote = -1;
    if (dragMode == SteadyDrag)
        dotNote = pressedIndex;
    else if (dragMode == NoDrag)
        dotNote = hoverIndex >= 0 ? hoverIndex : (isSelected(pressedIndex) ? pressedIndex : -1);
    if (dotNote >= 0 && dotNote < int(notes.size())) {
        const double r = (dotHover || dragMode == SteadyDrag) ? 6.0 : 4.5;
        p.setPen(QPen(role(PaletteRole::workspaceBg), 1.5));
        p.setBrush(role(PaletteRole::textBright));
        p.drawEllipse(notePoint(dotNote), r, r);
    }
    if (banding) {
        p.setPen(QPen(role(PaletteRole::accent), 1));
        p.setBrush(withAlpha(role(PaletteRole::accent), 40));
        p.drawRect(QRectF(bandStart, bandEnd).normalized());
    }
    if ((dragMode == MoveDrag || dragMode == SteadyDrag) && pressedIndex >= 0 && pressedIndex < int(notes.size())) {
        const QString text = pillText();
        const QFont font = makeUiFont(12, 600, true);
        const double pw = QFontMetricsF(font).horizontalAdvance(text) + 18.0;
        const pitchedit::Note& n = notes[std::size_t(pressedIndex)];
        // Centres the pill on the note but holds it inside the plot. The left limit is applied
        // last, so it wins when the view is too narrow for both.
        const double cx = std::max(std::min(w - pw / 2 - 16, timeToX(mapTime(0.5 * (n.start + n.end)))), pw / 2 + 48);
        const double r = std::max(std::min(26.0, 1.15 * rowHeight()), 5.0) + 16.0;
        const double y = pitchToY(displayedPitch(pressedIndex));
        // The pill sits above the note, clear of its body by the height used in noteOutline plus
        // 16 pixels. If its centre would come above 33, where its top edge nears the header, it
        // goes below instead.
        const double cy = y - r < 33.0 ? y + r : y - r;
        const QRectF pill(cx - pw / 2, cy - 11, pw, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::textBright));
        p.drawRoundedRect(pill, 6, 6);
        p.setFont(font);
        p.setPen(role(PaletteRole::workspaceBg));
        p.drawText(pill, Qt::AlignCenter, text);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // A negative playhead time draws nothing. Antialiasing is off so the line stays one sharp
    // pixel wide, and it is skipped over the names and the scroll bar.
    if (playheadSeconds >= 0.0) {
        const int x = int(std::floor(timeToX(playheadSeconds)));
        if (x > 45 && x < w - 14)
            p.fillRect(QRect(x, 0, 1, h), role(PaletteRole::playhead));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // The band is drawn without a clip and can reach into this strip, so the strip is filled again
    // before the scroll bar goes on top.
    p.fillRect(QRectF(w - 14, 20, 14, B - 20), role(PaletteRole::workspaceBg));
    const QRectF track = pitchScrollTrack();
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(role(PaletteRole::border), 150));
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width(), std::max(B - 20 - 6, 8.0)), 4, 4);
    const QRectF thumb = pitchScrollThumb();
    // The thumb stays bright for the whole drag, even when the pointer has left it.
    const bool hot = scrollHover || scrollDrag != 0;
    p.setBrush(withAlpha(role(PaletteRole::accent), hot ? 230 : 150));
    p.drawRoundedRect(thumb, 4, 4);
    p.setBrush(withAlpha(role(PaletteRole::textBright), hot ? 230 : 140));
    p.drawRoundedRect(QRectF(thumb.left() + 2, thumb.top() + 3, thumb.width() - 4, 1.5), 0.75, 0.75);
    p.drawRoundedRect(QRectF(thumb.left() + 2, thumb.bottom() - 4.5, thumb.width() - 4, 1.5), 0.75, 0.75);
}
