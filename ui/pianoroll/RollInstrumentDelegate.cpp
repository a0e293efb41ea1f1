// The instrument picker's rows: separators, section headers, group headers
// with their arrow and member chip, and entries with a kind glyph, a format
// chip, a count and the elided name. Reads only the row's roles and flags.

#include "ui/pianoroll/InstrumentPickerList.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/theme/ThemePalette.h"

#include <QComboBox>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace instrpicker;

namespace {

// Looks the colour up in the current palette on each call, so nothing here keeps a colour from an
// earlier theme.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// A font set in pixels reports a point size of -1, so the test picks the unit the base font really
// uses and shrinks only that one. The floors keep small text readable: 9 points less 1.5 gives
// 7.5, while 7 points less 1.5 stops at 6.
QFont smallerFont(const QFont& base, double points, int pixels)
{
    QFont f = base;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - points));
    else
        f.setPixelSize(std::max(8, f.pixelSize() - pixels));
    return f;
}

// A section row is known by its SectionRole text alone, the same text paint() draws as the
// heading.
bool isSection(const QModelIndex& index)
{
    return !index.data(SectionRole).toString().isEmpty();
}

// The key's prefix makes a row a group header. Being a member of a group is a separate test, on
// GroupKeyRole.
bool isGroupHeader(const QModelIndex& index)
{
    return index.data(KeyRole).toString().startsWith(QLatin1String("group:"));
}

QString titleOf(const QModelIndex& index)
{
    if (isGroupHeader(index))
        return index.data(GroupTitleRole).toString();
    QString text = index.data(Qt::DisplayRole).toString();
    // Sample rows lose their last extension only: "kick.v2.wav" becomes "kick.v2". A leading dot
    // stays at index 0 and a missing one gives -1, so neither ever empties the title.
    if (index.data(KindRole).toInt() == Sample) {
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        if (dot > 0)
            text.truncate(dot);
    }
    return text;
}

} // namespace

// Separators and sections are drawn and left early, and every way out restores the saved painter.
// Other rows are built in layers: background, current bar, guide line, glyph, then the chips from
// the right edge inwards. The title comes last because it takes the width the chips leave.
void RollInstrumentDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect r = option.rect;
    const Qt::ItemFlags flags = index.flags();

    if (isComboSeparator(index)) {
        // Without antialiasing the one-pixel line keeps hard edges even where the display scale
        // puts it between device pixels.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(QRect(r.left() + 10, r.center().y(), r.width() - 20, 1), role(PaletteRole::borderSubtle));
        painter->restore();
        return;
    }
    if (isSection(index)) {
        QFont f = smallerFont(option.font, 1.0, 1);
        f.setWeight(QFont::DemiBold);
        painter->setFont(f);
        const QFontMetrics fm(f);
        const QRect text = r.adjusted(12, 0, -10, -3);
        const QString title = index.data(SectionRole).toString();
        painter->setPen(role(PaletteRole::textMuted));
        painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, title);
        // The line starts 8 pixels after the title and is left out when the title already reaches
        // the right edge.
        const int x = text.left() + fm.horizontalAdvance(title) + 8;
        if (x < text.right()) {
            painter->setRenderHint(QPainter::Antialiasing, false);
            // Half the ascent above the text's bottom puts the line near the middle of the
            // letters: an ascent of 12 places it 5 pixels above the bottom.
            painter->fillRect(QRect(x, text.bottom() - fm.ascent() / 2 + 1, text.right() - x, 1),
                              role(PaletteRole::borderSubtle));
        }
        painter->restore();
        return;
    }

    const bool group = isGroupHeader(index);
    const bool enabled = flags & Qt::ItemIsEnabled;
    // The keyboard's selected row lights up like the one under the mouse; a disabled row never
    // does.
    const bool hovered = enabled && (option.state & (QStyle::State_MouseOver | QStyle::State_Selected));
    const auto* combo = qobject_cast<const QComboBox*>(box);
    // The box is held as a plain QObject, so the cast may give null, and then no row counts as
    // current. Rows that cannot be selected are ruled out first.
    const bool current = (flags & Qt::ItemIsSelectable) && combo && combo->currentIndex() == index.row();
    const bool inGroup = !index.data(GroupKeyRole).toString().isEmpty();
    const int indent = inGroup ? 16 : 0;
    const int kind = index.data(KindRole).toInt();
    const QRectF rf = QRectF(r).adjusted(4, 1, -4, -1);

    if (hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(role(PaletteRole::selectionBg));
        painter->drawRoundedRect(rf, 5, 5);
    }
    if (current) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(role(PaletteRole::accent));
        // The bar follows the row's height: a 26 pixel row gives a 24 pixel background and a 14
        // pixel bar.
        painter->drawRoundedRect(QRectF(rf.left() + 2, rf.top() + 5, 3, rf.height() - 10), 1.5, 1.5);
    }
    if (inGroup) {
        painter->setRenderHint(QPainter::Antialiasing, false);
        // The guide uses the full row height, not the inset background, so the pieces of
        // neighbouring members join into one line. At 19 pixels it runs below the middle of an
        // unindented header's arrow.
        painter->fillRect(QRect(r.left() + 19, r.top(), 1, r.height()), role(PaletteRole::borderSubtle));
        painter->setRenderHint(QPainter::Antialiasing, true);
    }
    const QColor glyph = kind == Find ? role(PaletteRole::accent)
                                      : role(hovered ? PaletteRole::textSecondary : PaletteRole::textMuted);
    // Floating point keeps the true middle: for a 26 pixel row at 0 this is 13, where
    // QRect::center() gives 12.
    const double cy = r.top() + r.height() / 2.0;
    const QRectF g(r.left() + indent + 14, cy - 6, 12, 12);
    const auto glyphPen = [&](double width) {
        return QPen(glyph, width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    };
    if (group) {
        QPainterPath arrow;
        // An open group's arrow points down, a closed one's points right.
        if (index.data(GroupOpenRole).toBool()) {
            arrow.moveTo(g.left() + 2, g.top() + 4);
            arrow.lineTo(g.right() - 2, g.top() + 4);
            arrow.lineTo(g.center().x(), g.bottom() - 3);
        } else {
            arrow.moveTo(g.left() + 4, g.top() + 2);
            arrow.lineTo(g.right() - 3, g.center().y());
            arrow.lineTo(g.left() + 4, g.bottom() - 2);
        }
        arrow.closeSubpath();
        painter->fillPath(arrow, role(hovered ? PaletteRole::textSecondary : PaletteRole::textMuted));
    } else if (kind == Find) {
        painter->setPen(glyphPen(1.6));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QRectF(g.left() + 1, g.top() + 1, 7.5, 7.5));
        painter->drawLine(QPointF(g.left() + 7.5, g.top() + 7.5), QPointF(g.right() - 0.5, g.bottom() - 0.5));
    } else if (kind == Sample) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(glyph);
        // Fractions of 10 pixels, centred on the row. With a step of 2.4 the fifth bar ends at 11,
        // inside the 12 pixel glyph box.
        const double heights[] = { 0.35, 0.8, 1.0, 0.55, 0.3 };
        for (int i = 0; i < 5; ++i) {
            const double h = 10 * heights[i];
            painter->drawRoundedRect(QRectF(g.left() + 2.4 * i, cy - h / 2, 1.4, h), 0.7, 0.7);
        }
    } else if (kind == PadSampler) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(glyph);
        // The remainder gives the column and the quotient the row, so the four pads form a two by
        // two grid that ends at 11 pixels.
        for (int i = 0; i < 4; ++i)
            painter->drawRoundedRect(QRectF(g.left() + 1 + 5.5 * (i % 2), g.top() + 1 + 5.5 * (i / 2), 4.5, 4.5), 1, 1);
    } else if (flags & Qt::ItemIsSelectable) {
        painter->setPen(glyphPen(1.1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(g.left() + 0.5, g.top() + 1.5, 11, 9), 1.5, 1.5);
        painter->drawLine(QPointF(g.left() + 4.2, g.top() + 2), QPointF(g.left() + 4.2, g.bottom() - 2));
        painter->drawLine(QPointF(g.left() + 7.8, g.top() + 2), QPointF(g.left() + 7.8, g.bottom() - 2));
    }

    const int x = r.left() + indent + 34;
    // The right end of the free space. Each chip or count moves it left, so the order of the calls
    // below is their order from the right edge.
    int e = r.right() - 12;
    QFont chipFont = smallerFont(option.font, 1.5, 2);
    chipFont.setWeight(QFont::Medium);
    const QFontMetrics chipMetrics(chipFont);
    const QColor chipText = role(hovered ? PaletteRole::textSecondary : PaletteRole::textMuted);
    // A text 30 pixels wide gets a 40 pixel box and moves the free edge by 46, which leaves a gap
    // of 6 before the next item.
    const auto chip = [&](const QString& t, bool filled) {
        const int w = chipMetrics.horizontalAdvance(t);
        const QRectF boxRect(e - w - 10, cy - 8, w + 10, 16);
        if (filled) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(role(PaletteRole::borderSubtle));
        } else {
            painter->setPen(QPen(role(PaletteRole::borderSubtle), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->setBrush(Qt::NoBrush);
        }
        // The half-pixel inset keeps the one-pixel outline within the box, as the pen is centred
        // on the path.
        painter->drawRoundedRect(boxRect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->setFont(chipFont);
        painter->setPen(chipText);
        painter->drawText(boxRect, Qt::AlignCenter, t);
        e -= w + 16;
    };
    const QString format = index.data(FormatRole).toString();
    const QString count = index.data(CountRole).toString();
    if (!inGroup && !format.isEmpty())
        chip(format, false);
    // A group header shows its count as a filled chip, other rows as plain text, which needs no
    // box and so takes only 8 pixels more than its width.
    if (!count.isEmpty()) {
        if (group) {
            chip(count, true);
        } else {
            const int w = chipMetrics.horizontalAdvance(count);
            painter->setFont(chipFont);
            painter->setPen(chipText);
            painter->drawText(QRect(e - w, r.top(), w, r.height()), Qt::AlignRight | Qt::AlignVCenter, count);
            e -= w + 8;
        }
    }
    QFont titleFont = option.font;
    if (group || current)
        titleFont.setWeight(QFont::DemiBold);
    painter->setFont(titleFont);
    QColor titleColour = role(PaletteRole::textMuted);
    if (enabled)
        titleColour = (current || kind == Find) ? role(PaletteRole::accent)
                      : role(hovered ? PaletteRole::textActive : PaletteRole::textSecondary);
    painter->setPen(titleColour);
    const QFontMetrics titleMetrics(titleFont);
    // On a narrow row the chips can use up all the space, and the clamp keeps the title's width
    // from going negative.
    const int width = std::max(0, e - x - 4);
    painter->drawText(QRect(x, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(titleOf(index), Qt::ElideRight, width));
    painter->restore();
}

// Sorts the rows in the same order as paint(), so a row is measured as the kind it is drawn as.
// Format and count are measured in the row's own font, though they are painted in the smaller one.
// A title of 100 pixels with a format of 30 and no count or indent asks for 204.
QSize RollInstrumentDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isComboSeparator(index))
        return { 40, 9 };
    if (isSection(index))
        return { 120, 24 };
    const QFontMetrics fm(option.font);
    const int indent = index.data(GroupKeyRole).toString().isEmpty() ? 0 : 16;
    const QString format = index.data(FormatRole).toString();
    const QString count = index.data(CountRole).toString();
    int width = indent + fm.horizontalAdvance(titleOf(index))
                + (format.isEmpty() ? 58 : 74 + fm.horizontalAdvance(format));
    if (!count.isEmpty())
        width += fm.horizontalAdvance(count) + 16;
    // A font more than 16 pixels high makes the row grow: 20 gives 30.
    return { width, std::max(26, fm.height() + 10) };
}
