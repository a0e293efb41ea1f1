/*
 * Builds, paints and lays out the start screen's cards. The setters of a card store its texts and,
 * for a template offer, a sketch with a fresh picture key; painting later asks for the finished
 * picture by that key, size and pixel ratio. Large template and import cards are drawn as project
 * cards, while compact and recent ones are painted here directly. CardFlow owns the cards as child
 * widgets and derives their size from its width. The badge and glyph painters at the end serve the
 * cards, and the glyph also the drop overlay.
 */
#include "ui/startscreen/StartCards.h"

#include "ui/startscreen/ProjectCards.h"
#include "ui/startscreen/StartScreenText.h"

#include <QAbstractItemView>

#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using startscreen::role;

QString ts(const char* text, int n = -1)
{
    // With `n` at -1 the translator picks no plural form.
    return QCoreApplication::translate("StartScreen", text, nullptr, n);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

bool TemplateRequest::differsFromDefault() const
{
    return id != startpage::blankEntryId || std::abs(tempo - 120.0) >= 1e-9 || numerator != 4 || denominator != 4;
}

namespace startpage {

const QString blankEntryId = QStringLiteral("builtin:blank");

// The list is built anew on each call, so its texts follow the translator installed at that
// moment.
QList<StartEntry> builtInEntries()
{
    StartEntry blank;
    blank.id = blankEntryId;
    blank.title = ts("Blank Project");
    blank.description = ts("An empty arrangement to start from nothing");
    blank.actionText = ts("Create Blank Project");
    StartEntry recording;
    recording.id = QStringLiteral("builtin:recording");
    recording.title = ts("Recording");
    recording.description = ts("Vocal track armed and the click on");
    recording.actionText = ts("Start Recording Session");
    recording.clickOn = true;
    return { blank, recording };
}

StartCard::StartCard(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    // The import card cannot stay checked, so it never shows the selected look.
    setCheckable(kind != Import);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// Recent cards match by project file, the others by entry id, so a changed title or tempo does not
// matter. setImport() sets no id, which makes two import cards equal.
bool StartCard::sameThingAs(const StartCard& other) const
{
    if (m_kind != other.m_kind)
        return false;
    if (m_kind == Recent)
        return m_projectFile == other.m_projectFile;
    return m_entry.id == other.m_entry.id;
}

void StartCard::setEntry(const StartEntry& entry)
{
    setEntry(entry, builtInTemplateState(entry.id, entry.tempo, entry.numerator, entry.denominator));
}

void StartCard::setEntry(const StartEntry& entry, const morvellan::ProjectState& state)
{
    static int pictureCounter = 0;
    m_sketch = buildPreviewSketch(state, 6);
    // The counter makes the key new even for the same entry, "mvstart:builtin:blank#1" and then
    // "#2" for example, so a picture made for the earlier sketch is not taken for this one.
    m_pictureKey = QStringLiteral("mvstart:%1#%2").arg(entry.id).arg(++pictureCounter);
    m_entry = entry;
    m_title = entry.title;
    m_line = projectStateSummary(state);
    m_hint = entry.description;
    m_actionText = entry.actionText;
    setToolTip(entry.templatePath.isEmpty() ? entry.description : QDir::toNativeSeparators(entry.templatePath));
    update();
}

void StartCard::setRecentProject(const QString& path, const QString& name, const QDateTime& opened, bool exists)
{
    m_projectFile = path;
    m_title = name;
    m_line = uikit::relativeTimeText(opened);
    m_hint.clear();
    m_actionText = ts("Open %1").arg(name);
    // A project whose file is missing stays visible but cannot be clicked; its tooltip says why.
    setEnabled(exists);
    setToolTip(exists ? path
                      : ts("%1\n\nThis file is not on disk right now - the drive it lives on may be disconnected.")
                            .arg(path));
    update();
}

QString projectStateSummary(const morvellan::ProjectState& state)
{
    // The tracks the project opens with: its records, or the rows it keeps when more.
    const int tracks = std::max(static_cast<int>(state.tracks.size()), state.metadata.activeTrackCount);
    // Six significant digits without trailing zeros: 120.0 reads "120" and 92.5 reads "92.5".
    QString line = QStringLiteral("%1 BPM").arg(QString::number(state.metadata.tempo, 'g', 6)) + QStringLiteral("  \u00b7  ")
        + (tracks == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(tracks));
    const int num = state.metadata.timeSignatureNumerator;
    const int den = state.metadata.timeSignatureDenominator;
    if (num != 4 || den != 4)
        line += QStringLiteral("  \u00b7  %1/%2").arg(num).arg(den);
    return line;
}

// "120 BPM · 8 tracks · 3/4" first loses the metre, then the tracks. A single segment that is
// still too wide comes back unchanged, so the caller has to elide it. Each pass removes one dot,
// which ends the loop.
QString fitCaption(QString text, const QFontMetrics& metrics, int width)
{
    // Whole segments go from the end first; what is left is elided.
    while (metrics.horizontalAdvance(text) > width) {
        const int dot = text.lastIndexOf(QChar(0x00b7));
        if (dot < 0)
            break;
        text = text.left(dot);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
    }
    return text;
}

void StartCard::setImage(const QImage& image)
{
    m_image = image;
    // paintEvent() only rescales when this copy is null or of another size; without the reset the
    // old picture would stay on a card of unchanged size.
    m_scaledImage = QPixmap();
    update();
}

QPixmap StartCard::tiltedPicture(const QSize& size, double ratio) const
{
    // An import card has no sketch of its own and shows the shared sample. The painter lambda
    // refers to the sketch instead of copying it.
    const PreviewSketch& sketch = m_kind == Import ? importSampleSketch() : m_sketch;
    return templateTiltedPicture(m_pictureKey, size, ratio, [&sketch](QPainter& p, const QRectF& b, const QRectF& l) {
        paintPreviewSketch(p, b, l, sketch);
    });
}

QPixmap StartCard::rowPicture(const QSize& size, double ratio) const
{
    const PreviewSketch& sketch = m_kind == Import ? importSampleSketch() : m_sketch;
    // The flat picture passes one rectangle for both areas, where the tilted one hands on two.
    return templateRowPicture(m_pictureKey, size, ratio,
                              [&sketch](QPainter& p, const QRectF& r) { paintPreviewSketch(p, r, r, sketch); });
}

void StartCard::setImport(const QString& title, const QString& line, const QString& hint)
{
    // A fixed key is enough here, since import cards all draw the same sample sketch.
    m_pictureKey = QStringLiteral("mvstart:import");
    m_title = title;
    m_line = line;
    m_hint = hint;
    update();
}

void StartCard::setCompact(bool compact)
{
    m_compact = compact;
    update();
}

void StartCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StartCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void StartCard::paintFull(QPainter& p)
{
    // A template offer (or the import card) as a project card with its picture turned away.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // This is 16:9 of the width inside the two border pixels: a 258 px card gives (2322 - 18) / 16
    // = 144. Very narrow cards keep 40 px.
    const int h = std::max(40, (9 * width() - 18) / 16);
    const double ratio = devicePixelRatioF();
    // A disabled card does not light up under the mouse.
    const double hover = isEnabled() && m_hovered ? 1.0 : 0.0;
    projectcard::CardData face;
    face.name = m_title;
    face.meta = m_line;
    face.time = m_hint;
    face.thumb = tiltedPicture(QSize(r.width() - 2, h), ratio);
    face.pictureHeight = h;
    projectcard::drawProjectCard(p, r, face, isChecked(), hover, font(), ratio);
    const QRectF area(r.left() + 1, r.top() + 1, r.width() - 2, h);
    // A selected blank card keeps its badge fully accented even without the mouse over it.
    if (m_kind == Template && m_entry.id == blankEntryId)
        paintActionBadge(p, area, true, isChecked() ? 1.0 : hover, 0.4);
    else if (m_kind == Import)
        paintActionBadge(p, area, false, hover, 0.4);
    // The dashed ring marks keyboard focus on a card that is not the selected one.
    if (hasFocus() && !isChecked()) {
        QColor ring = role(PaletteRole::accent);
        ring.setAlpha(150);
        p.setPen(QPen(ring, 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r).adjusted(2.5, 2.5, -2.5, -2.5), 7, 7);
    }
}

void StartCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Only compact cards and recent projects, compact or not, go on past this branch.
    if (!m_compact && m_kind != Recent) {
        p.setRenderHint(QPainter::Antialiasing);
        paintFull(p);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts a one pixel outline on whole pixels and keeps it inside the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor edge = isChecked() ? role(PaletteRole::accent)
        : m_hovered                 ? role(PaletteRole::border).lighter(130)
                                    : role(PaletteRole::border);
    p.setPen(QPen(edge, isChecked() ? 2.0 : 1.0));
    p.setBrush(role(PaletteRole::surfaceRaised));
    p.drawRoundedRect(card, 10, 10);

    const double textBlock = 46.0;
    const bool full = !m_compact && m_kind != Recent;
    // The full style's picture is 16:9 of the inner width.
    const QRectF picture = full ? QRectF(1, 1, width() - 3, std::max(40, (9 * width() - 18) / 16))
                                : card.adjusted(6, 6, -6, -textBlock);
    // Margins and text take 53 px of the height, so a card lower than 62 px shows its texts alone.
    if (picture.height() > 8) {
        QPainterPath clip;
        clip.addRoundedRect(picture, full ? 9 : 7, full ? 9 : 7);
        // The rounded clip must be undone before the texts are drawn, as they lie outside the
        // picture.
        p.save();
        p.setClipPath(clip);
        p.fillRect(picture, role(PaletteRole::trackLane));
        const double ratio = devicePixelRatioF();
        const QSize size = picture.size().toSize();
        if (m_kind == Recent && !m_image.isNull()) {
            // Scaling is done in device pixels, so the picture stays sharp on high density
            // screens. The image covers the whole area and the excess is cut at the right or
            // bottom: at ratio 1, a 400 x 300 image in a 160 x 90 area becomes 160 x 120 and loses
            // its lowest 30 rows. The result is kept until the size changes.
            const QSize device = (picture.size() * ratio).toSize();
            if (m_scaledImage.isNull() || m_scaledImage.size() != device) {
                const QImage scaled = m_image.scaled(device, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                m_scaledImage = QPixmap::fromImage(scaled.copy(QRect(QPoint(0, 0), device)));
                m_scaledImage.setDevicePixelRatio(ratio);
            }
            p.drawPixmap(picture.topLeft(), m_scaledImage);
        } else if (m_kind == Recent) {
            // A few lanes of clips, so a card reads as a song.
            const double lane = picture.height() / 5.0;
            // Each bar starts 7 % further right than the one above; the ends cycle through 55, 65
            // and 75 % of the width.
            for (int i = 0; i < 4; ++i) {
                const double y = picture.top() + lane * (i + 0.6);
                const double x0 = picture.left() + picture.width() * (0.08 + 0.07 * i);
                const double x1 = picture.left() + picture.width() * (0.55 + 0.1 * (i % 3));
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(role(i % 2 ? PaletteRole::patternBorder : PaletteRole::accent), 150));
                p.drawRoundedRect(QRectF(x0, y, x1 - x0, lane * 0.6), 2, 2);
            }
        } else {
            p.drawPixmap(picture.topLeft(), m_compact ? rowPicture(size, ratio) : tiltedPicture(size, ratio));
        }
        const double hover = isEnabled() && (m_hovered || isChecked()) ? 1.0 : 0.0;
        if (m_kind == Import) {
            paintActionBadge(p, picture, false, hover, 0.4);
        } else if (m_kind == Template && m_entry.id == blankEntryId) {
            // On the compact card the badge is centred on the right 78 % and lower 89 % of the
            // picture, which puts it at 61 % of the width instead of the middle.
            const QRectF lanes = m_compact ? QRectF(picture.left() + picture.width() * 0.22,
                                                    picture.top() + picture.height() * 0.11, picture.width() * 0.78,
                                                    picture.height() * 0.89)
                                           : picture;
            paintActionBadge(p, lanes, true, hover, m_compact ? 0.36 : 0.4);
        }
        p.restore();
    }
    QFont titleFont = makeUiFont(13, 500, false);
    p.setFont(titleFont);
    p.setPen(role(PaletteRole::textStandard));
    const QRectF titleBox(card.left() + 12, card.bottom() - textBlock + 6, card.width() - 24, 18);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, static_cast<int>(titleBox.width())));
    QFont small = makeUiFont(11, 400, false);
    p.setFont(small);
    p.setPen(role(PaletteRole::textMuted));
    // There is room for one line under the title; the import card uses it for its hint.
    const QString second = m_kind == Import ? m_hint : m_line;
    const QRectF lineBox(titleBox.left(), titleBox.bottom() + 1, titleBox.width(), 16);
    p.drawText(lineBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(fitCaption(second, QFontMetrics(small), static_cast<int>(lineBox.width())),
                                              Qt::ElideRight, static_cast<int>(lineBox.width())));
}

CardFlow::CardFlow(int columns, int maxRows, QWidget* parent)
    : QWidget(parent)
    , m_columns(columns)
    , m_maxRows(maxRows)
{
}

// The new list must not contain null. Cards found in both lists are kept and reused, and
// deleteLater() lets this be called from a handler of a card that is being replaced.
void CardFlow::setCards(const QList<StartCard*>& cards)
{
    for (StartCard* old : std::as_const(m_cards))
        if (old && !cards.contains(old))
            old->deleteLater();
    m_cards = cards;
    for (StartCard* card : std::as_const(m_cards)) {
        card->setParent(this);
        card->show();
    }
    // This comes after show(), because it hides the cards beyond the permitted rows again.
    relayout();
    updateGeometry();
}

int CardFlow::columnsFor(int width) const
{
    if (m_columns > 0)
        return m_columns;
    // A column takes 230 px plus a 13 px gap, and the last one needs no gap: 473 px gives 486 /
    // 243 = 2 columns, 472 px only one.
    return std::max(1, (width + 13) / 243);
}

int CardFlow::cardWidthFor(int width) const
{
    const int columns = columnsFor(width);
    // The gaps between the columns are taken off first: 760 px in 3 columns leaves 734 / 3 = 244
    // px for each. Pixels lost to rounding stay free at the right.
    return std::max(60, (width - 13 * columns + 13) / columns);
}

int CardFlow::heightForWidth(int width) const
{
    const int w = cardWidthFor(width);
    const int h = cardHeight ? cardHeight(w) : w * 3 / 4;
    // With fixed columns just one row is requested; relayout() shows further rows when the flow is
    // given more height.
    if (m_columns > 0)
        return h;
    const int columns = columnsFor(width);
    // Rounds up, so 7 cards in 3 columns need 3 rows. An empty flow still asks for one row.
    const int rows = std::max(1, (static_cast<int>(m_cards.size()) + columns - 1) / columns);
    return rows * (h + 13) - 13;
}

QSize CardFlow::sizeHint() const
{
    return { 760, heightForWidth(760) };
}

QSize CardFlow::minimumSizeHint() const
{
    // Fixed columns may shrink to about 150 px each including gaps; otherwise one full column is
    // the least.
    const int w = m_columns > 0 ? 150 * m_columns : 230;
    return { w, heightForWidth(w) };
}

void CardFlow::relayout()
{
    const int columns = columnsFor(width());
    const int w = cardWidthFor(width());
    const int h = cardHeight ? cardHeight(w) : w * 3 / 4;
    const int pitch = h + 13;
    int rowsAllowed = std::numeric_limits<int>::max();
    // Only whole rows count: cards 183 px high in a flow of 400 px give 413 / 196 = 2 rows. The
    // first row is shown even when it does not fit, and a limit of 0 acts as 1.
    if (m_columns > 0)
        rowsAllowed = std::max(1, std::min((height() + 13) / pitch, std::max(1, m_maxRows)));
    for (int i = 0; i < m_cards.size(); ++i) {
        StartCard* card = m_cards[i];
        if (i / columns >= rowsAllowed) {
            card->hide();
            continue;
        }
        const QRect g((i % columns) * (w + 13), (i / columns) * pitch, w, h);
        if (card->geometry() != g)
            card->setGeometry(g);
        card->show();
    }
}

void CardFlow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

DropOverlay::DropOverlay(QWidget* parent)
    : QWidget(parent)
{
    // Mouse input passes through to the widgets underneath while the overlay covers them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DropOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withAlpha(role(PaletteRole::workspaceBg), 215));
    const QRectF inner = QRectF(rect()).adjusted(18, 18, -18, -18);
    QPen dashed(role(PaletteRole::accent), 2.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(dashed);
    p.setBrush(withAlpha(role(PaletteRole::accent), 16));
    p.drawRoundedRect(inner, 14, 14);
    // Glyph, heading and file name are stacked around this centre: the glyph ends 10 px above it,
    // the heading starts 6 px below and the name 40 px below.
    const QPointF c = inner.center();
    paintImportGlyph(p, QRectF(c.x() - 28, c.y() - 66, 56, 56), role(PaletteRole::accent));
    p.setFont(makeUiFont(20, 500, false));
    p.setPen(role(PaletteRole::textStandard));
    p.drawText(QRectF(inner.left(), c.y() + 6, inner.width(), 30), Qt::AlignHCenter | Qt::AlignTop,
               ts("Drop to open"));
    const QFont nameFont = makeUiFont(13, 400, false);
    p.setFont(nameFont);
    p.setPen(role(PaletteRole::textMuted));
    const int nameWidth = static_cast<int>(inner.width() - 40);
    p.drawText(QRectF(inner.left() + 20, c.y() + 40, inner.width() - 40, 22), Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(nameFont).elidedText(fileName, Qt::ElideMiddle, nameWidth));
}

void paintActionBadge(QPainter& p, const QRectF& r, bool plus, double progress, double sizeFactor)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The import badge sits higher, at 36 % of the height; the plus is centred.
    const QPointF c(r.center().x(), r.top() + r.height() * (plus ? 0.5 : 0.36));
    // At a factor of 0.4 a picture 144 px high gets a 57.6 px badge; from 160 px on it stays at
    // 64.
    const double dia = std::min(64.0, r.height() * sizeFactor);
    // `progress` blends from the resting colours at 0 to the accent at 1, for the rim here and the
    // symbol below.
    p.setPen(QPen(mixColors(role(PaletteRole::border), role(PaletteRole::accent), progress), 1.2));
    p.setBrush(withAlpha(role(PaletteRole::surfaceRaised), 235));
    p.drawEllipse(c, dia / 2.0, dia / 2.0);
    const QColor ink = mixColors(role(PaletteRole::textSecondary), role(PaletteRole::accent), progress);
    if (plus) {
        const double len = 0.44 * dia;
        // The lower limit keeps the bars of the plus visible on small badges.
        const double thick = std::max(2.0, 0.07 * dia);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(c.x() - len / 2, c.y() - thick / 2, len, thick), thick / 2, thick / 2);
        p.drawRoundedRect(QRectF(c.x() - thick / 2, c.y() - len / 2, thick, len), thick / 2, thick / 2);
    } else {
        const double side = 0.56 * dia;
        paintImportGlyph(p, QRectF(c.x() - side / 2, c.y() - side / 2, side, side), ink);
    }
    p.restore();
}

void paintImportGlyph(QPainter& p, const QRectF& box, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Both directions scale with the width, so the box should be square; in a flatter one the tray
    // would fall below its bottom edge.
    const double s = box.width();
    QPen pen(colour, std::max(1.5, s * 0.07), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    tray.moveTo(box.left() + s * 0.12, box.top() + s * 0.58);
    tray.lineTo(box.left() + s * 0.12, box.top() + s * 0.86);
    tray.lineTo(box.left() + s * 0.88, box.top() + s * 0.86);
    tray.lineTo(box.left() + s * 0.88, box.top() + s * 0.58);
    p.drawPath(tray);
    // The shaft ends at 0.64, exactly at the tip of the head drawn next: below the tray's rim at
    // 0.58 and clear of its floor at 0.86.
    p.drawLine(QPointF(box.center().x(), box.top() + s * 0.12), QPointF(box.center().x(), box.top() + s * 0.64));
    QPainterPath head;
    head.moveTo(box.center().x() - s * 0.18, box.top() + s * 0.46);
    head.lineTo(box.center().x(), box.top() + s * 0.64);
    head.lineTo(box.center().x() + s * 0.18, box.top() + s * 0.46);
    p.drawPath(head);
    p.restore();
}

} // namespace startpage
