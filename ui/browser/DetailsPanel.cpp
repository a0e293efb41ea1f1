/*
 * Turns the browser's selection into a title, a subtitle and chips, then sizes and paints a strip
 * around them. setSelection drives it: the texts are rebuilt, the height is fitted to the wrapped
 * chips, and a repaint follows. Chip layout is shared by sizing and painting, so both must use the
 * same font and offsets. The heart shows the library state as last asked through the callbacks,
 * which should be set before the first selection.
 */
#include "ui/browser/DetailsPanel.h"

#include "model/media/AudioFiles.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace audiofileinfo {

// A failed read is stored like a good one, so an unreadable file is not opened again each time it
// is selected.
Info cachedInfo(const QString& path)
{
    auto& cache = audioFactsCache();
    if (auto it = cache.values.constFind(path); it != cache.values.constEnd())
        return *it;
    Info info = readFacts(path);
    cache.store(path, info);
    return info;
}

} // namespace audiofileinfo

namespace browsernav {
namespace {

constexpr int kEmptyHeight = 44;
const QString kSeparator = QStringLiteral("  \u203a  ");

QColor role(PaletteRole r) { return currentPalette()[r]; }

// Three significant digits: 44100 gives "44.1 kHz", 48000 "48 kHz" and 176400 "176 kHz".
QString rateText(int rate)
{
    return QStringLiteral("%1 kHz").arg(QString::number(rate / 1000.0, 'g', 3));
}

QString channelText(int channels)
{
    if (channels == 1)
        return QStringLiteral("Mono");
    if (channels == 2)
        return QStringLiteral("Stereo");
    return QStringLiteral("%1 ch").arg(channels);
}

// The outline is centred on the origin, about 16 units wide, so that the painter can move it into
// place and scale it about its middle.
QPainterPath heartPath()
{
    QPainterPath h;
    h.moveTo(0, 7.4);
    h.cubicTo(-2.6, 5.2, -7.9, 1.6, -7.9, -3);
    h.cubicTo(-7.9, -5.6, -6, -7.3, -3.9, -7.3);
    h.cubicTo(-2.2, -7.3, -0.8, -6.4, 0, -5);
    h.cubicTo(0.8, -6.4, 2.2, -7.3, 3.9, -7.3);
    h.cubicTo(6, -7.3, 7.9, -5.6, 7.9, -3);
    h.cubicTo(7.9, 1.6, 2.6, 5.2, 0, 7.4);
    h.closeSubpath();
    return h;
}

} // namespace

Selection detailsForFile(const QString& path)
{
    Selection s;
    s.kind = media::isAudioFile(path) ? 5 : 6;
    s.name = QFileInfo(path).fileName();
    s.path = path;
    return s;
}

QString formatDuration(double seconds)
{
    return durationText(seconds);
}

QString detailsByteSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    // KB is a whole-number division that drops the rest: 2047 bytes read "1 KB" and 1048575 read
    // "1023 KB".
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
}

DetailsPanel::DetailsPanel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kEmptyHeight);
    // Without tracking, move events arrive only while a button is held, and the heart could not
    // react to hovering.
    setMouseTracking(true);
}

bool DetailsPanel::heartShown() const { return onSave && selection.kind == 5; }

// The chips must be rebuilt before fitHeight measures them. refreshDetails alone neither resizes
// nor repaints.
void DetailsPanel::setSelection(const Selection& s)
{
    selection = s;
    inLibrary = onSave && s.kind == 5 && isInLibrary && isInLibrary(s.path);
    refreshDetails();
    fitHeight();
    update();
}

void DetailsPanel::refreshDetails()
{
    title.clear();
    subtitle.clear();
    chips.clear();
    const int kind = selection.kind;
    if (kind == 0)
        return;
    if (kind == 5 || kind == 6) {
        const QFileInfo file(selection.path);
        const QDir folder = file.dir();
        const QString parent = folder.dirName();
        QDir up = folder;
        // At the root cdUp fails and the subtitle is the parent alone; otherwise
        // /sounds/kits/kick.wav gives "sounds", the separator and "kits".
        const QString grandparent = up.cdUp() && folder.absolutePath() != up.absolutePath() ? up.dirName() : QString();
        subtitle = grandparent.isEmpty() || grandparent == QLatin1String(".") ? parent
                                                                               : grandparent + kSeparator + parent;
        const audiofileinfo::Info info = audiofileinfo::cachedInfo(selection.path);
        if (info.valid) {
            // A readable sound loses only its last suffix ("kick.v2.wav" becomes "kick.v2"), since
            // the format has its own chip. Other files keep the full name.
            title = file.completeBaseName();
            chips << info.format << rateText(info.sampleRate) << QStringLiteral("%1-bit").arg(info.bitsPerSample)
                  << channelText(info.channels);
            if (info.duration >= 0.0)
                chips << formatDuration(info.duration);
        } else {
            title = file.fileName();
            if (!file.suffix().isEmpty())
                chips << file.suffix().toUpper();
            chips << detailsByteSize(file.size());
        }
        return;
    }
    title = selection.name;
    subtitle = selection.vendor;
    if (!selection.category.isEmpty())
        chips << selection.category;
    static const char* const formats[] = { "VST3", "VST2", "CLAP", "Morvellan" };
    if (kind >= 1 && kind <= 4)
        chips << QString::fromLatin1(formats[kind - 1]);
}

QList<QRect> DetailsPanel::layoutChips(int width) const
{
    // This must be the font paintEvent uses for the chips, or the boxes will not fit their texts.
    const QFontMetrics fm(makeUiFont(11, 400, false));
    QList<QRect> out;
    int x = 14, y = 0;
    for (const QString& c : chips) {
        const int w = std::max(20, std::min(fm.horizontalAdvance(c) + 14, width - 28));
        // The test x > 14 keeps the first chip of a row from wrapping. At width 200, chips of 90
        // and 80 do not share a row, as 109 + 80 passes 186, so the second starts at y 25.
        if (x > 14 && x + w > width - 14) {
            x = 14;
            y += 25;
        }
        out << QRect(x, y, w, 20);
        x += w + 5;
    }
    return out;
}

void DetailsPanel::fitHeight()
{
    int h = kEmptyHeight;
    if (selection.kind != 0) {
        const int s = subtitle.isEmpty() ? 0 : 16;
        // One row of chips with a subtitle gives 20 + 40 + 16 + 12 = 88. The + 1 is there because
        // QRect::bottom() is the last row inside the box.
        if (!chips.isEmpty())
            h = layoutChips(std::max(width(), 120)).last().bottom() + 1 + 40 + s + 12;
        else
            h = 31 + s + 12;
    }
    if (h != height())
        setFixedHeight(h);
}

void DetailsPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    p.fillRect(rect(), role(PaletteRole::panelBg));
    p.fillRect(QRect(0, 0, w, 1), role(PaletteRole::border));
    if (selection.kind == 0) {
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Select a sound to see its details"));
        return;
    }
    if (w - 28 <= 20)
        return;
    const bool heart = heartShown();
    const QRect titleRect(14, 11, w - 28 - (heart ? 26 : 0), 20);
    p.setFont(makeUiFont(14, 500, false));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(title, Qt::ElideRight, titleRect.width()));
    const QFont small = makeUiFont(11, 400, false);
    p.setFont(small);
    if (!subtitle.isEmpty()) {
        const QRect sub(14, 31, w - 28, 16);
        p.setPen(role(PaletteRole::textMuted));
        // Eliding on the left keeps the nearest folder readable.
        p.drawText(sub, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(subtitle, Qt::ElideLeft, sub.width()));
    }
    // Chips start 16 pixels lower under a subtitle, the same 16 that fitHeight adds; change the
    // two together.
    const int dy = subtitle.isEmpty() ? 39 : 55;
    const QList<QRect> boxes = layoutChips(w);
    for (int i = 0; i < boxes.size(); ++i) {
        const QRect r = boxes[i].translated(0, dy);
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::surfaceRaised));
        p.drawRoundedRect(r, 4, 4);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(r, Qt::AlignCenter, p.fontMetrics().elidedText(chips[i], Qt::ElideRight, r.width()));
    }
    if (heart) {
        p.save();
        p.translate(w - 22, 21.5);
        // The sine is 0 at both ends of the pop, so the heart rests at 0.94 and swells to 1.14
        // when pop passes 0.5.
        const double scale = 0.94 + 0.2 * std::sin(M_PI * pop);
        p.scale(scale, scale);
        if (inLibrary) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::accent));
        } else {
            p.setPen(QPen(heartHover ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary), 1.5,
                          Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
        }
        p.drawPath(heartPath());
        p.restore();
    }
}

// Tooltips are handled here because the text depends on the pointer: the heart's action over the
// heart, the path elsewhere.
bool DetailsPanel::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    auto* help = static_cast<QHelpEvent*>(e);
    QString tip = selection.path;
    if (heartShown() && heartRect().contains(help->pos()))
        tip = inLibrary ? QStringLiteral("Remove from My Library") : QStringLiteral("Save to My Library");
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this);
    return true;
}

void DetailsPanel::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !heartShown() || !heartRect().contains(e->position().toPoint()))
        return QWidget::mousePressEvent(e);
    const bool wasIn = inLibrary;
    if (wasIn) {
        if (onRemove)
            onRemove(selection.path);
    } else if (onSave) {
        onSave(selection.path);
    }
    // The library is asked again instead of flipping the flag, so a save or removal that did not
    // happen leaves the heart as it was.
    inLibrary = isInLibrary ? isInLibrary(selection.path) : false;
    if (inLibrary && !wasIn) {
        pop = 1.0;
        QTimer::singleShot(16, this, &DetailsPanel::popStep);
    }
    update();
}

void DetailsPanel::popStep()
{
    // From 1.0 in steps of 0.08 the pop reaches 0 on the 13th call, about 208 ms after the click;
    // the timer is then not started again.
    pop = std::max(0.0, pop - 0.08);
    update(heartRect());
    if (pop > 0.0)
        QTimer::singleShot(16, this, &DetailsPanel::popStep);
}

void DetailsPanel::mouseMoveEvent(QMouseEvent* e)
{
    const bool over = heartShown() && heartRect().contains(e->position().toPoint());
    if (over != heartHover) {
        heartHover = over;
        update(heartRect());
    }
    QWidget::mouseMoveEvent(e);
}

void DetailsPanel::leaveEvent(QEvent* e)
{
    if (heartHover) {
        heartHover = false;
        update(heartRect());
    }
    QWidget::leaveEvent(e);
}

void DetailsPanel::hideEvent(QHideEvent* e)
{
    // Cleared here so that the heart does not come back highlighted when the panel is shown again
    // after being hidden under the pointer.
    heartHover = false;
    QWidget::hideEvent(e);
}

void DetailsPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A new width can wrap the chips differently. The height this sets depends on the width alone,
    // so the resize it causes finds nothing more to change.
    fitHeight();
}

} // namespace browsernav
