/*
 * Paints the project strip, with artwork on the left and title, tempo, key, key suggestion and
 * save status beside it, and turns clicks on these parts into callbacks. The owner pushes in the
 * data; setCoverData and setMiniature convert it once, so that painting works from a decoded
 * pixmap and a short list of blocks. paintEvent also records the rectangles of the key, the
 * suggestion and the status. Tooltips, hover and clicks test against those, so they follow what
 * was last painted. The strip edits no project data itself: it calls whichever callback is set and
 * ignores the click's effect otherwise.
 */
#include "ui/mainwindow/history/ProjectInfoStrip.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>

namespace projectinfo {

namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

// Sets the size in pixels, because the rows of the strip are placed at fixed pixel positions.
QFont stripFont(const QFont& base, int weight)
{
    QFont f = base;
    f.setPixelSize(11);
    f.setWeight(QFont::Weight(weight));
    return f;
}

void outline(QPainter& p, const QRectF& r)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel inset puts the one pixel pen on whole pixels inside the rectangle instead of
    // across its edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace

// Drops the decimal when the tempo is within 0.05 of a whole number: 119.96 becomes "120 BPM",
// while 120.3 stays "120.3 BPM".
QString tempoText(double bpm)
{
    const double whole = std::round(bpm);
    if (std::abs(bpm - whole) <= 0.05)
        return QStringLiteral("%1 BPM").arg(static_cast<long long>(whole));
    return QStringLiteral("%1 BPM").arg(QString::number(bpm, 'f', 1));
}

QString trackCountText(int count)
{
    return count == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(count);
}

Strip::Strip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProjectInfoStrip"));
    // Lets a plain QWidget subclass paint the background and border of its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(this, QStringLiteral("#ProjectInfoStrip { background: ${panelBg}; border-bottom: 1px solid "
                                            "${borderSubtle}; }"));
    // Fits the tallest case: with a suggestion shown the status starts at 81, and two lines of it
    // take 33, ending at 114.
    setFixedHeight(116);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, move events arrive just while a button is held, and hover would not work.
    setMouseTracking(true);
    setToolTip(QStringLiteral("Click the artwork to set a cover image for this project"));
}

// Returns true when the data differs from before. The encoded text is what gets compared and kept,
// even if it fails to decode, so bad data is tried once and not on every refresh. The cover is
// then null and the strip paints the miniature or the placeholder.
bool Strip::setCoverData(const QByteArray& base64Png)
{
    if (base64Png == coverData)
        return false;
    coverData = base64Png;
    cover = QPixmap();
    const QByteArray bytes = QByteArray::fromBase64(base64Png);
    if (!base64Png.isEmpty() && !bytes.isEmpty()) {
        QPixmap decoded;
        if (decoded.loadFromData(bytes, "PNG"))
            cover = decoded;
    }
    update();
    return true;
}

void Strip::setArtworkHover(bool on)
{
    if (on == artHover)
        return;
    artHover = on;
    // Repaints just the artwork, one pixel larger on each side for the smoothed edge.
    update(artRect().adjusted(-1, -1, 1, 1));
}

// Draws the clips into a grid of 192 columns and at most 16 rows, then joins equal neighbours in a
// row into blocks. The cost of painting is thus bounded by the grid and not by the number of
// clips.
void Strip::setMiniature(const std::vector<ClipBlock>& clips, int rows, double total)
{
    blocks.clear();
    // Stays 0 when there are no clips, rows or length, which makes paintEvent choose the
    // placeholder and keeps paintMiniature from dividing by zero.
    miniRows = 0;
    if (!clips.empty() && rows > 0 && total > 0) {
        const int gridRows = std::min(rows, 16);
        std::vector<std::array<QRgb, 192>> grid(static_cast<size_t>(gridRows));
        for (auto& r : grid)
            r.fill(0);
        const double scale = 192.0 / total;
        for (const ClipBlock& c : clips) {
            // With a total of 96 s the scale is 2 columns per second, so a clip from 10 s to 15 s
            // fills columns 20 to 29. Starts outside the range are pulled to the first or last
            // column.
            const int first = std::clamp(int(std::floor(c.start * scale)), 0, 191);
            const int last = int(std::ceil((c.start + c.length) * scale));
            // The end is exclusive and at least one past the start, so a very short clip still
            // shows: at 2 columns per second, 0.2 s from 10 s on fills column 20.
            const int end = last > 192 ? 192 : std::max(last, first + 1);
            const int row = std::clamp(c.row, 0, rows - 1);
            // More than 16 tracks are squeezed so that the first lands on row 0 and the last on
            // row 15. With 31 tracks, tracks 0 and 1 share row 0 and track 30 gets row 15.
            const int gridRow = rows > 16 ? row * 15 / std::max(rows - 1, 1) : row;
            // Full alpha keeps even black apart from 0, the mark of an empty cell.
            const QRgb rgb = c.colour.rgb() | 0xff000000u;
            // Where clips share a cell, the later one in the list wins.
            for (int x = first; x < end; ++x)
                grid[size_t(gridRow)][size_t(x)] = rgb;
        }
        for (int r = 0; r < gridRows; ++r) {
            int x = 0;
            // Each pass takes the longest run of one value and skips it if empty. Touching clips
            // of the same colour become one block.
            while (x < 192) {
                const QRgb v = grid[size_t(r)][size_t(x)];
                int run = x + 1;
                while (run < 192 && grid[size_t(r)][size_t(run)] == v)
                    ++run;
                if (v != 0)
                    blocks.push_back({ r, x, run, v });
                x = run;
            }
        }
        miniRows = gridRows;
    }
    update();
}

// Paints from left to right and top to bottom, and sets the hit rectangles on the way. A part that
// is not drawn gets an empty rectangle, which contains no point and so takes no clicks.
void Strip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF art = artRect();
    if (!cover.isNull()) {
        QPainterPath shape;
        shape.addRoundedRect(art, 6, 6);
        p.save();
        p.setClipPath(shape);
        // Scales the cover until it fills the square or box in both directions; the overhang is
        // split evenly and clipped. A 2:1 image in a square of side 100 becomes 200 wide and
        // starts 50 to the left.
        const QPixmap scaled = cover.scaled(art.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap(QPointF(art.left() - (scaled.width() - art.width()) / 2, art.top() - (scaled.height() - art.height()) / 2),
                     scaled);
        p.restore();
    } else {
        p.save();
        QPainterPath shape;
        shape.addRoundedRect(art, 6, 6);
        p.fillPath(shape, role(PaletteRole::workspaceBg));
        p.setClipPath(shape);
        // Keeps the narrow bars and lines crisp; outline switches smoothing on again for the
        // rounded border.
        p.setRenderHint(QPainter::Antialiasing, false);
        if (miniRows > 0)
            paintMiniature(p, art);
        else
            paintPlaceholderArt(p, art);
        p.restore();
        outline(p, art);
        if (artHover)
            paintArtworkHint(p, art);
    }
    // The text starts at 118 and leaves 10 free on the right: a width of 300 gives 172.
    const int w = width() - 128;
    if (w < 24) {
        // Clears the old rectangles, or places where text used to be would still react to the
        // mouse.
        keyRect = suggestionRect = statusRect = QRectF();
        return;
    }
    QFont titleFont = makeUiFont(14, 500, true);
    p.setFont(titleFont);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(118, 16, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(title.isEmpty() ? QStringLiteral("Untitled") : title, Qt::ElideRight, w));

    const QFont small = stripFont(font(), 400);
    const QFontMetricsF fm(small);
    p.setFont(small);
    p.setPen(role(PaletteRole::textMuted));
    const QString tempo = tempoText(bpm);
    p.drawText(QRect(118, 40, w, 16), Qt::AlignLeft | Qt::AlignVCenter, tempo);
    const double tempoAdvance = fm.horizontalAdvance(tempo);
    const QString dot = QStringLiteral("\u00b7");
    p.drawText(QRectF(118 + tempoAdvance + 4, 40, 10, 16), Qt::AlignLeft | Qt::AlignVCenter, dot);
    const double kx = 118 + tempoAdvance + 4 + fm.horizontalAdvance(dot) + 5;
    const bool hasKey = !keyText.isEmpty();
    const QFont keyFont = stripFont(font(), hasKey ? 600 : 400);
    const QString key = hasKey ? keyText : QStringLiteral("Key?");
    const double a = QFontMetricsF(keyFont).horizontalAdvance(key);
    // Reaches 3 pixels past the text on the left. With a key set, the 16 extra pixels also hold
    // the chevron, which ends 11 after the text, 2 short of the right edge.
    keyRect = QRectF(kx - 3, 39, a + (hasKey ? 16 : 6), 18);
    if (hoverPart == 1) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::selectionBg));
        p.drawRoundedRect(keyRect, 4, 4);
    }
    const QColor keyColour = !hasKey ? role(PaletteRole::textMuted)
                                     : hoverPart == 1 ? role(PaletteRole::textBright) : role(PaletteRole::accent);
    p.setFont(keyFont);
    p.setPen(keyColour);
    p.drawText(QRectF(kx, 40, a + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, key);
    if (hasKey) {
        QPen pen(keyColour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        const QPointF chevron[] = { { kx + a + 5, 46.5 }, { kx + a + 8, 49.5 }, { kx + a + 11, 46.5 } };
        p.drawPolyline(chevron, 3);
    }

    int y = 58;
    suggestionRect = QRectF();
    if (!suggestion.isEmpty()) {
        QFont pill = stripFont(font(), 600);
        pill.setPixelSize(10);
        const QString text = QStringLiteral("Sounds like %1 - use").arg(suggestion);
        // The pill is as wide as its text plus padding, but no wider than the column; a longer
        // text is elided inside it.
        const double pw = std::min(QFontMetricsF(pill).horizontalAdvance(text) + 14, double(w));
        suggestionRect = QRectF(118, 59, pw, 19);
        QColor fill = role(PaletteRole::accent);
        fill.setAlphaF(hoverPart == 2 ? 0.34f : 0.20f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(suggestionRect, 4, 4);
        p.setFont(pill);
        p.setPen(hoverPart == 2 ? role(PaletteRole::textBright) : role(PaletteRole::accent));
        p.drawText(suggestionRect, Qt::AlignCenter,
                   QFontMetricsF(pill).elidedText(text, Qt::ElideRight, pw - 10));
        // Moves the last line below the pill, which ends at 78.
        y = 82;
    }
    if (statusText.isEmpty()) {
        statusRect = QRectF();
        p.setFont(small);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRect(118, y, w, 16), Qt::AlignLeft | Qt::AlignVCenter, trackCountText(trackCount));
    } else {
        paintStatusLine(p, small, 118, y - 1, w);
    }
}

// Draws the status with its icon and chevron and sets statusRect around all of it, so the whole
// line is one click target.
void Strip::paintStatusLine(QPainter& p, const QFont& font, double x, double top, double w)
{
    const QFontMetricsF fm(font);
    // The 32 pixels held back are for the icon on the left, the chevron on the right and the
    // padding.
    const double room = std::max(w - 32, 0.0);
    // A line too long for the column breaks before its last " · " part
    // (the version count), so the whole status shows on two lines.
    QStringList lines { statusText };
    const QString dot = QStringLiteral(" \u00b7 ");
    const qsizetype split = statusText.lastIndexOf(dot);
    if (fm.horizontalAdvance(statusText) > room && split > 0)
        lines = QStringList { statusText.left(split), statusText.mid(split + dot.size()) };
    constexpr double kLineStep = 15;
    double tw = 0;
    for (const QString& line : std::as_const(lines))
        tw = std::max(tw, std::min(room, fm.horizontalAdvance(line)));
    // As wide as the widest line and 18 high for one line or 33 for two.
    statusRect = QRectF(x - 4, top, tw + 32, 18 + kLineStep * (lines.size() - 1));
    QColor colour = statusAttention ? role(PaletteRole::textStandard) : role(PaletteRole::textMuted);
    if (hoverPart == 3) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::selectionBg));
        p.drawRoundedRect(statusRect, 4, 4);
        colour = role(PaletteRole::textBright);
    }
    const QPointF c(x + 4, top + 9);
    // A filled dot asks for attention; otherwise a small clock is drawn from a circle and two
    // hands.
    if (statusAttention) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::warning));
        p.drawEllipse(c, 3.3, 3.3);
    } else {
        p.setPen(QPen(colour, 1.1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 4.2, 4.2);
        p.drawLine(c, c - QPointF(0, 2.4));
        p.drawLine(c, QPointF(x + 5.8, top + 10.2));
    }
    p.setFont(font);
    p.setPen(colour);
    double lineTop = top;
    for (const QString& line : std::as_const(lines)) {
        // The extra half pixel keeps a line that fits exactly from being elided through rounding.
        p.drawText(QRectF(x + 12, lineTop, tw + 2, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(line, Qt::ElideRight, tw + 0.5));
        lineTop += kLineStep;
    }
    // The loop has moved one step too far; going back puts the chevron beside the last line, right
    // after its own text and not after the widest one.
    lineTop -= kLineStep;
    const double cx = x + 12 + std::min(room, fm.horizontalAdvance(lines.last())) + 5;
    p.setPen(QPen(colour, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF chevron[] = { { cx, lineTop + 6 }, { cx + 3, lineTop + 9 }, { cx, lineTop + 12 } };
    p.drawPolyline(chevron, 3);
}

// Needs miniRows above 0. Rows are at most 12 high and centred as a group: in an inner height of
// 80, 4 rows take 12 each and start 16 down, while 16 rows take 5 each and fill it.
void Strip::paintMiniature(QPainter& p, const QRectF& r)
{
    const QRectF inner = r.adjusted(6, 6, -6, -6);
    const double h = std::min(12.0, inner.height() / miniRows);
    const double y0 = (inner.height() - miniRows * h) / 2 + inner.top();
    // Leaves a one pixel gap between rows, unless they are so low that the gap would eat the bar.
    const double bar = h > 3 ? h - 1 : h;
    const double col = inner.width() / 192.0;
    for (const MiniBlock& b : blocks)
        p.fillRect(QRectF(inner.left() + b.start * col, y0 + b.row * h, (b.end - b.start) * col, bar), QColor::fromRgb(b.rgb));
}

// Draws a small empty timeline: a ruler 10 high, a column of track headers 22 wide and the grid to
// the right of it. It relies on the caller's clip path for the rounded corners and for anything
// that runs past the bottom.
void Strip::paintPlaceholderArt(QPainter& p, const QRectF& r)
{
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 10), role(PaletteRole::surfaceRaised));
    const double d = r.left() + 23;
    const double span = r.right() - d;
    for (int i = 1; i <= 8; ++i)
        p.fillRect(QRectF(d + i * span / 8, r.top() + 6, 1, 4), role(PaletteRole::rulerTick));
    // The bars stand at quarters and the ticks above at eighths, so every second tick continues
    // into a bar.
    for (int i = 0; i <= 4; ++i)
        p.fillRect(QRectF(d + i * span / 4, r.top() + 10, 1, r.height()), role(PaletteRole::gridBar));
    static const QRgb chips[] = { 0x7a5fd6, 0x1fa9b4, 0xdf7a35, 0xd6567a, 0x5fbf5a, 0xd6b24a };
    for (int i = 0; i <= 5; ++i) {
        // Rows repeat every 14 pixels, a header of 13 and a separator of 1, so they start at 11,
        // 25, 39 and so on until the artwork ends.
        const double y = r.top() + 11 + 14 * i;
        if (y > r.bottom())
            break;
        p.fillRect(QRectF(r.left(), y, 22, 13), role(PaletteRole::panelBg));
        QColor chip = QColor::fromRgb(chips[i]);
        chip.setAlpha(150);
        p.fillRect(QRectF(r.left() + 2, y + 2, 2, 9), chip);
        p.fillRect(QRectF(d, y + 13, span, 1), role(PaletteRole::gridTrackSep));
    }
    QColor head = role(PaletteRole::playhead);
    head.setAlpha(180);
    // Drawn last so that the playhead lies over the grid and the separators.
    p.fillRect(QRectF(d + 0.15 * span, r.top(), 1, r.height()), head);
}

void Strip::paintArtworkHint(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(r, 6, 6);
    // Each arm is 0.16 of the shorter side, so the plus spans about a third of the artwork.
    const double arm = 0.16 * std::min(r.width(), r.height());
    p.setPen(QPen(QColor(255, 255, 255, 230), 1.8, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = r.center();
    p.drawLine(c - QPointF(arm, 0), c + QPointF(arm, 0));
    p.drawLine(c - QPointF(0, arm), c + QPointF(0, arm));
    p.restore();
}

// Picks the tooltip by the part under the mouse. Anywhere else the base class shows the general
// one set in the constructor.
bool Strip::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF pos = help->pos();
    QString text;
    if (suggestionRect.contains(pos))
        text = QStringLiteral("Make %1 the song's key. Detection only suggests; it never sets the key by itself.")
                   .arg(suggestion);
    else if (statusRect.contains(pos))
        text = QStringLiteral("This project's history: what changed since the last save, and the versions kept at "
                              "every save. Click to go back to any of them. %1 in the project.")
                   .arg(trackCountText(trackCount));
    else if (keyRect.contains(pos))
        text = keyText.isEmpty()
            ? QStringLiteral("The song's key: none set. Click to choose one or detect it.")
            : QStringLiteral("The song's key. The piano roll, the Scale MIDI effect, Vororaro's Song key and Audio to "
                             "MIDI follow it. Click to change.");
    if (text.isEmpty())
        return QWidget::event(event);
    QToolTip::showText(help->globalPos(), text, this);
    return true;
}

void Strip::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    setArtworkHover(QRectF(artRect()).contains(pos));
    // The codes are 1 for the key, 2 for the suggestion, 3 for the status and 0 for none;
    // paintEvent and paintStatusLine read them for their highlights.
    const int part = suggestionRect.contains(pos) ? 2 : keyRect.contains(pos) ? 1 : statusRect.contains(pos) ? 3 : 0;
    // Moves within one part cause no repaint.
    if (part != hoverPart) {
        hoverPart = part;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

// No move event comes once the mouse is outside, so the highlights have to be cleared here.
void Strip::leaveEvent(QEvent* event)
{
    setArtworkHover(false);
    if (hoverPart != 0) {
        hoverPart = 0;
        update();
    }
    QWidget::leaveEvent(event);
}

// Handles the left button and runs the callback of the part that was hit, if one is set. Other
// buttons and clicks between the parts go to the base class, which ignores them so that the parent
// can react.
void Strip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    if (QRectF(artRect()).contains(pos)) {
        if (onPickArtwork)
            onPickArtwork();
    } else if (suggestionRect.contains(pos)) {
        if (onUseSuggestion)
            onUseSuggestion();
    } else if (statusRect.contains(pos)) {
        // Passed in screen coordinates, since the receiver places a separate popup next to it.
        if (onHistoryClicked)
            onHistoryClicked(QRect(mapToGlobal(statusRect.topLeft().toPoint()), statusRect.size().toSize()));
    } else if (keyRect.contains(pos)) {
        // Gives the screen point 4 pixels below the left end of the key, where the menu can open
        // without covering it.
        if (onKeyClicked)
            onKeyClicked(mapToGlobal(QPoint(int(keyRect.left()), int(keyRect.bottom() + 4))));
    } else {
        QWidget::mousePressEvent(event);
    }
}

} // namespace projectinfo
