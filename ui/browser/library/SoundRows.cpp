/*
 * Paints the rows of sound lists and the waveforms in them. WaveformRowDelegate chooses between a
 * group header, a card and a plain row, and asks optional callbacks for label, colour, peaks and
 * progress, so an unset callback switches its part off or falls back to a default.
 * SoundRowDelegate reuses the highlight and callbacks but lays out its own row with cover, glyph,
 * length and second line. The free drawing functions take peaks of 0 to 1 and map them to the
 * given rectangle. Backgrounds come first and text widths are reduced by what is already drawn at
 * the right.
 */
#include "ui/browser/library/SoundRows.h"

#include "ui/browser/library/Covers.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryList.h"
#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/ThemePalette.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace wfrow {

namespace {

constexpr int kRowSlot = 22;

QWidget* viewportOf(const QStyleOptionViewItem& option)
{
    // A view's rows are painted on its viewport, so that is the widget handed to the loaders as
    // the requester.
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport();
    return const_cast<QWidget*>(option.widget);
}

QFont sizedFont(const QFont& base, int px, int weight = -1)
{
    QFont f = base;
    f.setPixelSize(px);
    // With the default weight of -1 the base font's weight stays.
    if (weight > 0)
        f.setWeight(QFont::Weight(weight));
    return f;
}

} // namespace

WaveformRowDelegate::WaveformRowDelegate(int role, QObject* parent)
    : QStyledItemDelegate(parent)
    , pathRole(role)
{
}

bool WaveformRowDelegate::isGroupRow(const QModelIndex& index) const
{
    // A negative group role means that the list has no group rows.
    return groupRole >= 0 && index.data(groupRole).toBool();
}

bool WaveformRowDelegate::paintSkinRow(QPainter* painter, const QString& kind, const QString& state, const QRectF& rect)
{
    // False tells the caller to draw the row itself. The same answer follows further down when the
    // skin yields no picture, so a failing skin still leaves a visible row.
    if (!skinparts::slotIsSkinned(kRowSlot))
        return false;
    skinparts::Request rq;
    rq.slot = kRowSlot;
    // The picture is small and is stretched to the row: 24 less 8 at either side leaves a middle
    // of 8, while the corners keep their shape at any row width.
    rq.width = 24;
    rq.height = 24;
    rq.ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    rq.setText("kind", kind.toUtf8());
    rq.setText("state", state.toUtf8());
    rq.setNumber("insetLeft", 8);
    rq.setNumber("insetTop", 8);
    rq.setNumber("insetRight", 8);
    rq.setNumber("insetBottom", 8);
    QPixmap picture;
    if (!rq.render(picture) || picture.isNull())
        return false;
    skinparts::paintNineSlice(*painter, picture, rect, 8, 8, 8, 8);
    return true;
}

void WaveformRowDelegate::paintListHighlight(QPainter* painter, const QRectF& rect, bool selected, qreal radius)
{
    if (paintSkinRow(painter, QStringLiteral("list"), selected ? QStringLiteral("selected") : QStringLiteral("hover"), rect))
        return;
    const ThemePalette& pal = currentPalette();
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected ? pal[PaletteRole::selectionBg] : pal[PaletteRole::hoverBg]);
    painter->drawRoundedRect(rect, radius, radius);
}

QColor WaveformRowDelegate::headerTextColour(const QColor& header)
{
    const QColor panel = currentPalette()[PaletteRole::panelBg];
    // The header is translucent, so the ink has to suit the colour seen after blending with the
    // panel. White at alpha 140 over a black panel blends to about 140, a brightness near 0.55,
    // and so still gets the light ink.
    const double a = header.alphaF();
    const double r = header.red() * a + panel.red() * (1 - a);
    const double g = header.green() * a + panel.green() * (1 - a);
    const double b = header.blue() * a + panel.blue() * (1 - a);
    const double luma = (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
    return luma > 0.58 ? QColor(18, 20, 23) : QColor(242, 244, 246);
}

QString WaveformRowDelegate::cardLabel(const QString& label, bool placed)
{
    if (placed)
        return label;
    // An unplaced clip says so even without a label: "2x" becomes "not placed  2x".
    return label.isEmpty() ? QStringLiteral("not placed") : QStringLiteral("not placed  ") + label;
}

QSize WaveformRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int base = QStyledItemDelegate::sizeHint(option, index).height();
    const int least = isGroupRow(index) ? 22 : (cardMode ? 36 : 34);
    // The width of 0 leaves the row's width to the view. The height is a minimum, so a larger font
    // can still make the row taller.
    return { 0, std::max(least, base) };
}

QWidget* WaveformRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    if (!isGroupRow(index))
        return QStyledItemDelegate::createEditor(parent, option, index);
    const ThemePalette& pal = currentPalette();
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    // Margins, padding and minimum height are set explicitly so that an application-wide style
    // cannot make the editor outgrow the low group row.
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 3px; "
                                       "padding: 0px 4px; margin: 0px; min-height: 0px; }")
                            .arg(pal[PaletteRole::panelBg].name(), pal[PaletteRole::textBright].name(),
                                 pal[PaletteRole::accent].name()));
    return edit;
}

void WaveformRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    if (!isGroupRow(index)) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    // Starts right of the triangle, which ends 19 pixels into the row, so the fold state stays
    // visible during renaming.
    editor->setGeometry(option.rect.adjusted(20, 1, -6, -1));
}

void WaveformRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isGroupRow(index)) {
        // The painter is shared by all rows of the view, so whatever the helpers set is undone
        // here.
        painter->save();
        paintGroup(painter, option, index);
        painter->restore();
        return;
    }
    if (cardMode) {
        painter->save();
        paintCard(painter, option, index);
        painter->restore();
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const ThemePalette& pal = currentPalette();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QRect r = option.rect;
    if (selected || hover)
        paintListHighlight(painter, QRectF(r).adjusted(1, 1, -1, -1), selected, 4);
    const QString path = index.data(pathRole).toString();
    QRectF nameLine(r.x() + 10, r.y() + 1, r.width() - 20, 15);
    // In a row 34 pixels high the wave takes 14 pixels from y + 17, leaving 3 below it. The
    // minimum of 4 keeps the rectangle usable in very low rows.
    const QRectF wave(r.x() + 10, r.y() + 17, r.width() - 20, std::max(r.height() - 20, 4));
    const QFont nameFont = sizedFont(option.font, 12);
    const QFont labelFont = sizedFont(option.font, 10);
    const QString label = labelFor ? labelFor(path) : QString();
    if (!label.isEmpty()) {
        painter->setFont(labelFont);
        painter->setPen(pal[PaletteRole::textMuted]);
        painter->drawText(nameLine, Qt::AlignRight | Qt::AlignVCenter, label);
        // The label is drawn first and its width plus a gap of 10 is taken off, so a long name is
        // shortened before it reaches the label.
        nameLine.setWidth(nameLine.width() - QFontMetrics(labelFont).horizontalAdvance(label) - 10);
    }
    painter->setFont(nameFont);
    painter->setPen(selected ? pal[PaletteRole::accent] : hover ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary]);
    const QString name = QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                           int(std::max(0.0, nameLine.width())));
    painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter, name);
    // Without a showsWave callback every row counts as one with a wave.
    if ((!showsWave || showsWave(index)) && peaksFor) {
        const QList<float> peaks = peaksFor(path);
        if (!peaks.isEmpty()) {
            // The accent goes to a selected row; else the sound's own colour is used, and muted
            // text colour if it has none.
            QColor c = selected ? pal[PaletteRole::accent] : QColor();
            if (!c.isValid() && colorFor)
                c = colorFor(path);
            if (!c.isValid())
                c = pal[PaletteRole::textMuted];
            c.setAlpha(selected ? 200 : hover ? 190 : 150);
            drawPeakLines(*painter, wave, peaks, c);
            if (progressFor) {
                const double progress = progressFor(path);
                // Negative progress means that the sound is not playing; 0 is a valid start
                // position.
                if (progress >= 0)
                    drawPeakProgress(*painter, wave, peaks, progress);
            }
        }
    }
    painter->restore();
}

void WaveformRowDelegate::paintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->setRenderHint(QPainter::Antialiasing);
    const ThemePalette& pal = currentPalette();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QRect r = option.rect;
    const QRectF bg = QRectF(r).adjusted(1, 1, -1, -1);
    const QString state = selected ? QStringLiteral("selected") : hover ? QStringLiteral("hover") : QStringLiteral("rest");
    if (!paintSkinRow(painter, QStringLiteral("group"), state, bg)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? pal[PaletteRole::selectionBg] : hover ? pal[PaletteRole::hoverBg] : pal[PaletteRole::panelBgAlt]);
        painter->drawRoundedRect(bg, 4, 4);
    }
    const QColor ink = selected ? pal[PaletteRole::accent] : hover ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary];
    const QRectF tri(r.x() + 9, r.center().y() + 0.5 - 5, 10, 10);
    QPolygonF shape;
    // A collapsed group's triangle points right, an open one's points down.
    if (collapsedRole >= 0 && index.data(collapsedRole).toBool())
        shape << QPointF(tri.left() + 1.5, tri.top() + 1.5) << QPointF(tri.left() + 1.5, tri.bottom() - 1.5)
              << QPointF(tri.right() - 1.5, tri.center().y());
    else
        shape << QPointF(tri.left() + 1.5, tri.top() + 1.5) << QPointF(tri.right() - 1.5, tri.top() + 1.5)
              << QPointF(tri.center().x(), tri.bottom());
    painter->setPen(Qt::NoPen);
    painter->setBrush(ink);
    painter->drawPolygon(shape);
    QFont f = sizedFont(option.font, 11);
    f.setCapitalization(QFont::AllUppercase);
    painter->setFont(f);
    const QFontMetrics fm(f);
    const int count = countRole >= 0 ? index.data(countRole).toInt() : 0;
    // Correction for the name's width, which is measured from the triangle although the text
    // starts 7 pixels after it. At -17 the name ends 10 pixels before the right edge.
    double c = -17;
    if (count > 0) {
        const QString text = QString::number(count);
        painter->setPen(pal[PaletteRole::textMuted]);
        painter->drawText(QRectF(r).adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        // Leaves room for the count as well: digits 14 pixels wide give -43, so the name ends 36
        // pixels before the edge, 13 before the digits begin.
        c = -(fm.horizontalAdvance(text) + 29);
    }
    const double width = std::max(0.0, r.right() - tri.right() + c);
    painter->setPen(ink);
    painter->drawText(QRectF(tri.right() + 7, r.y(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, int(width)));
}

void WaveformRowDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->setRenderHint(QPainter::Antialiasing);
    const ThemePalette& pal = currentPalette();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QString path = index.data(pathRole).toString();
    QColor c = colorFor ? colorFor(path) : QColor();
    if (!c.isValid())
        c = pal[PaletteRole::textMuted];
    // Without the callback a card counts as placed and gets a solid outline.
    const bool placed = isPlaced ? isPlaced(path) : true;
    const double progress = progressFor ? progressFor(path) : -1.0;
    // The half pixel puts the outline's centre in the middle of a pixel, so a pen of width 1 stays
    // sharp on the straight edges.
    const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 5, 5);
    QColor fill = c;
    // Selection and hover show as a stronger tint of the clip's own colour. The header below uses
    // higher values than the body, so it stands out in each state.
    fill.setAlpha(selected ? 77 : hover ? 61 : 41);
    painter->fillPath(shape, fill);
    QColor header = c;
    header.setAlpha(selected ? 140 : hover ? 118 : 97);
    painter->save();
    // Clipping gives the square header strip the card's rounded top corners. The inner save ends
    // the clip before the outline, whose outer half would otherwise be cut off.
    painter->setClipPath(shape);
    painter->fillRect(QRectF(card.x(), card.y(), card.width(), 15), header);
    painter->restore();
    QPen outline;
    // Selection takes precedence, so a selected card has a solid outline even when it is not
    // placed. Dashes mark the unplaced ones otherwise.
    if (selected) {
        outline = QPen(pal[PaletteRole::textBright], 1.5);
    } else if (placed) {
        QColor o = c;
        o.setAlpha(hover ? 230 : 153);
        outline = QPen(o, 1);
    } else {
        QColor o = c;
        o.setAlpha(160);
        outline = QPen(o, 1);
        outline.setDashPattern({ 3, 3 });
    }
    painter->setPen(outline);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(shape);
    // Chosen from the translucent header colour, so the ink can change with the selection or hover
    // state.
    const QColor ink = headerTextColour(header);
    QRectF area(card.x() + 7, card.top(), card.width() - 13, 15);
    double titleLeft = area.x();
    if (progress >= 0) {
        QPolygonF play;
        const double mid = area.center().y();
        play << QPointF(area.x(), mid - 3.5) << QPointF(area.x(), mid + 3.5) << QPointF(area.x() + 6, mid);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ink);
        painter->drawPolygon(play);
        // The play mark is 6 pixels wide, and the title moves by 10 to keep a gap of 4.
        titleLeft += 10;
    }
    const QString label = cardLabel(labelFor ? labelFor(path) : QString(), placed);
    if (!label.isEmpty()) {
        const QFont lf = sizedFont(option.font, 10);
        painter->setFont(lf);
        QColor li = ink;
        li.setAlpha(185);
        painter->setPen(li);
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, label);
        // On a card 200 wide the area runs from 7 to 194. A label of 40 moves its right end to
        // 146, and with the play mark the title starts at 17, so it gets 129 pixels.
        area.setWidth(area.width() - QFontMetrics(lf).horizontalAdvance(label) - 8);
    }
    const QFont tf = sizedFont(option.font, 11, 500);
    painter->setFont(tf);
    painter->setPen(ink);
    const double titleWidth = std::max(0.0, area.right() - titleLeft);
    // A titleFor callback replaces the model's display text on cards; plain rows do not use it.
    const QString title = titleFor ? titleFor(index) : index.data(Qt::DisplayRole).toString();
    painter->drawText(QRectF(titleLeft, area.y(), titleWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(tf).elidedText(title, Qt::ElideMiddle, int(titleWidth)));
    if ((!showsWave || showsWave(index)) && peaksFor) {
        const QList<float> peaks = peaksFor(path);
        if (!peaks.isEmpty()) {
            QColor wc;
            if (isLightTheme())
                wc = c.darker(135);
            else
                wc = QColor(c.red() + (255 - c.red()) / 4, c.green() + (255 - c.green()) / 4,
                            c.blue() + (255 - c.blue()) / 4);
            if (!placed)
                wc.setAlphaF(0.6);
            // Starts 2 pixels below the 15 pixel header and ends 2 above the card's lower edge.
            drawPeakShape(*painter, QRectF(card.x() + 4, card.top() + 17, card.width() - 8, card.height() - 19), peaks,
                          wc, progress);
        }
    }
}

void drawPeakLines(QPainter& painter, const QRectF& rect, const QList<float>& peaks, const QColor& colour)
{
    if (peaks.isEmpty() || rect.width() <= 0)
        return;
    painter.save();
    // Lines one pixel wide at half-pixel positions fill their columns exactly; smoothing is turned
    // off to keep them crisp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 1));
    const double mid = rect.center().y();
    const double half = rect.height() / 2.0;
    const int columns = std::max(1, int(rect.width()));
    for (int x = 0; x < columns; ++x) {
        // Each column picks one peak by position: with 50 peaks on 100 columns, column 99 reads
        // peak 49. With more peaks than columns some are skipped. The product is formed in the
        // wide type so that long peak lists do not overflow.
        const float v = std::clamp(peaks[std::min<qsizetype>(peaks.size() - 1, qsizetype(x) * peaks.size() / columns)], 0.0f, 1.0f);
        // The minimum height keeps silence visible as a thin centre line.
        const double h = std::max(0.5, v * half);
        painter.drawLine(QPointF(rect.x() + x + 0.5, mid - h), QPointF(rect.x() + x + 0.5, mid + h));
    }
    painter.restore();
}

void drawPeakProgress(QPainter& painter, const QRectF& rect, const QList<float>& peaks, double progress)
{
    painter.save();
    // The same lines are drawn again in the accent colour, clipped to the played share, so they
    // cover the first ones exactly. A quarter of a width of 200 clips at 50 pixels.
    painter.setClipRect(QRectF(rect.x(), rect.y(), rect.width() * std::clamp(progress, 0.0, 1.0), rect.height()));
    drawPeakLines(painter, rect, peaks, currentPalette()[PaletteRole::accent]);
    painter.restore();
}

void drawPeakShape(QPainter& painter, const QRectF& rect, const QList<float>& peaks, const QColor& colour,
                   double progress)
{
    if (peaks.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    const double mid = rect.center().y();
    const double half = rect.height() / 2.0;
    QPolygonF top, bottom;
    const int n = int(peaks.size());
    for (int i = 0; i < n; ++i) {
        // Spreads the points from edge to edge; a single peak sits in the centre, which also
        // avoids dividing by zero.
        const double x = rect.x() + rect.width() * (n == 1 ? 0.5 : double(i) / (n - 1));
        const double h = std::max(0.5, std::clamp(double(peaks[i]), 0.0, 1.0) * half);
        top << QPointF(x, mid - h);
        // Prepending makes the lower edge run from right to left, so that joined to the upper edge
        // it forms one closed outline that does not cross itself.
        bottom.prepend(QPointF(x, mid + h));
    }
    QPainterPath path;
    path.addPolygon(top + bottom);
    path.closeSubpath();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.fillPath(path, colour);
    if (progress >= 0) {
        painter.setClipRect(QRectF(rect.x(), rect.y(), rect.width() * std::clamp(progress, 0.0, 1.0), rect.height()));
        QColor played = currentPalette()[PaletteRole::accent];
        // The played part takes over the wave's opacity, so a faded, unplaced card stays faded
        // while it plays.
        played.setAlphaF(colour.alphaF());
        painter.fillPath(path, played);
    }
    painter.restore();
}

void setRowStatus(QLabel* label, const QString& state, const QString& text, int maxWidth)
{
    if (!label)
        return;
    label->setProperty("state", state);
    // A changed property does not restyle a widget by itself. Removing and applying the style
    // again makes style sheet rules that depend on "state" take effect, so the property has to be
    // set before.
    label->style()->unpolish(label);
    label->style()->polish(label);
    // The tooltip carries the full text, since the label may show a shortened one. A maxWidth of 0
    // or less turns shortening off.
    label->setToolTip(text);
    label->setText(maxWidth > 0 ? label->fontMetrics().elidedText(text, Qt::ElideMiddle, maxWidth) : text);
}

} // namespace wfrow

namespace soundpacks {

namespace {

bool isInstrumentPath(const QString& path)
{
    return path.endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive);
}

} // namespace

SoundRowDelegate::SoundRowDelegate(QObject* parent)
    : WaveformRowDelegate(userlib::PathRole, parent)
{
}

QSize SoundRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return { 0, 46 };
}

QList<int> SoundRowDelegate::liveBarIndexes(int count, double boxWidth)
{
    QList<int> out;
    if (count <= 0)
        return out;
    // One bar per 3 pixels, 2 drawn and 1 left free. A box of 150 gives 50 bars, which read peaks
    // 0, 2, 4 up to 98 out of 100. A box under 3 pixels still gets one bar.
    const int n = std::max(1, int(boxWidth / 3));
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << std::min(count - 1, int(qint64(i) * count / n));
    return out;
}

QString SoundRowDelegate::lengthText(const QModelIndex& index, QWidget* requester) const
{
    // An empty result, here or for missing or invalid facts, makes paint give the space to the
    // name.
    if (showsWave && !showsWave(index))
        return {};
    audiofileinfo::Info facts;
    if (!audiofileinfo::peek(index.data(pathRole).toString(), facts, requester) || !facts.valid || facts.duration < 0)
        return {};
    // Rounded to whole seconds before splitting, so 59.6 shows as "1:00" and not as "0:60".
    const qint64 s = qRound64(facts.duration);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString SoundRowDelegate::secondLine(const QModelIndex& index, QWidget* requester) const
{
    const QString path = index.data(pathRole).toString();
    const bool audio = !showsWave || showsWave(index);
    const bool instrument = isInstrumentPath(path);
    QString text;
    bool finished = false;
    // Tested before audio, since without a showsWave callback an instrument would count as audio
    // too.
    if (instrument) {
        text = QStringLiteral("Instrument  |  drag onto a track");
    } else if (audio) {
        audiofileinfo::Info facts;
        finished = audiofileinfo::peek(path, facts, requester);
        if (finished)
            text = audioFactsText(facts, false);
    }
    // Tags stand in when there is no other text. For audio they wait until peek has answered, so
    // the line stays blank at first instead of showing tags that the facts would soon replace.
    if (text.isEmpty() && (!audio || instrument || finished)) {
        const QStringList tags = index.data(userlib::TagsRole).toString().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        text = tags.join(QStringLiteral("    "));
    }
    return text;
}

void SoundRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const ThemePalette& pal = currentPalette();
    QWidget* requester = wfrow::viewportOf(option);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    const QRect r = option.rect;
    const QString path = index.data(pathRole).toString();
    const bool audio = !showsWave || showsWave(index);
    // Rows that are not audio get -1, which keeps the live bars and the accent on the glyph
    // switched off for them.
    const double progress = audio && progressFor ? progressFor(path) : -1.0;
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    if (selected || hover)
        paintListHighlight(painter, QRectF(r).adjusted(4, 1, -4, -1), selected, 5);

    // Cover tile.
    const double mid = r.top() + r.height() / 2.0;
    const QRectF tile(r.x() + 10, mid - 14.5, 30, 30);
    QColor a = index.data(userlib::Colour1Role).value<QColor>();
    QColor b = index.data(userlib::Colour2Role).value<QColor>();
    // An entry without a first colour gets a pair made from the theme, so the placeholder below
    // has two valid colours.
    if (!a.isValid()) {
        b = pal[PaletteRole::panelBgAlt];
        a = b.lighter(150);
    }
    QPainterPath tileShape;
    tileShape.addRoundedRect(tile, 4, 4);
    // The rounded clip applies to the placeholder and the cover; the inner restore removes it
    // before the glyph is drawn.
    painter->save();
    painter->setClipPath(tileShape);
    // Drawn first, so the tile is filled while no cover is available and behind a cover with
    // transparent parts.
    painter->drawPixmap(tile.topLeft(), placeholderCoverPixmap(a.name() + b.name(), 4, a, b, QSize(30, 30), ratio));
    QPixmap cover = audiocoverart::thumbAsync(path, 30, ratio, requester);
    // The sound's own artwork is preferred; the cover named by the entry fills in for as long as
    // the thumbnail is null.
    if (cover.isNull())
        cover = coverPixmap(index.data(userlib::CoverRole).toString(), QSize(30, 30), ratio);
    if (!cover.isNull())
        painter->drawPixmap(tile, cover, QRectF(QPointF(0, 0), QSizeF(cover.size())));
    painter->restore();

    // Kind glyph.
    const double g = tile.right() + 19;
    const double f = g - 7;
    const double m = mid + 0.5;
    const QColor glyph = progress >= 0 ? pal[PaletteRole::accent] : pal[PaletteRole::textMuted];
    painter->setPen(Qt::NoPen);
    painter->setBrush(glyph);
    if (isInstrumentPath(path)) {
        for (int i = 0; i < 4; ++i)
            painter->drawRoundedRect(QRectF(f + 3.8 * i, m - 6, 2.8, 12), 0.8, 0.8);
        // The three shorter bars are painted in the background colour over the gaps between the
        // four keys, so they look cut out. The colour therefore follows the selection.
        painter->setBrush(selected ? pal[PaletteRole::selectionBg] : pal[PaletteRole::panelBg]);
        for (int i = 0; i < 3; ++i)
            painter->drawRect(QRectF(g - 4.6 + 3.8 * i, m - 6, 1.8, 6.5));
    } else if (audio && index.data(userlib::LoopRole).toBool()) {
        QPen pen(glyph, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRectF ring(f, m - 4.5, 14, 9);
        // Angles are in sixteenths of a degree. The two arcs cover 20 to 160 and 200 to 340
        // degrees and leave gaps at the sides for the arrow heads.
        painter->drawArc(ring, 20 * 16, 140 * 16);
        painter->drawArc(ring, 200 * 16, 140 * 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(glyph);
        painter->drawPolygon(QPolygonF { QPointF(g + 7.5, m - 5.5), QPointF(g + 7.5, m - 0.5), QPointF(g + 3.5, m - 2.5) });
        painter->drawPolygon(QPolygonF { QPointF(g - 7.5, m + 5.5), QPointF(g - 7.5, m + 0.5), QPointF(g - 3.5, m + 2.5) });
    } else if (audio) {
        const double halves[5] = { 3.0, 6.5, 4.5, 7.5, 3.5 };
        for (int i = 0; i < 5; ++i)
            painter->drawRoundedRect(QRectF(f + 3.2 * i, m - halves[i], 1.6, 2 * halves[i]), 0.8, 0.8);
    } else {
        for (int i = 0; i < 3; ++i)
            painter->drawRoundedRect(QRectF(f + 4 * i, m - 5 + 3.5 * i, 7, 2.5), 1, 1);
    }

    // Length.
    const QFont lengthFont = wfrow::sizedFont(option.font, 11);
    const QString length = audio ? lengthText(index, requester) : QString();
    // Space kept free right of the glyph's centre: 18 before the text and 14 after it.
    double reserved = 32;
    if (!length.isEmpty()) {
        const int advance = QFontMetrics(lengthFont).horizontalAdvance(length);
        painter->setFont(lengthFont);
        painter->setPen(pal[PaletteRole::textMuted]);
        painter->drawText(QRectF(r.right() + 1 - 12 - (advance + 8), r.top(), advance + 8, r.height()),
                          Qt::AlignRight | Qt::AlignVCenter, length);
        // The text now ends 22 pixels plus the length's width before the edge. The length itself
        // ends 12 before it, which leaves a gap of 10 between them.
        reserved = advance + 40;
    }

    // Name and second line.
    const double textWidth = std::max(0.0, r.right() + 1 - g - reserved);
    const QFont nameFont = wfrow::sizedFont(option.font, 12);
    painter->setFont(nameFont);
    painter->setPen(selected ? pal[PaletteRole::accent] : pal[PaletteRole::textBright]);
    painter->drawText(QRectF(g + 18, r.top() + 7, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(nameFont).elidedText(index.data(userlib::NameRole).toString(), Qt::ElideRight, int(textWidth)));
    const QRectF line(g + 18, r.top() + 24, textWidth, 15);
    // Peaks are requested only for a row that is playing; other rows do without the cost and show
    // their second line.
    const QList<float> peaks = progress >= 0 && peaksFor ? peaksFor(path) : QList<float>();
    if (progress >= 0 && !peaks.isEmpty()) {
        const QList<int> bars = liveBarIndexes(int(peaks.size()), line.width());
        const int n = int(bars.size());
        painter->setPen(Qt::NoPen);
        for (int i = 0; i < n; ++i) {
            // Whole-pixel heights keep the bars even: a peak of 0.5 gives 3.25, rounded to 3 above
            // and below the centre. A silent one still shows as 1.
            const double h = std::max(1.0, double(std::lround(peaks[bars[i]] * 6.5)));
            // At half of 50 bars, bars 0 to 25 are in the accent colour; at progress 0 the first
            // one already is.
            painter->setBrush(i <= progress * n ? pal[PaletteRole::accent] : pal[PaletteRole::textMuted]);
            painter->drawRect(QRectF(line.x() + 3 * i, line.center().y() - h, 2, 2 * h));
        }
    } else {
        const QString text = secondLine(index, requester);
        if (!text.isEmpty()) {
            const QFont small = wfrow::sizedFont(option.font, 10);
            painter->setFont(small);
            painter->setPen(pal[PaletteRole::textMuted]);
            painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetrics(small).elidedText(text, Qt::ElideRight, int(line.width())));
        }
    }
    painter->restore();
}

} // namespace soundpacks
