/*
 * Draws the header of an open sound pack and a wrapping row of filter chips, and turns clicks on
 * them into callbacks. The pack's kind picks one of four patterns laid over a gradient, and a hash
 * of the name varies every pattern but that of kind 3, so a pack looks the same at each repaint.
 * Painting the header also records where the licence badge landed, and the mouse handlers rely on
 * that rectangle. The chip row stores no rectangles: measuring, painting and clicking each
 * recompute them from the labels and the width.
 */
#include "extensions/store/PackViews.h"

#include "ui/browser/library/CoverPictures.h"

#include "ui/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace soundpacks {
namespace {

QFont sized(const QWidget* w, int px)
{
    QFont f = w->font();
    f.setPixelSize(px);
    return f;
}

// Matches substrings, not whole words, so "beat" is also found in "Upbeat".
bool anyWord(const QString& text, const QStringList& words)
{
    for (const QString& w : words)
        if (text.contains(w, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

int packKind(const Pack& pack, const QString& unitWord)
{
    if (unitWord == QLatin1String("patterns"))
        return 2;
    if (unitWord == QLatin1String("instruments"))
        return 3;
    const QString& text = pack.name;
    // The order of the keyword tests decides names that fit several: "Drum Loops" is 1 because
    // "drum" is tried before "loop", and "Synth Loops" is 2.
    if (anyWord(text, { QStringLiteral("drum"), QStringLiteral("808"), QStringLiteral("909"), QStringLiteral("kit"),
                        QStringLiteral("perc"), QStringLiteral("beat") }))
        return 1;
    if (anyWord(text, { QStringLiteral("pattern"), QStringLiteral("loop"), QStringLiteral("midi"),
                        QStringLiteral("groove"), QStringLiteral("melod") }))
        return 2;
    if (anyWord(text, { QStringLiteral("instrument"), QStringLiteral("synth"), QStringLiteral("piano"),
                        QStringLiteral("keys"), QStringLiteral("strings") }))
        return 3;
    return 4;
}

void paintPackArtwork(QPainter& p, const QRectF& r, const QString& name, int kind, const QColor& a, const QColor& b)
{
    p.save();
    QLinearGradient g(r.topLeft(), r.bottomRight());
    // A default-constructed QColor is invalid, so a pack without colours gets these two instead.
    g.setColorAt(0, a.isValid() ? a : QColor(90, 60, 140));
    g.setColorAt(1, b.isValid() ? b : QColor(20, 24, 40));
    p.fillRect(r, g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 34));
    const quint32 seed = chipHash(name);
    if (kind == 1) {
        // Five circles run leftwards from the right edge with radii 16, 14, 12, 10 and 8; three
        // hash bits move each one by -4 to +3 px.
        for (int i = 0; i < 5; ++i)
            p.drawEllipse(QPointF(r.right() - 40 - i * 46, r.center().y() + ((seed >> i) & 7) - 4), 16 - i * 2, 16 - i * 2);
    } else if (kind == 2) {
        // Four hash bits times 3 lower each bar by 0 to 45 px, so the lowest ends 14 + 45 + 5 = 64
        // px below the top.
        for (int i = 0; i < 12; ++i)
            p.drawRect(QRectF(r.right() - 20 - i * 22, r.top() + 14 + ((seed >> (i % 16)) & 15) * 3, 16, 5));
    } else if (kind == 3) {
        for (int i = 0; i < 9; ++i)
            p.drawRect(QRectF(r.right() - 26 - i * 18, r.top() + 10, 12, r.height() * 0.55));
    } else {
        QPainterPath wave;
        wave.moveTo(r.left(), r.center().y());
        // The hash shifts the phase by 0 to 6 radians. Dividing x by 23 makes one full wave about
        // 145 px long.
        for (double x = 0; x <= r.width(); x += 4)
            wave.lineTo(r.left() + x, r.center().y() + std::sin(x / 23.0 + seed % 7) * r.height() * 0.18);
        p.setPen(QPen(QColor(255, 255, 255, 46), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
    }
    p.restore();
}

PackHero::PackHero(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(104);
}

void PackHero::showEvent(QShowEvent*)
{
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor
    // would not appear on hover.
    setMouseTracking(true);
}

void PackHero::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int W = width();
    const int H = height();
    // Drawn before the cover is asked for, so the header is filled even when the pixmap comes back
    // null.
    paintPackArtwork(p, QRectF(0, 0, W, H), pack.name, packKind(pack, unitWord), pack.colors[0], pack.colors[1]);
    const QPixmap cover = coverPixmap(pack.cover, size(), devicePixelRatioF(), this);
    if (!cover.isNull()) {
        p.drawPixmap(QPointF(0, 0), cover);
        // Darkens the cover most at the bottom, where the name and count line are drawn, and a
        // little at the top behind the buttons.
        QLinearGradient shade(0, 0, 0, H);
        shade.setColorAt(0, QColor(0, 0, 0, 70));
        shade.setColorAt(0.35, QColor(0, 0, 0, 40));
        shade.setColorAt(1, QColor(0, 0, 0, 185));
        p.fillRect(rect(), shade);
    }
    const QColor ink(236, 239, 244);
    auto circle = [&](const QRectF& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 90));
        p.drawEllipse(c);
    };
    const QRectF back = backCircle();
    circle(back);
    const QPointF bc = back.center();
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF chevron[] = { { bc.x() + 2, bc.y() - 4.5 }, { bc.x() - 2.5, bc.y() }, { bc.x() + 2, bc.y() + 4.5 } };
    p.drawPolyline(chevron, 3);
    const QRectF menu = menuCircle();
    circle(menu);
    // QRect::center() rounds down to whole pixels (9 and 32 give 20); the added 0.5 below puts the
    // dots at the middle of that pixel.
    const QPoint mc = QRect(W - 34, 9, 24, 24).center();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(mc.x() + 0.5 + 5 * i, mc.y() + 0.5), 1.4, 1.4);
    // Cleared on every paint so that a pack without a licence leaves an invalid rectangle, which
    // the mouse handlers skip.
    badgeRect = QRect();
    if (!pack.licence.isEmpty()) {
        const QFont f = sized(this, 10);
        p.setFont(f);
        const int tw = QFontMetrics(f).horizontalAdvance(pack.licence);
        // The right edge is always W - 42, 8 px short of the menu circle. With W = 300 and tw = 40
        // the badge spans 202 to 258.
        badgeRect = QRect(W - tw - 58, 12, tw + 16, 18);
        // The pen is still off from the menu dots, so the badge gets no outline.
        p.setBrush(QColor(0, 0, 0, 100));
        p.drawRoundedRect(badgeRect, 9, 9);
        p.setPen(QColor(226, 231, 238));
        p.drawText(badgeRect, Qt::AlignCenter, pack.licence);
    }
    QFont nf = sized(this, 19);
    p.setFont(nf);
    p.setPen(QColor(244, 246, 249));
    p.drawText(QRect(14, H - 52, W - 28, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nf).elidedText(pack.name, Qt::ElideRight, W - 28));
    QFont cf = sized(this, 11);
    p.setFont(cf);
    p.setPen(QColor(232, 235, 240, 185));
    QString line = QStringLiteral("%1 %2").arg(count).arg(unitWord);
    // The credit is appended before eliding, so in a narrow header it is cut before the count.
    if (!pack.credit.isEmpty())
        line += QStringLiteral("   ") + pack.credit;
    p.drawText(QRect(14, H - 26, W - 28, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(cf).elidedText(line, Qt::ElideRight, W - 28));
}

void PackHero::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    // Each target grows by 4 px a side, making the 24 px circles 32 px squares. Keep these margins
    // equal to those in mousePressEvent(), or the cursor will disagree with the click.
    const bool over = backCircle().adjusted(-4, -4, 4, 4).contains(pos) || menuCircle().adjusted(-4, -4, 4, 4).contains(pos)
        || (badgeRect.isValid() && QRectF(badgeRect).adjusted(-4, -4, 4, 4).contains(pos));
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PackHero::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    if (backCircle().adjusted(-4, -4, 4, 4).contains(pos)) {
        if (onBack)
            onBack();
    } else if (menuCircle().adjusted(-4, -4, 4, 4).contains(pos)) {
        // The callbacks are optional, and calling an empty std::function throws, hence the check
        // before each.
        if (onMenu)
            onMenu();
    } else if (badgeRect.isValid() && QRectF(badgeRect).adjusted(-4, -4, 4, 4).contains(pos)) {
        if (onBadge)
            onBadge();
    }
}

quint32 chipHash(const QString& label)
{
    quint32 hash = 2166136261u;
    // Case folding gives "Drums" and "drums" one hash. The unsigned multiplication is meant to
    // wrap at 32 bits; any change here alters chip colours and pack patterns.
    for (QChar c : label.toCaseFolded()) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

QList<QRect> layoutChipAdvances(const QList<int>& advances, int width)
{
    QList<QRect> out;
    int x = 10;
    int y = 0;
    for (int i = 0; i < advances.size(); ++i) {
        // The first chip has no colour dot and needs 10 px less. Advances 20, 40 and 60 at width
        // 200 give widths 38, 68 and 88; the third would end at 214, past 190, so it starts the
        // next row at (10, 27).
        const int w = advances[i] + 28 - (i == 0 ? 10 : 0);
        // The x > 10 test keeps a chip wider than the whole row at the row's start instead of
        // leaving an empty row above it.
        if (x + w > width - 10 && x > 10) {
            x = 10;
            y += 27;
        }
        out.append(QRect(x, y, w, 22));
        x += w + 5;
    }
    return out;
}

QList<QRect> layoutChips(const QStringList& labels, int width)
{
    QFont f;
    f.setPixelSize(11);
    const QFontMetrics fm(f);
    QList<int> advances;
    for (const QString& label : labels)
        advances << fm.horizontalAdvance(label);
    return layoutChipAdvances(advances, width);
}

ChipRow::ChipRow(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChipRow::setLabels(const QStringList& values)
{
    labels = values;
    // Going back to the first chip keeps the index in range for a shorter list. onPick is not
    // called, so a caller that filters must reset its own filter.
    selected = 0;
    updateGeometry();
    update();
}

int ChipRow::heightForWidth(int width) const
{
    const QList<QRect> chips = layoutChips(labels, width);
    // The last chip is in the lowest row; 30 is its 22 px plus 8 px below, so one row gives 30 and
    // two give 57.
    return chips.isEmpty() ? 0 : chips.last().top() + 30;
}

QSize ChipRow::sizeHint() const
{
    return { 200, heightForWidth(std::max(width(), 120)) };
}

void ChipRow::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(sized(this, 11));
    const QList<QRect> chips = layoutChips(labels, width());
    for (int i = 0; i < chips.size(); ++i) {
        // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp
        // under antialiasing.
        const QRectF r = QRectF(chips[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = i == selected;
        QColor fill = pal[PaletteRole::accent];
        fill.setAlphaF(0.18f);
        p.setPen(QPen(on ? pal[PaletteRole::accent] : pal[PaletteRole::border], 1));
        p.setBrush(on ? fill : pal[PaletteRole::panelBgAlt]);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(on ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary]);
        if (i == 0) {
            p.drawText(r, Qt::AlignCenter, labels[i]);
            continue;
        }
        p.save();
        p.setPen(Qt::NoPen);
        // The hue comes from the label alone, so a label keeps its colour wherever it stands in
        // the row.
        p.setBrush(QColor::fromHsv(int(chipHash(labels[i]) % 360), 140, 225));
        p.drawEllipse(QPointF(r.left() + 11, r.center().y() + 0.5), 3, 3);
        p.restore();
        // Text starts 4 px right of the dot. Of a width of advance + 28, the two insets leave
        // advance + 1 for it.
        p.drawText(r.adjusted(18, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
    }
}

void ChipRow::mousePressEvent(QMouseEvent* event)
{
    const QList<QRect> chips = layoutChips(labels, width());
    for (int i = 0; i < chips.size(); ++i) {
        if (!chips[i].contains(event->position().toPoint()))
            continue;
        // Clicking the selected chip does nothing, so onPick reports changes only.
        if (i == selected)
            return;
        selected = i;
        update();
        // The selection is stored first, so the callback sees the new state. The first chip is
        // passed as an empty string, and the others as a temporary copy, which stays valid if the
        // callback replaces the labels.
        if (onPick)
            onPick(i == 0 ? QString() : labels[i]);
        return;
    }
}

} // namespace soundpacks
