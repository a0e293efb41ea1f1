/*
 * Paints pattern entries, either as list rows or as cards. paint() asks the rowInfoFor hook for
 * the row's facts, picks the colour and then draws the row itself or hands over to paintCard().
 * Text is laid out from the right: the length takes its width first, the name is elided into the
 * rest, and in a list row the note preview gets what is left between them. Note marks are
 * fractions, scaled to the area at hand on each paint, so nothing is cached between calls.
 */
#include "ui/pianoroll/PatternRowDelegate.h"

#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/SoundRows.h"
#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace patrow {

namespace {

// Perceived brightness from 0 to 1, with alpha ignored. Pure red gives 0.299 and pure green 0.587,
// so green counts as lighter at the same channel value.
double luma(const QColor& c)
{
    return (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 255.0;
}

QFont sized(const QFont& base, int pixels, int weight = -1)
{
    QFont f(base);
    f.setPixelSize(pixels);
    if (weight > 0)
        f.setWeight(QFont::Weight(weight));
    return f;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

void dottedLine(QPainter& p, double x0, double x1, double y, const QColor& colour)
{
    QPen pen(colour, 1.0, Qt::DotLine);
    p.setPen(pen);
    p.drawLine(QPointF(x0, y), QPointF(x1, y));
}

// t is the share of a: at 0.6 the result is 60% a and 40% b. The result is opaque whatever the
// inputs' alpha, so a caller that wants transparency sets it afterwards.
QColor mixed(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() * t + b.redF() * (1 - t)), float(a.greenF() * t + b.greenF() * (1 - t)),
                            float(a.blueF() * t + b.blueF() * (1 - t)));
}

} // namespace

PatternRowDelegate::PatternRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QColor PatternRowDelegate::headerTextColour(const QColor& header)
{
    return luma(header) > 0.58 ? QColor(18, 20, 23) : QColor(242, 244, 246);
}

QColor PatternRowDelegate::cardNoteColour(const QColor& body)
{
    // Only a body that is both light and pale gets dark notes. Full yellow has a brightness of
    // 0.886 but a saturation of 1, so its notes stay white.
    if (!(luma(body) > 0.75 && body.hsvSaturationF() < 0.35))
        return QColor(Qt::white);
    // Qt reports a hue of -1 for greys, which is no valid input for fromHslF, so greys and
    // near-greys get hue 0 with saturation 0, a plain dark grey.
    const bool achromatic = body.hslHue() < 0 || body.hslSaturationF() < 0.08;
    const double hue = achromatic ? 0.0 : body.hslHueF();
    const double saturation = achromatic ? 0.0 : std::min(0.55, double(body.hslSaturationF()));
    return QColor::fromHslF(float(hue), float(saturation), 0.3f);
}

void PatternRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ThemePalette& pal = currentPalette();
    // Without a hook the row gets a default RowInfo: no notes, no length, the theme's colour and
    // not current.
    const RowInfo info = rowInfoFor ? rowInfoFor(index.data(keyRole).toString()) : RowInfo();
    const QColor colour = info.colour.isValid() ? info.colour : pal[PaletteRole::patternFill];
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    if (cardMode) {
        // paintCard() returns early in places and leaves antialiasing off, so the save and restore
        // around this call are what protect the next row's painting.
        paintCard(p, option, index, info, colour);
        p->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QRectF row = QRectF(option.rect).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(row, 5, 5);
    const QString state = selected ? QStringLiteral("selected") : hover ? QStringLiteral("hover") : QStringLiteral("rest");
    // The plain fill is drawn only when paintSkinRow() returns false.
    if (!wfrow::WaveformRowDelegate::paintSkinRow(p, QStringLiteral("list"), state, row))
        p->fillPath(shape, selected ? pal[PaletteRole::selectionBg]
                                    : hover ? pal[PaletteRole::hoverBg] : pal[PaletteRole::surfaceRaised]);
    // Spine.
    QPainterPath spine;
    spine.addRoundedRect(QRectF(row.x() + 3, row.y() + 4, 3, row.height() - 8), 1.5, 1.5);
    p->fillPath(spine, selected || hover ? colour : withAlpha(colour, 200));
    if (info.current) {
        p->setPen(QPen(pal[PaletteRole::accent], 1.0));
        p->setBrush(Qt::NoBrush);
        p->drawPath(shape);
    }
    const QRectF content = row.adjusted(13, 4, -8, -4);
    const QFont nameFont = sized(option.font, 12);
    const QFont lengthFont = sized(option.font, 10);
    const QString length = patternLengthText(info.steps);
    // The extra 8 is the gap between name and length; a row without a length text reserves
    // nothing.
    const double lengthWidth = length.isEmpty() ? 0.0 : QFontMetricsF(lengthFont).horizontalAdvance(length) + 8;
    const QRectF nameBox = content.adjusted(2, 0, -lengthWidth, 0);
    const QFontMetricsF nameMetrics(nameFont);
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                std::max(0.0, nameBox.width()));
    const double nameAdvance = nameMetrics.horizontalAdvance(name);
    // The 16 covers 12 pixels between name and preview and 4 more before the length's own gap. In
    // an item 300 wide the content is 277; a name of 80 and a length width of 30 leave 277 - 2 -
    // 80 - 30 - 16 = 149.
    const double previewWidth = content.right() - nameBox.x() - nameAdvance - lengthWidth - 16;
    // Long names squeeze the preview out; at 27 pixels or less it is skipped, not drawn as a
    // sliver.
    if (previewWidth > 27) {
        const QRectF preview(nameBox.x() + nameAdvance + 12, content.top(), previewWidth, content.height());
        if (!info.notes.isEmpty())
            drawPatternPreview(*p, preview, info, colour, selected);
        else
            dottedLine(*p, preview.x() + 2, preview.right() - 2, preview.center().y(),
                       withAlpha(pal[PaletteRole::textMuted], 48));
    }
    if (!length.isEmpty()) {
        p->setFont(lengthFont);
        p->setPen(selected ? pal[PaletteRole::textSecondary] : pal[PaletteRole::textMuted]);
        p->drawText(content, Qt::AlignRight | Qt::AlignVCenter, length);
    }
    p->setFont(nameFont);
    p->setPen(selected ? pal[PaletteRole::textActive] : hover ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary]);
    p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    p->restore();
}

void PatternRowDelegate::paintCard(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index,
                                   const RowInfo& info, const QColor& colour) const
{
    const ThemePalette& pal = currentPalette();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 5, 5);
    const QColor body = selected || hover ? colour.lighter(112) : colour;
    // The header is derived from the body after the hover change, so both lighten together, and
    // the text colour further down is chosen from this final header.
    const QColor header = body.darker(135);
    p->fillPath(shape, body);
    p->save();
    // The header band is a plain rectangle; the clip gives it the card's rounded top corners. It
    // is dropped again before the outline, whose 1.5 pen would otherwise lose its outer half.
    p->setClipPath(shape);
    p->fillRect(QRectF(card.x(), card.y(), card.width(), 15), header);
    p->restore();
    if (selected || info.current) {
        p->setPen(QPen(selected ? pal[PaletteRole::textBright] : pal[PaletteRole::accent], 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawPath(shape);
    }
    const QColor text = headerTextColour(header);
    const QColor note = cardNoteColour(body);
    QRectF head(card.x() + 7, card.top(), card.width() - 13, 15);
    const QString length = patternLengthText(info.steps);
    if (!length.isEmpty()) {
        const QFont lengthFont = sized(option.font, 10);
        p->setFont(lengthFont);
        p->setPen(withAlpha(text, 185));
        p->drawText(head, Qt::AlignRight | Qt::AlignVCenter, length);
        // The title is elided to the width left of the length text, so this must come before the
        // title is drawn.
        head.setRight(head.right() - (QFontMetricsF(lengthFont).horizontalAdvance(length) + 8));
    }
    const QFont titleFont = sized(option.font, 11, 500);
    p->setFont(titleFont);
    p->setPen(text);
    p->drawText(head, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                    std::max(0.0, head.width())));
    // The notes start 3 pixels below the 15 pixel header and stop 3 above the card's lower edge,
    // hence 18 and 21.
    const QRect area = QRectF(card.x() + 5, card.top() + 18, card.width() - 10, card.height() - 21).toRect();
    if (area.width() <= 4 || area.height() <= 4)
        return;
    if (info.notes.isEmpty()) {
        dottedLine(*p, area.x() + 2, area.right() - 2, area.center().y(), withAlpha(note, 70));
        return;
    }
    // Whole-pixel bars without antialiasing stay sharp at a height of 2.
    p->setRenderHint(QPainter::Antialiasing, false);
    const QColor bar = withAlpha(note, selected ? 240 : 205);
    for (const RowInfo::NoteMark& n : info.notes) {
        const int x0 = area.x() + int(area.width() * n.start);
        const int y = area.top() + int(std::max(area.height() - 2, 1) * n.pitch);
        // Both ends are cut to pixels before subtracting, and one pixel is left off so that notes
        // in a row stay apart. In an area at x 5, 100 wide, a note from 0.25 to 0.5 starts at 30,
        // has l = 25 and is drawn 24 wide. Very short notes keep 1 pixel.
        const int l = area.x() + int(area.width() * n.end) - x0;
        p->fillRect(QRect(x0, y, l < 2 ? 1 : l - 1, 2), bar);
    }
}

QSize PatternRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // A taller hint from the base class is kept; 38 is only the lower limit.
    s.setHeight(std::max(s.height(), 38));
    return s;
}

void drawPatternPreview(QPainter& p, const QRectF& area, const RowInfo& info, const QColor& colour, bool selected)
{
    if (area.width() <= 2 || area.height() <= 2)
        return;
    const ThemePalette& pal = currentPalette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath back;
    back.addRoundedRect(area, 3, 3);
    // The colour is blended first and made translucent second, so the row's own background still
    // shows through the fill.
    QColor fill = mixed(colour, pal[PaletteRole::panelBg], 0.6);
    fill.setAlpha(selected ? 120 : 80);
    p.fillPath(back, fill);
    const QRectF inner = area.adjusted(2, 2, -2, -2);
    const QColor bar = selected ? colour.lighter(130) : colour;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const RowInfo::NoteMark& n : info.notes) {
        const double x0 = inner.x() + inner.width() * std::clamp(double(n.start), 0.0, 1.0);
        const double x1 = inner.x() + inner.width() * std::clamp(double(n.end), 0.0, 1.0);
        // Two pixels are held back for the bar's height: with an inner height of 26, the lowest
        // pitch, 1.0, lands at 24 and still fits. The clamps keep marks outside 0 to 1 within the
        // area.
        const double y = inner.y() + std::max(inner.height() - 2, 1.0) * std::clamp(double(n.pitch), 0.0, 1.0);
        p.fillRect(QRectF(x0, y, std::max(1.0, x1 - x0 - 1), 2), bar);
    }
    p.restore();
}

} // namespace patrow
