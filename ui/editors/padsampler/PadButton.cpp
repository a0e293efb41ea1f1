/*
 * Implements two widgets: a drum pad that can be played, dragged and dropped on, and the main
 * screen that shows the selected pad or a welcome page. PadButton paints from its own fields and
 * reports mouse and drop actions as signals, leaving the swap or the loading to the receivers.
 * Display is fed through setState, setSamples and offerKits, and reports kit picks and start moves
 * through callbacks. Its waveform goes from columnPeaks into a cached pixmap that rebuildWave
 * renews when the samples, size or direction change. The kitEmpty flag selects both the page
 * painted and the way the mouse is read.
 */
#include "ui/editors/padsampler/PadButton.h"

#include "model/media/AudioFiles.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Keeps the order of the drop and silently leaves out remote URLs and files that are not audio. An
// empty result is what makes the drag and drop handlers refuse the data.
QStringList localAudioFiles(const QMimeData* data)
{
    QStringList out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && media::isAudioFile(url.toLocalFile()))
            out << url.toLocalFile();
    return out;
}

// Reads the decimal text that mouseMoveEvent stores. Failure also returns 0, which is a valid pad,
// so callers must check ok.
int padIndexOf(const QMimeData* data, bool* ok)
{
    return QString::fromLatin1(data->data(QString::fromLatin1(PadButton::mimeType()))).toInt(ok);
}

// Clamps because the painting code passes computed strengths, while setAlphaF expects 0 to 1.
QColor alphaF(const QColor& c, double fraction)
{
    QColor out = c;
    out.setAlphaF(std::clamp(fraction, 0.0, 1.0));
    return out;
}

} // namespace

PadButton::PadButton(int i, QWidget* parent) : QWidget(parent), index(i)
{
    setObjectName(QStringLiteral("padLook"));
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(64, 64);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without this Qt delivers no drag or drop events to the pad.
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
}

// A pad without a valid colour of its own follows the current theme.
QColor PadButton::accent() const
{
    return pad.accent.isValid() ? pad.accent : currentPalette()[PaletteRole::accent];
}

void PadButton::showHit(int velocity)
{
    flash = std::clamp(velocity / 127.0f, 0.25f, 1.0f);
    hitVelocity = std::clamp(velocity / 127.0f, 0.0f, 1.0f);
    update();
}

// Maps height to loudness: 127 at the top edge, 40 at the bottom, and 84 in the middle (0.5 * 87 +
// 40 = 83.5, rounded up). Positions outside the pad count as the nearest edge, and the divisor is
// at least 1 for a pad without height.
int PadButton::velocityAt(double y) const
{
    const double f = std::clamp(y / std::max(height(), 1), 0.0, 1.0);
    return std::clamp(int(std::lround((1.0 - f) * 87.0 + 40.0)), 1, 127);
}

// Paints from back to front: surround, accent halo, face, tint and hit glow, outline, state ring,
// then the texts. Later layers cover earlier ones, so the order matters.
void PadButton::paintEvent(QPaintEvent*)
{
    using namespace padlook;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF b = QRectF(rect()).adjusted(5, 5, -5, -5);
    // The corner radius is 8% of the shorter side, at most 9 px, a limit reached at 112.5 px. The
    // outlines around the body add their own distance to it so that the curves stay parallel.
    const double r = std::min(0.08 * std::min(b.width(), b.height()), 9.0);
    const bool muted = pad.params.muted != 0;
    const bool active = pad.loaded && !muted;
    // Glow strength from 0 to 1, the stronger of the sounding level and the hit flash. A level of
    // 0.5 gives 0.7, and about 0.72 already gives full glow.
    const double g = std::clamp(std::max(1.4 * level, double(flash)), 0.0, 1.0);
    const QColor acc = accent();

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 11, 13));
    p.drawRoundedRect(b.adjusted(-2.5, -2.5, 2.5, 2.5), r + 2.5, r + 2.5);
    if (active) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(acc, int(std::clamp(60 + 170 * g, 0.0, 255.0))), 2));
        p.drawRoundedRect(b.adjusted(-1.2, -1.2, 1.2, 1.2), r + 1.2, r + 1.2);
    }
    const int o = held ? -7 : hovered ? 7 : 0;
    // The green part of the face's centre, equal to 56 + o, so pressing darkens and hovering
    // lightens all three channels alike.
    const int t = held ? 49 : hovered ? 63 : 56;
    QRadialGradient face(QPointF(b.center().x(), b.center().y() - 0.18 * b.height()),
                         0.78 * std::max(b.width(), b.height()));
    face.setColorAt(0, QColor(53 + o, t, 62 + o));
    face.setColorAt(1, QColor(35 + o, 37 + o, 42 + o));
    QPainterPath body;
    body.addRoundedRect(b, r, r);
    p.setBrush(face);
    p.setPen(QPen(QColor(12, 13, 15), 1));
    p.drawPath(body);
    if (pad.loaded) {
        p.save();
        // The fills below are plain rectangles; the clip keeps them inside the rounded corners. It
        // is restored before the outline is drawn.
        p.setClipPath(body);
        QLinearGradient tint(b.bottomLeft(), b.topLeft());
        tint.setColorAt(0, withAlpha(acc, active ? 64 : 22));
        tint.setColorAt(0.38, withAlpha(acc, 0));
        p.fillRect(b, tint);
        if (g > 0.01 && active) {
            // Harder hits rise higher: full velocity fills the whole pad, half velocity 0.22 +
            // 0.39 = 61% of it.
            const double gh = b.height() * (0.22 + 0.78 * hitVelocity);
            const QRectF glow(b.left(), b.bottom() - gh, b.width(), gh);
            QLinearGradient lg(glow.bottomLeft(), glow.topLeft());
            lg.setColorAt(0, alphaF(acc, std::min(0.35 + 0.55 * g, 0.9)));
            lg.setColorAt(1, alphaF(acc, 0.1 * g));
            p.fillRect(glow, lg);
            QRadialGradient rg(QPointF(b.center().x(), b.center().y() + 0.12 * b.height()), 0.62 * b.width());
            rg.setColorAt(0, alphaF(acc.lighter(135), 0.42 * g));
            rg.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(b, rg);
        }
        // A negative position means that there is no playhead to draw.
        if (playPosition >= 0) {
            const double x = b.left() + b.width() * std::min(double(playPosition), 1.0);
            p.fillRect(QRectF(x, b.top(), 1, b.height()), QColor(255, 255, 255, 140));
        }
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(active ? withAlpha(acc, int(std::clamp(95 + 140 * g, 0.0, 255.0))) : withAlpha(acc, 50), 1.4));
        p.drawRoundedRect(b.adjusted(1.4, 1.4, -1.4, -1.4), std::max(r - 1, 1.0), std::max(r - 1, 1.0));
    }
    p.setPen(QPen(QColor(255, 255, 255, 16), 1));
    p.drawLine(QPointF(b.left() + r, b.top() + 1.5), QPointF(b.right() - r, b.top() + 1.5));
    const QRectF ring = b.adjusted(-3.5, -3.5, 3.5, 3.5);
    p.setBrush(Qt::NoBrush);
    // One ring at most: learning hides the drop mark, and the drop mark hides the selection.
    if (learning) {
        // A raised cosine: 0 at phase 0, 1 at phase 0.5 and 0 again at phase 1, so the pulse has
        // no jump when the phase wraps.
        const double k = 0.5 - 0.5 * std::cos(2 * M_PI * learnPhase);
        p.setPen(QPen(withAlpha(amber, int(std::clamp(90 + 150 * k, 0.0, 255.0))), 1.6 + 1.4 * k));
        p.drawRoundedRect(ring, r + 3.5, r + 3.5);
    } else if (dropTarget) {
        p.setPen(QPen(lcdBright, 2));
        p.drawRoundedRect(ring, r + 3.5, r + 3.5);
    } else if (selected) {
        p.setPen(QPen(withAlpha(labelBright, 215), 2));
        p.drawRoundedRect(ring, r + 3.5, r + 3.5);
    }
    const QRectF labels = b.adjusted(10, 7, -10, 0);
    p.setFont(labelFont(std::clamp(0.085 * b.height(), 10.0, 12.0), 400));
    p.setPen(withAlpha(labelDim, pad.loaded ? 255 : 170));
    QString note = noteName(pad.params.note);
    // Choke groups count from 1; 0 means none and adds nothing to the note.
    if (pad.params.choke >= 1)
        note += QStringLiteral("  choke %1").arg(pad.params.choke);
    p.drawText(labels, Qt::AlignLeft | Qt::AlignTop, note);
    if (!keyLabel.isEmpty())
        p.drawText(labels, Qt::AlignRight | Qt::AlignTop, keyLabel);
    if (pad.loaded) {
        const QFont nf = labelFont(std::clamp(0.105 * b.height(), 11.0, 15.0), 400);
        p.setFont(nf);
        p.setPen(muted ? labelDim : g > 0.45 ? QColor(Qt::white) : labelBright);
        const QRectF nr = b.adjusted(10, 0, -10, -8);
        // Eliding in the middle keeps both the start and the end of a long name readable.
        p.drawText(nr, Qt::AlignLeft | Qt::AlignBottom,
                   QFontMetricsF(nf).elidedText(pad.name, Qt::ElideMiddle, nr.width()));
    }
    if (muted) {
        p.setPen(QPen(withAlpha(labelDim, 160), 1.3));
        p.drawLine(b.topLeft() + QPointF(10, 10), b.bottomRight() - QPointF(10, 10));
    }
    if (!pad.loaded) {
        const double s = std::clamp(0.22 * std::min(b.width(), b.height()), 18.0, 34.0);
        QPointF c = b.center();
        // Lifts the glyph to make room for the caption under it.
        if (hovered)
            c.ry() -= 0.35 * s;
        const QColor gc = dropTarget ? lcdBright : withAlpha(labelDim, hovered ? 230 : 120);
        drawDropGlyph(p, c, s, gc);
        if (hovered || dropTarget) {
            const QString caption =
                dropTarget ? QStringLiteral("drop to load") : QStringLiteral("drop a sample or double-click");
            const double y = c.y() + 0.55 * s;
            const QRectF cr(b.left() + 10, y, std::max(b.width() - 20, 1.0), std::max(b.bottom() - 10 - y, 1.0));
            const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
            int px = 11;
            // Finds the largest font, from 11 px down, whose wrapped caption fits below the glyph.
            // Sizes 11, 10 and 9 are measured; if none fits, the loop ends at 8, which is used
            // unmeasured. The half pixel forgives rounding in the metrics.
            for (; px > 8; --px) {
                const QRectF need = QFontMetricsF(labelFont(px, 400)).boundingRect(cr, flags, caption);
                if (need.width() <= cr.width() + 0.5 && need.height() <= cr.height() + 0.5)
                    break;
            }
            p.setFont(labelFont(px, 400));
            p.setPen(gc);
            p.drawText(cr, flags, caption);
        }
    }
}

// Shared by single and double clicks. The selection is reported first, for whichever button, so it
// precedes the menu request or the note. The left button also stores the position from which
// mouseMoveEvent measures the drag distance.
void PadButton::press(QMouseEvent* e)
{
    emit selectRequested(index);
    if (e->button() == Qt::RightButton) {
        emit contextMenuRequested(index, e->globalPosition().toPoint());
    } else if (e->button() == Qt::LeftButton) {
        held = true;
        pressPos = e->position().toPoint();
        emit pressed(index, velocityAt(e->position().y()));
    }
    update();
}

void PadButton::mousePressEvent(QMouseEvent* e) { press(e); }

void PadButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    held = false;
    emit released(index);
    update();
}

// Qt sends a double click in place of the second press. On an empty pad it asks for a file; on a
// loaded pad it must count as a normal press, or every second hit of a fast roll would be lost.
void PadButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && !pad.loaded) {
        held = false;
        update();
        emit loadRequested(index);
        return;
    }
    press(e);
}

// Starts dragging the pad once the pointer has moved the platform's drag distance from the press.
// An empty pad has nothing to drag. As held is cleared at the start, one press begins at most one
// drag.
void PadButton::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !pad.loaded || !held)
        return;
    if ((e->position().toPoint() - pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before render() below, so the drag picture shows the pad unpressed.
    held = false;
    update();
    auto* data = new QMimeData;
    // The payload is just the pad number as text, such as "5"; padIndexOf is its reader and must
    // change along with it.
    data->setData(QString::fromLatin1(mimeType()), QByteArray::number(index));
    QPixmap picture(size());
    picture.fill(Qt::transparent);
    render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    picture = picture.scaled(size() * 0.7, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the mime data.
    drag->setMimeData(data);
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    // Returns only when the drag has ended. The swap itself is requested by the pad that receives
    // the drop.
    drag->exec(Qt::MoveAction);
}

// Checks for a dragged pad first, then for files. A pad refuses itself as a target. Both refusals
// return before dropTarget is set, so the mark lights only for data that was accepted.
void PadButton::dragEnterEvent(QDragEnterEvent* e)
{
    const QMimeData* data = e->mimeData();
    if (data->hasFormat(QString::fromLatin1(mimeType()))) {
        bool ok = false;
        const int from = padIndexOf(data, &ok);
        if (!ok || from == index) {
            e->ignore();
            return;
        }
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else if (!localAudioFiles(data).isEmpty()) {
        e->acceptProposedAction();
    } else {
        e->ignore();
        return;
    }
    dropTarget = true;
    update();
}

void PadButton::dragLeaveEvent(QDragLeaveEvent*)
{
    dropTarget = false;
    update();
}

void PadButton::dropEvent(QDropEvent* e)
{
    // Qt sends no leave event after a drop, so the mark must be cleared here, before the refusals
    // below can return.
    dropTarget = false;
    update();
    const QMimeData* data = e->mimeData();
    if (data->hasFormat(QString::fromLatin1(mimeType()))) {
        bool ok = false;
        const int from = padIndexOf(data, &ok);
        // The payload is parsed afresh, and a negative number is refused as well as unreadable
        // text.
        if (!ok || from < 0 || from == index) {
            e->ignore();
            return;
        }
        e->setDropAction(Qt::MoveAction);
        e->accept();
        // Source first, target second.
        emit swapRequested(from, index);
        return;
    }
    const QStringList files = localAudioFiles(data);
    if (files.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // All the files go out in one signal with this pad's index; spreading them over pads is left
    // to the receiver.
    emit filesDropped(index, files);
}

void PadButton::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void PadButton::leaveEvent(QEvent*)
{
    hovered = false;
    // Ends the pressed look too, and a later move cannot start a drag without a new press.
    held = false;
    update();
}

// ---- The main screen ----

namespace padlook {

Display::Display(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("padLook"));
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(400, 230);
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    // A single shot: the readout vanishes 1.4 seconds after the last showReadout. Clearing the
    // label is enough, as paintPad draws the value only when there is a label.
    readoutTimer.setSingleShot(true);
    readoutTimer.setInterval(1400);
    QObject::connect(&readoutTimer, &QTimer::timeout, this, [this] {
        readoutLabel.clear();
        update();
    });
}

// Does not touch the wave cache: of these fields only reverse affects the waveform, and
// rebuildWave compares that itself. Another field used in columnPeaks would need the same check
// there.
void Display::setState(const DisplayState& s)
{
    state = s;
    update();
}

// Compares the pointer, not the contents, so changed audio must arrive in a new vector to be
// noticed. Nulling the pixmap makes the next paint scan the samples again.
void Display::setSamples(std::shared_ptr<const std::vector<float>> samples, std::int64_t start, std::int64_t end)
{
    if (samples == monoSamples && start == sliceStart && end == sliceEnd)
        return;
    monoSamples = std::move(samples);
    sliceStart = start;
    sliceEnd = end;
    waveCache = QPixmap();
    update();
}

void Display::offerKits(const QStringList& names)
{
    kitNames = names;
    update();
}

void Display::showReadout(const QString& label, const QString& value)
{
    readoutLabel = label;
    readoutValue = value;
    // Starting a running timer begins its interval anew, so the readout stays up while a value
    // keeps changing.
    readoutTimer.start();
    update();
}

// Places the names in four columns, filled row by row, with (n + 3) / 4 rounding the rows up. For
// 5 kits on a 400 by 230 screen there are 2 rows of (230 - 182) / 2 = 24 px and columns of 91 px,
// so index 5 - 1 = 4 starts the second row at x = 24, y = 198. Row height stays between 18 and 28
// px.
QRectF Display::kitCell(int i) const
{
    const int n = int(kitNames.size());
    const int rows = (n + 3) / 4;
    const double rowH = std::clamp((height() - 182.0) / (rows >= 2 ? rows : 1), 18.0, 28.0);
    const int cw = (width() - 36) / 4;
    return QRectF(24 + (i % 4) * cw, 174 + (i / 4) * rowH, cw - 12, rowH);
}

// Widens each cell by the same 6 px as the hover background. Cells are 12 px apart, so neighbours
// in a row meet without a dead gap.
int Display::kitAt(const QPointF& p) const
{
    for (int i = 0; i < kitNames.size(); ++i)
        if (kitCell(i).adjusted(-6, 0, 6, 0).contains(p))
            return i;
    return -1;
}

// The start line is thin, so the grab zone reaches 7 px to either side and a little above and
// below the wave.
bool Display::handleHit(const QPointF& p) const
{
    if (!state.loaded)
        return false;
    const QRectF w = waveArea();
    return std::abs(p.x() - w.left() - w.width() * state.start) <= 7 && p.y() >= w.top() - 8 && p.y() <= w.bottom() + 6;
}

// Reduces the slice to one peak per column, the largest absolute sample in its span. An end at or
// before the start means up to the last sample. No samples or no columns gives an empty result,
// while an empty slice gives columns of zero.
std::vector<float> Display::columnPeaks(int cols) const
{
    std::vector<float> peaks;
    if (!monoSamples || monoSamples->empty() || cols < 1)
        return peaks;
    const std::int64_t n = std::int64_t(monoSamples->size());
    const std::int64_t s0 = std::clamp<std::int64_t>(sliceStart, 0, n);
    const std::int64_t s1 = std::clamp<std::int64_t>(sliceStart < sliceEnd ? sliceEnd : n, s0, n);
    const double q = double(s1 - s0) / (cols >= 2 ? cols : 1);
    peaks.resize(std::size_t(cols), 0.0f);
    const float* d = monoSamples->data();
    for (int i = 0; i < cols; ++i) {
        const std::int64_t a = s0 + std::int64_t(i * q);
        // The extra sample gives each column at least one to read when there are more columns than
        // samples. With 3 samples in 6 columns q is 0.5, and column 0 would otherwise run from 0
        // to 0. The minimum with s1 keeps the last column inside the slice.
        const std::int64_t b = std::min(s0 + std::int64_t((i + 1) * q) + 1, s1);
        float m = 0.0f;
        for (std::int64_t k = a; k < b; ++k)
            m = std::max(m, std::abs(d[k]));
        peaks[std::size_t(i)] = m;
    }
    // Mirroring the finished peaks shows reversed playback without touching the shared samples.
    if (state.reverse)
        std::reverse(peaks.begin(), peaks.end());
    return peaks;
}

// Renders the waveform in device pixels, one column per pixel, so it stays sharp on scaled
// screens. The cache holds while its size and direction match; setSamples nulls it for new audio.
void Display::rebuildWave()
{
    const double dpr = devicePixelRatioF();
    const QRectF w = waveArea();
    const QSize px(std::max(1, int(std::lround(int(w.width()) * dpr))), std::max(1, int(std::lround(int(w.height()) * dpr))));
    if (!waveCache.isNull() && waveCache.size() == px && waveCacheReversed == state.reverse)
        return;
    waveCache = QPixmap(px);
    waveCache.fill(Qt::transparent);
    waveCacheReversed = state.reverse;
    const std::vector<float> peaks = columnPeaks(px.width());
    // The blank pixmap is kept as a valid cache, so a pad without samples is not examined again on
    // each paint.
    if (peaks.empty()) {
        waveCache.setDevicePixelRatio(dpr);
        return;
    }
    const float m = std::max(*std::max_element(peaks.begin(), peaks.end()), 0.000001f);
    // Peaks above 0.05 are stretched to the full height: a maximum of 0.5 gives k = 2. Quieter
    // audio is drawn at its true size, so that near silence does not look loud.
    const double k = m > 0.05f ? 1.0 / m : 1.0;
    const double h = px.height();
    const double hh = h / 2 - 2;
    QPainter p(&waveCache);
    QLinearGradient g(0, h / 2 - hh, 0, h / 2 + hh);
    g.setColorAt(0, lcdBright);
    g.setColorAt(0.5, withAlpha(lcdBright, 120));
    g.setColorAt(1, lcdBright);
    for (std::size_t j = 0; j < peaks.size(); ++j) {
        // At least one pixel up and down, so silence still shows as a thin line.
        const double t = std::max(k * peaks[j] * hh, 1.0);
        p.fillRect(QRectF(double(j), h / 2 - t, 1, 2 * t), g);
    }
    p.end();
    // Set only after painting, because with the ratio in place the painter would count in logical
    // pixels and the columns would no longer match device pixels.
    waveCache.setDevicePixelRatio(dpr);
}

void Display::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double dpr = devicePixelRatioF();
    if (backdrop.stale(size(), dpr))
        backdrop = { screenBezel(size(), dpr, 10), size(), dpr };
    p.drawPixmap(0, 0, backdrop.pixmap);
    if (state.kitEmpty)
        paintWelcome(p);
    else
        paintPad(p);
}

// Lays out the header from left to right by measured text widths: pad number, name, then the
// readout or file info in what is left. The wave, envelope and value row follow below it.
void Display::paintPad(QPainter& p)
{
    // Pads count from 0 inside and from 1 on screen, padded to two digits: index 4 shows as "pad
    // 05".
    const QString header = QStringLiteral("pad %1").arg(state.padIndex + 1, 2, 10, QLatin1Char('0'));
    const QFont small = displayFont(13, 700);
    const double hw = QFontMetricsF(small).horizontalAdvance(header);
    p.setFont(small);
    p.setPen(lcdDim);
    p.drawText(QRectF(18, 14, 70, 26), Qt::AlignLeft | Qt::AlignVCenter, header);
    const QFont big = displayFont(26, 800);
    const double m = std::max(0.45 * width(), 60.0);
    const QString name =
        QFontMetricsF(big).elidedText(state.loaded ? state.name : QStringLiteral("empty"), Qt::ElideRight, m);
    const double nw = QFontMetricsF(big).horizontalAdvance(name);
    p.setFont(big);
    drawGlowText(p, QRectF(18 + hw + 12, 9, m + 4, 34), Qt::AlignLeft | Qt::AlignVCenter, name,
                 state.loaded ? lcdBright : lcdMid, 55);
    // The name begins at 18 + hw + 12, so this leaves 14 px after its end.
    const double x0 = hw + nw + 44;
    const QRectF right(x0, 14, width() - 18 - x0, 26);
    // While a readout is showing it takes the place of the file info.
    if (!readoutLabel.isEmpty()) {
        const QFont vf = displayFont(20, 800);
        const double vw = QFontMetricsF(vf).horizontalAdvance(readoutValue);
        p.setFont(vf);
        drawGlowText(p, QRectF(right.right() - vw - 2, 10, vw + 4, 32), Qt::AlignRight | Qt::AlignVCenter,
                     readoutValue, lcdBright, 55);
        p.setFont(small);
        p.setPen(lcdMid);
        p.drawText(QRectF(right.left(), 14, right.width() - vw - 12, 26), Qt::AlignRight | Qt::AlignVCenter,
                   readoutLabel);
    } else if (state.loaded) {
        p.setFont(small);
        p.setPen(lcdMid);
        const QString info = (state.muted ? QStringLiteral("muted  ") : QString()) + state.fileInfo;
        p.drawText(right, Qt::AlignRight | Qt::AlignVCenter,
                   QFontMetricsF(small).elidedText(info, Qt::ElideMiddle, std::max(0.0, right.width())));
    }
    const QRectF w = waveArea();
    for (double x = w.left(); x < w.right(); x += 72)
        p.fillRect(QRectF(x, w.top(), 1, w.height()), withAlpha(lcdBright, 12));
    p.fillRect(QRectF(w.left(), w.center().y(), w.width(), 1), withAlpha(lcdBright, 22));
    const double xs = w.left() + w.width() * std::clamp(double(state.start), 0.0, 1.0);
    if (state.loaded) {
        rebuildWave();
        p.drawPixmap(w.topLeft(), waveCache);
        // Darkens the part before the start point. It must come after the wave and before the
        // envelope and handle, which stay bright.
        if (xs > w.left() + 0.5)
            p.fillRect(QRectF(w.left(), w.top() - 2, xs - w.left(), w.height() + 4), QColor(8, 12, 13, 185));
        const double a = w.right() - xs;
        // The remaining playing time, which the a pixels right of the start line stand for. The
        // floor avoids dividing by zero for a sample without length.
        const double rem = std::max((1.0 - state.start) * state.lengthSeconds, 0.0001);
        // Over 300 px for 1.5 seconds, an attack of 75 ms takes 15 px. It is capped at 90% of the
        // width so that the rise never fills the whole span.
        const double at = std::min(state.attackMs / 1000.0 * a / rem, 0.9 * a);
        const double rt = state.releaseMs / 1000.0 * a / rem;
        const QPointF env[4] = { { xs, w.bottom() - 1 }, { xs + at, w.top() + 6 },
                                 { w.right() - std::min(rt, a - at), w.top() + 6 }, { w.right(), w.bottom() - 1 } };
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(handleAmber, 230), 1));
        p.drawPolyline(env, 4);
        const QColor hc = hoverHandle || dragging ? QColor(Qt::white) : lcdBright;
        p.fillRect(QRectF(xs - 0.5, w.top() - 6, 1.6, w.height() + 12), withAlpha(hc, 230));
        p.fillRect(QRectF(xs - 0.5, w.top() - 6, 8, 8), hc);
    } else {
        p.setFont(displayFont(16, 700));
        p.setPen(lcdMid);
        p.drawText(w, Qt::AlignCenter, QStringLiteral("drop a sample on this pad\nor right-click it to load one"));
    }
    const std::pair<QString, QString> pairs[5] = {
        { QStringLiteral("start"), formatDuration(state.start * state.lengthSeconds) },
        { QStringLiteral("length"),
          state.loaded ? formatDuration((1.0 - state.start) * state.lengthSeconds) : QStringLiteral("-") },
        { QStringLiteral("attack"), formatMs(state.attackMs) },
        { QStringLiteral("release"), QStringLiteral("%1 ms").arg(double(state.releaseMs), 0, 'f', 0) },
        { QStringLiteral("choke"), state.choke >= 1 ? QString::number(state.choke) : QStringLiteral("-") },
    };
    const QFontMetricsF fm(small);
    double total = 0;
    for (const auto& [l, v] : pairs)
        total += fm.horizontalAdvance(l) + 7 + fm.horizontalAdvance(v);
    // Shares the spare width among the four gaps between five pairs: at 400 px with 300 px of
    // text, (400 - 36 - 300) / 4 = 16. The floor of 10 keeps pairs apart even when the text is too
    // wide to fit.
    const double gap = std::max((width() - 36 - total) / 4, 10.0);
    double x = 18;
    p.setFont(small);
    for (const auto& [l, v] : pairs) {
        const double la = fm.horizontalAdvance(l), va = fm.horizontalAdvance(v);
        p.setPen(lcdMid);
        p.drawText(QRectF(x, height() - 32, la + 7, 20), Qt::AlignLeft | Qt::AlignVCenter, l);
        p.setPen(lcdBright);
        p.drawText(QRectF(x + la + 7, height() - 32, va + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, v);
        x += la + 7 + va + gap;
    }
}

void Display::paintWelcome(QPainter& p)
{
    const double w = width();
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    p.setFont(displayFont(22, 800));
    drawGlowText(p, QRectF(18, 10, w - 36, 32), left, QStringLiteral("empty kit"), lcdBright, 55);
    drawDropGlyph(p, QPointF(36, 66), 28, lcdBright);
    p.setFont(displayFont(17, 800));
    drawGlowText(p, QRectF(62, 46, w - 80, 24), left, QStringLiteral("drag samples onto the pads"), lcdBright, 55);
    p.setFont(displayFont(12, 700));
    p.setPen(lcdMid);
    p.drawText(QRectF(62, 70, w - 80, 17), left,
               QStringLiteral("one per pad, or several at once - or double-click a pad"));
    drawLoopGlyph(p, QPointF(36, 116), 28, lcdBright);
    p.setFont(displayFont(17, 800));
    drawGlowText(p, QRectF(62, 96, w - 80, 24), left, QStringLiteral("or drop a whole drum loop"), lcdBright, 55);
    p.setFont(displayFont(12, 700));
    p.setPen(lcdMid);
    p.drawText(QRectF(62, 120, w - 80, 17), left,
               QStringLiteral("it is chopped at every hit, one hit per pad, automatically"));
    p.fillRect(QRectF(18, 148, w - 36, 1), withAlpha(lcdBright, 30));
    // This heading ends at y = 171 and kitCell starts its first row at 174, so moving either means
    // moving the other.
    p.drawText(QRectF(18, 153, w - 36, 18), left, QStringLiteral("or start from a Drum Machine kit:"));
    p.setFont(displayFont(15, 800));
    for (int i = 0; i < kitNames.size(); ++i) {
        const QRectF cell = kitCell(i);
        if (i == hoverKit) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(lcdBright, 28));
            // The same widening as in kitAt, so the lit area is the clickable area.
            p.drawRoundedRect(cell.adjusted(-6, 0, 6, 0), 4, 4);
            drawGlowText(p, cell, left, kitNames[i], lcdBright, 55);
        } else {
            p.setPen(withAlpha(lcdBright, 190));
            p.drawText(cell, left, kitNames[i]);
        }
    }
}

// Turns a pointer position into a fraction of the wave's width: 90 px into 360 gives 0.25. The
// limit of 0.95 leaves at least a twentieth of the sample to play. The local state changes first,
// so the line follows the pointer without waiting for a new setState.
void Display::moveStart(double x)
{
    const QRectF w = waveArea();
    state.start = float(std::clamp((x - w.left()) / std::max(w.width(), 1.0), 0.0, 0.95));
    update();
    if (onStartMoved)
        onStartMoved(state.start);
}

void Display::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    if (state.kitEmpty) {
        const int k = kitAt(pos);
        if (k != hoverKit) {
            hoverKit = k;
            setCursor(k >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
        return;
    }
    // Tested before the handle, so a drag goes on when the pointer strays above or below it.
    if (dragging) {
        moveStart(pos.x());
        return;
    }
    const bool h = handleHit(pos);
    if (h != hoverHandle) {
        hoverHandle = h;
        setCursor(h ? Qt::SizeHorCursor : Qt::ArrowCursor);
        update();
    }
}

void Display::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (state.kitEmpty) {
        const int k = kitAt(e->position());
        if (k >= 0 && onKitPicked)
            onKitPicked(k);
        return;
    }
    if (handleHit(e->position())) {
        // The start jumps to the pointer at once, by up to the 7 px that handleHit allows.
        dragging = true;
        moveStart(e->position().x());
    }
}

// Reports the end of a drag once, whereas onStartMoved runs on every step, so costlier work can
// wait for this callback. A release without a drag is ignored.
void Display::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
    update();
    if (onStartReleased)
        onStartReleased();
}

void Display::leaveEvent(QEvent*)
{
    // Repaints only if something was lit; hover state from both pages is cleared together.
    if (hoverHandle || hoverKit >= 0) {
        hoverHandle = false;
        hoverKit = -1;
        setCursor(Qt::ArrowCursor);
        update();
    }
}

// The next paintPad renders the waveform at the new size.
void Display::resizeEvent(QResizeEvent*) { waveCache = QPixmap(); }

} // namespace padlook
