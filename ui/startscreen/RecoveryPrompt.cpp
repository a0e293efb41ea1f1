/*
 * Turns a recovery candidate into display data and paints it, either as one large card or as a row
 * in a list. describeCandidate gathers the picture, sketch, tempo, track count and save status
 * into a CardInfo, falling back to the autosaved snapshot when stored data is lacking. The shared
 * draw helpers then work from that CardInfo alone, without touching the disk. SessionCard fills
 * its info on construction, whereas SessionRow waits for its first paint. A row changes its own
 * tick but reports clicks through callbacks, leaving selection to its owner.
 */
#include "ui/startscreen/RecoveryPrompt.h"

#include "model/ProjectState.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/startscreen/StartTimeTexts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace recovery::prompt {

namespace {

using startscreen::role;

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

} // namespace

// Reduces a project document to a compact text of clip bars, or returns an empty string if it
// can't be read or has no visible clips. The result is a leading 1, the track count and the clips,
// as in "1|3|2,250,375,0".
QString songSketchOf(const QByteArray& bytes, double* tempo, int* tracks)
{
    bool ok = false;
    const morvellan::ProjectState state = morvellan::readProjectDocument(bytes, &ok);
    if (!ok)
        return {};
    // Both outputs are optional and are filled before the later early returns, so a readable
    // project without clips still reports its tempo and track count. After a failed read they are
    // left untouched.
    if (tempo)
        *tempo = state.metadata.tempo;
    if (tracks)
        *tracks = static_cast<int>(state.tracks.size());
    // The latest clip end becomes the full width of the sketch. Stopping at zero below also keeps
    // the scaling from dividing by zero.
    double end = 0.0;
    for (const auto& t : state.tracks)
        for (const auto& c : t.clips)
            end = std::max(end, c.timelinePositionSeconds + c.clipLengthSeconds);
    const int rows = static_cast<int>(state.tracks.size());
    if (rows < 1 || end <= 0.0)
        return {};
    QStringList items;
    for (int row = 0; row < rows; ++row)
        for (const auto& c : state.tracks[row].clips) {
            // Times are scaled to thousandths of the song length. In a 200 s song, a clip at 50 s
            // lasting 25 s runs from 250 to 375.
            const int a = static_cast<int>(std::lround(1000.0 * c.timelinePositionSeconds / end));
            const int b = static_cast<int>(std::lround(1000.0 * (c.timelinePositionSeconds + c.clipLengthSeconds) / end));
            // A clip too short to cover one step is dropped: 0.05 s at the start of a 200 s song
            // rounds to 0 at both ends.
            if (b > a)
                items.append(QStringLiteral("%1,%2,%3,%4")
                                 .arg(row)
                                 .arg(a)
                                 .arg(b)
                                 .arg(c.kind == QLatin1String("pattern") ? 1 : 0));
        }
    if (items.isEmpty())
        return {};
    return QStringLiteral("1|%1|%2").arg(rows).arg(items.join(QLatin1Char(';')));
}

// Each unit is rounded to the nearest from the one below it, not from the raw seconds. 3569 s
// gives 59 minutes, while 3570 s rounds to 60 minutes and so reads "1 hour". shortForm affects
// minutes only.
QString durationText(qint64 s, bool shortForm)
{
    const qint64 m = (s + 30) / 60;
    if (m <= 59) {
        if (shortForm)
            return QStringLiteral("%1 min").arg(m);
        return m == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(m);
    }
    // 89 minutes gives 1 hour and 90 gives 2. Hours are kept up to 47; from 48 on, days are used,
    // with 59 hours giving 2 days and 60 giving 3.
    const qint64 h = (m + 30) / 60;
    if (h < 48)
        return h == 1 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(h);
    return QStringLiteral("%1 days").arg((h + 12) / 24);
}

// Sets either delta or status, not both; drawStatusLine relies on that to choose text and colour.
// shortWording shortens the delta for narrow rows, and readSnapshot also allows a file read just
// to obtain tempo and tracks.
CardInfo describeCandidate(const Candidate& c, bool shortWording, bool readSnapshot)
{
    CardInfo info;
    info.stamp = recoveryTimeText(c.savedAt);
    if (!c.previewPath.isEmpty())
        info.preview = QImage(c.previewPath);
    info.sketch = c.thumb;
    info.tempo = c.tempo;
    info.tracks = c.tracks;
    // Reading and parsing the snapshot is the costly path, so it is taken only when there is
    // neither picture nor sketch, or when the caller wants details and both tempo and track count
    // are missing.
    if ((info.preview.isNull() && info.sketch.isEmpty()) || (readSnapshot && info.tempo <= 0 && info.tracks < 1)) {
        QFile file(c.snapshotPath);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            bool ok = false;
            morvellan::readProjectDocument(bytes, &ok);
            // Stored values are replaced only once the snapshot has parsed, so an unreadable one
            // leaves what the candidate already supplied.
            if (ok) {
                double tempo = 0.0;
                int tracks = 0;
                info.sketch = songSketchOf(bytes, &tempo, &tracks);
                info.tempo = tempo;
                info.tracks = tracks;
            }
        }
    }
    if (c.projectPath.isEmpty()) {
        info.status = QStringLiteral("never saved to a project");
    } else if (!QFileInfo::exists(c.projectPath)) {
        info.status = QStringLiteral("its project file is missing");
    } else {
        // Positive means the autosave is newer than the project file. A gap of 46 s reads as 1
        // minute of work, anything from -45 to 45 s counts as the same, and -46 s or less as
        // older.
        const qint64 d = QFileInfo(c.projectPath).lastModified().secsTo(c.savedAt);
        if (d >= 46)
            info.delta = (shortWording ? QStringLiteral("%1 after last save") : QStringLiteral("%1 of work after your last save"))
                             .arg(durationText(d, shortWording));
        else if (d >= -45)
            info.status = QStringLiteral("about the same as your last save");
        else
            info.status = QStringLiteral("older than your last save");
    }
    return info;
}

QString detailsLine(const Candidate& c, const CardInfo& info)
{
    QStringList parts;
    // Unknown values, held as zero, are left out rather than shown. Four significant digits keep
    // 92.55 as it is and turn 128.125 into 128.1.
    if (info.tempo > 0)
        parts.append(QStringLiteral("%1 BPM").arg(QString::number(info.tempo, 'g', 4)));
    if (info.tracks > 0)
        parts.append(info.tracks == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(info.tracks));
    if (!c.projectPath.isEmpty())
        parts.append(QDir::toNativeSeparators(QFileInfo(c.projectPath).absolutePath()));
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString recordedFilesText(const Candidate& c)
{
    if (c.mediaFiles.isEmpty())
        return {};
    if (c.mediaFiles.size() == 1)
        return QStringLiteral("+1 recorded file");
    return QStringLiteral("+%1 recorded files").arg(c.mediaFiles.size());
}

void drawPreview(QPainter& p, const QRectF& r, const CardInfo& info)
{
    if (info.preview.isNull()) {
        drawSongSketch(p, r, info.sketch, true);
        return;
    }
    const QImage& img = info.preview;
    // The larger ratio makes the picture cover the whole target without distortion, cropping what
    // sticks out. A 400 x 400 image in a 132 x 74 area scales by 0.33, so about 224 of its 400
    // source rows are used.
    const double scale = std::max(r.height() / img.height(), r.width() / img.width());
    const double sw = r.width() / scale;
    const double sh = r.height() / scale;
    // Sideways the crop is centred, but vertically it starts at 0, so the top of the picture stays
    // and the bottom is cut.
    const QRectF source((img.width() - sw) / 2.0, 0.0, sw, sh);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(r, img, source);
    p.restore();
}

// Draws two texts in different colours on one line, using the font already set on the painter. The
// width is measured with that same font, so callers must set it first.
void drawStatusLine(QPainter& p, const QRectF& r, const QString& first, const CardInfo& info)
{
    const bool isDelta = !info.delta.isEmpty();
    const QString second = isDelta ? info.delta : info.status;
    p.setPen(role(PaletteRole::textMuted));
    const QString a = second.isEmpty() ? first : first + QStringLiteral(" \u00b7 ");
    const QFontMetricsF fm(p.font());
    const QString shown = fm.elidedText(a, Qt::ElideRight, r.width());
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, shown);
    // If the first text had to be shortened, the line is full and the second is skipped. Otherwise
    // the second starts where the first ends: 180 px used out of 300 leaves it 120.
    if (shown != a || second.isEmpty())
        return;
    const double aw = fm.horizontalAdvance(a);
    const QRectF rest = r.adjusted(aw, 0, 0, 0);
    p.setPen(role(isDelta ? PaletteRole::accent : PaletteRole::textMuted));
    p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(second, Qt::ElideRight, rest.width()));
}

void drawTickBox(QPainter& p, const QRectF& t, bool ticked, double hover)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    if (ticked) {
        p.setPen(QPen(role(PaletteRole::accent), 1.0));
        p.setBrush(role(PaletteRole::accent));
        p.drawRoundedRect(t.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        QPen pen(role(PaletteRole::panelBg), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The tick's corners are fractions of the box, so it scales along. In an 18 px box the
        // stroke starts 4.5 px from the left, turns at 7.74 and ends at 13.68.
        const QPointF pts[3] = {
            {t.left() + 0.25 * t.width(), t.top() + 0.52 * t.height()},
            {t.left() + 0.43 * t.width(), t.top() + 0.70 * t.height()},
            {t.left() + 0.76 * t.width(), t.top() + 0.32 * t.height()},
        };
        p.drawPolyline(pts, 3);
    } else {
        p.setBrush(Qt::NoBrush);
        // Hover moves the blend factor from 0.5 to 1. It has no effect on a ticked box, which is
        // drawn by the other branch.
        p.setPen(QPen(mixColors(role(PaletteRole::border), role(PaletteRole::textMuted), 0.5 + 0.5 * hover), 1.2));
        p.drawRoundedRect(t.adjusted(0.6, 0.6, -0.6, -0.6), 4, 4);
    }
    p.restore();
}

SessionCard::SessionCard(const Candidate& c, QWidget* parent)
    : QWidget(parent)
    , candidate(c)
    , info(describeCandidate(c, false, true))
{
}

void SessionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const int w = width();
    const QRectF r = QRectF(rect()).adjusted(0, 0, -1, -1);
    p.setPen(QPen(role(PaletteRole::accentDim).lighter(150), 1.0));
    p.setBrush(role(PaletteRole::surfaceRaised));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, 0, 0), 8, 8);

    // The band ends at y = 211, and all text below is placed from there. The fixed card heights in
    // RecoveryDialog depend on these offsets.
    const QRectF band(r.left() + 1, r.top() + 1, r.width() - 1, 210);
    // The rounded clip keeps the picture inside the frame's corners. Restoring afterwards lifts it
    // for the line and texts that follow.
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(r.adjusted(1, 1, 0, 0), 7, 7);
    p.setClipPath(clip);
    p.fillRect(band, role(PaletteRole::trackLane));
    drawPreview(p, band, info);
    p.restore();
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1.0));
    p.drawLine(QPointF(band.left(), band.bottom()), QPointF(band.right(), band.bottom()));

    const double b = band.bottom();
    p.setFont(makeUiFont(14, 500, false));
    p.setPen(role(PaletteRole::textStandard));
    const QRectF title(14, b + 10, w - 28, 20);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(candidate.projectName, Qt::ElideMiddle, title.width()));
    p.setFont(makeUiFont(12, 400, false));
    drawStatusLine(p, QRectF(14, b + 32, w - 28, 17), QStringLiteral("Autosaved %1").arg(info.stamp), info);
    const QString details = detailsLine(candidate, info);
    if (!details.isEmpty()) {
        const QRectF dr(14, b + 50, w - 28, 17);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(dr, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(details, Qt::ElideMiddle, dr.width()));
    }
    const QString files = recordedFilesText(candidate);
    if (!files.isEmpty()) {
        p.setFont(makeUiFont(11, 400, false));
        const QFontMetricsF fm(p.font());
        // The chip grows with its text: 14 px extra gives 7 on each side once the text is centred.
        const QRectF chip(14.5, b + 72.5, fm.horizontalAdvance(files) + 14, fm.height() + 5);
        p.setPen(QPen(withAlpha(role(PaletteRole::accent), 0.45), 1.0));
        p.setBrush(withAlpha(role(PaletteRole::accent), 0.12));
        p.drawRoundedRect(chip, 4, 4);
        p.setPen(role(PaletteRole::accent));
        p.drawText(chip, Qt::AlignCenter, files);
    }
}

SessionRow::SessionRow(const Candidate& c, QWidget* parent)
    : QWidget(parent)
    , candidate(c)
{
    hoverFade.owner = this;
    setFixedHeight(94);
    // Without tracking, move events would arrive only while a button is held, and the tick box
    // could not react to hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setCursor(Qt::PointingHandCursor);
}

// The area that reacts is larger than the 18 px box: 10 px more at each side and 14 above and
// below, giving 38 x 46. The box position is repeated in paintEvent, so both must be changed
// together.
QRect SessionRow::tickHitRect() const
{
    const QRectF t(width() - 36, (height() - 18) / 2.0, 18, 18);
    return t.toRect().adjusted(-10, -14, 10, 14);
}

void SessionRow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // A press in the tick area toggles the tick and does not select the row; a press elsewhere
    // selects and leaves the tick alone. The flag flips before the callback because the dialog
    // counts ticked rows inside it.
    if (tickHitRect().contains(e->position().toPoint())) {
        ticked = !ticked;
        update();
        if (onTickChanged)
            onTickChanged();
    } else if (onSelect) {
        onSelect();
    }
}

void SessionRow::mouseMoveEvent(QMouseEvent* e)
{
    const bool over = tickHitRect().contains(e->position().toPoint());
    // Repaints only when the pointer crosses the edge of the tick area, not on each move.
    if (over != tickHover) {
        tickHover = over;
        update();
    }
}

void SessionRow::enterEvent(QEnterEvent*)
{
    startpage::animate(hoverFade, true);
}

void SessionRow::leaveEvent(QEvent*)
{
    startpage::animate(hoverFade, false);
    // No further move event comes once the pointer has left, so the tick highlight has to be
    // cleared here.
    tickHover = false;
    update();
}

void SessionRow::paintEvent(QPaintEvent*)
{
    // Loading waits for the first paint, so rows scrolled out of view cost no file reads until
    // they appear. The flag keeps later repaints, such as those during the hover fade, from
    // loading again.
    if (!infoReady) {
        info = describeCandidate(candidate, true, false);
        infoReady = true;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(rect(), selected ? role(PaletteRole::selectionBg)
                                : mixColors(role(PaletteRole::surfaceRaised), role(PaletteRole::hoverBg), hoverFade.progress));
    if (selected)
        p.fillRect(QRect(0, 0, 3, height()), role(PaletteRole::accent));

    const QRectF q(12, 10, 132, 74);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(q, 5, 5);
    p.setClipPath(clip);
    p.fillRect(q, role(PaletteRole::trackLane));
    drawPreview(p, q, info);
    p.restore();
    p.setPen(QPen(role(PaletteRole::border), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(q.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    const QRectF t(width() - 36, (height() - 18) / 2.0, 18, 18);
    const int x = 157;
    // Text gets the space between the picture and the tick box, less a 12 px gap. For a row 506 px
    // wide the box starts at 470, leaving 301 px.
    const int w = static_cast<int>(t.left() - x - 12);
    p.setFont(makeUiFont(14, 500, false));
    p.setPen(role(PaletteRole::textStandard));
    const QRectF title(x, 15, w, 20);
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(candidate.projectName, Qt::ElideMiddle, title.width()));
    p.setFont(makeUiFont(12, 400, false));
    drawStatusLine(p, QRectF(x, 38, w, 17), info.stamp, info);
    const QString files = recordedFilesText(candidate);
    if (!files.isEmpty()) {
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRectF(x, 57, w, 17), Qt::AlignLeft | Qt::AlignVCenter, files);
    }
    drawTickBox(p, t, ticked, tickHover ? 1.0 : 0.0);
    // The separator is left out on the last row, where the list's frame already closes the edge.
    if (!last) {
        p.setPen(QPen(role(PaletteRole::borderSubtle), 1.0));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

} // namespace recovery::prompt
