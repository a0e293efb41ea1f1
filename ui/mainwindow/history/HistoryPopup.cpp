/*
 * Shows a history popup: a save card, the session's undo steps, the saved versions and a footer of
 * actions. Rebuilding takes a fresh model and lays it out as a flat list of rows, each with a
 * kind, a rectangle and an argument. Painting, hover and clicks all work from that list, so it
 * must be rebuilt whenever the model changes. A click on a step keeps the popup open and rebuilds
 * it; the other actions close the popup first and then run.
 */
#include "ui/mainwindow/history/HistoryPopup.h"

#include "ui/mainwindow/project/SaveStatus.h"
#include "ui/shared/RecentVersionsPopup.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace historypopup {

namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

// Replaces the colour's own alpha, from 0 to 1, rather than scaling it.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

QFont pixelFont(double px, int weight)
{
    QFont f = makeUiFont(0, weight, true);
    // The pixel size set here replaces the 0 passed to makeUiFont; fractions are rounded, so 12.5
    // becomes 13.
    f.setPixelSize(int(std::lround(px)));
    return f;
}

QString versionTimeText(const QDateTime& time, const QDateTime& now)
{
    return recentversions::shortDateLabel(time, now, QStringLiteral("MMM d, HH:mm"));
}

Popup::Popup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing also destroys the popup, so its members must not be relied on after close; the click
    // handler copies what it needs beforehand.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, moves arrive only while a button is held and rows would not light up under
    // the mouse.
    setMouseTracking(true);
    // The row rectangles and the separator are laid out in fixed numbers for this width; change
    // them together.
    setFixedWidth(380);
}

QDateTime Popup::clock() const
{
    return now ? now() : QDateTime::currentDateTime();
}

QString Popup::versionsKey() const
{
    QString key;
    // The key joins the file names without folder and last suffix, in list order, so a new,
    // dropped or reordered version changes it.
    for (const projectversions::Entry& e : shown.versions)
        key += QFileInfo(e.path).completeBaseName() + QLatin1Char('|');
    return key;
}

void Popup::rebuild()
{
    shown = model ? model() : Model();
    rows.clear();
    // The old index could point at a different row in the new list.
    hovered = -1;
    const QString key = versionsKey();
    // Pictures are kept while the versions are the same, so a jump between undo steps does not
    // load them again. Otherwise the cache starts over with one null pixmap for each version.
    if (thumbnails.size() != shown.versions.size() || key != thumbnailKey) {
        thumbnails = QList<QPixmap>(shown.versions.size());
        thumbnailKey = key;
    }
    auto add = [this](HistoryRowKind kind, QRect rect, QString text = {}, int arg = 0, int state = 0) {
        rows.append({ kind, rect, std::move(text), arg, state });
    };
    // QRect's right() is the last pixel inside, hence the + 1 below: the button starts 66 px
    // before the card's edge and, being 56 wide, leaves a 10 px margin.
    const QRect card = statusCard.toRect();
    if (shown.unsaved || !shown.hasFile)
        add(HistoryRowKind::SaveButton, QRect(card.right() + 1 - 66, 51, 56, 24), QStringLiteral("Save"));
    // For a label the argument 1 selects the heading font; plain messages keep 0.
    add(HistoryRowKind::Label, QRect(14, 92, 352, 22), QStringLiteral("This session"), 1);
    int y = 114;
    if (shown.steps.isEmpty()) {
        add(HistoryRowKind::Label, QRect(14, 114, 352, 25), QStringLiteral("Nothing has changed yet this session"));
        y = 139;
    }
    // The argument carries the step's number, the stack index a click jumps to. From here y is the
    // top of the next free row: two steps take 114 and 139 and leave it at 164.
    for (const StepEntry& s : std::as_const(shown.steps)) {
        add(HistoryRowKind::Step, QRect(0, y, 380, 25), s.text, s.number, s.state);
        y += 25;
    }
    if (shown.earlierCount > 0) {
        add(HistoryRowKind::ShowAll, QRect(0, y, 380, 25),
            shown.earlierCount == 1 ? QStringLiteral("1 earlier change - show the whole list")
                                    : QStringLiteral("%1 earlier changes - show the whole list").arg(shown.earlierCount));
        y += 25;
    }
    // The heading fills y + 8 to y + 30, where the versions begin; the message for an empty list
    // adds its own 25, hence 55.
    add(HistoryRowKind::Label, QRect(14, y + 8, 352, 22), QStringLiteral("Saved versions"), 1);
    if (shown.versions.isEmpty()) {
        add(HistoryRowKind::Label, QRect(14, y + 30, 352, 25),
            shown.hasFile ? QStringLiteral("No versions kept yet: one is kept at every save")
                          : QStringLiteral("Save the project to start keeping versions"));
        y += 55;
    } else {
        y += 30;
    }
    for (int i = 0; i < shown.versions.size(); ++i) {
        // The argument is the position in the shown versions, which also indexes the thumbnails.
        add(HistoryRowKind::Version, QRect(0, y, 380, 50), QString(), i);
        y += 50;
    }
    separatorY = y + 6;
    // Reverting is offered only with a file to go back to, changes to lose and a callback to do
    // it.
    const bool revert = shown.hasFile && shown.unsaved && bool(onRevert);
    if (shown.versionCount < 1 && !revert) {
        // A separator of -1 tells the painting to draw no line, as there is no footer below it.
        separatorY = -1;
        setFixedHeight(y + 11);
        return;
    }
    if (shown.versionCount >= 1)
        add(HistoryRowKind::SeeAllVersions, QRect(14, y + 7, 190, 36),
            shown.versionCount == 1 ? QStringLiteral("See the version")
                                    : QStringLiteral("See all %1 versions").arg(shown.versionCount));
    if (revert)
        add(HistoryRowKind::Revert, QRect(190, y + 7, 176, 36), QStringLiteral("Revert to last save"));
    // The footer rows start at y + 7 and are 36 high, so the popup ends exactly at their bottom
    // edge.
    setFixedHeight(y + 43);
}

void Popup::placeNearAnchor()
{
    recentversions::placeUnder(this, anchor);
}

int Popup::rowAt(const QPoint& p) const
{
    // Labels are never hit, so they neither light up nor take clicks. Where rectangles overlap,
    // the row added first wins.
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].kind != HistoryRowKind::Label && rows[i].rect.contains(p))
            return i;
    return -1;
}

QPixmap Popup::versionThumbnail(int index, const QSize& box)
{
    if (index < 0 || index >= thumbnails.size() || index >= shown.versions.size())
        return {};
    // Pictures are fetched when first painted and then kept. A null result is not kept, so it is
    // asked for again at the next paint. The box size is not part of the cache, so callers must
    // pass the same one.
    if (!thumbnails[index].isNull())
        return thumbnails[index];
    const QPixmap pixmap = recentversions::coverPicture(shown.versions[index].picture, box, devicePixelRatioF(), false);
    if (!pixmap.isNull())
        thumbnails[index] = pixmap;
    return pixmap;
}

void Popup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(role(PaletteRole::popupEdge), 1));
    p.setBrush(role(PaletteRole::popupBg));
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);

    const QFont title = pixelFont(14, 500);
    const QFont rowFont = pixelFont(12, 400);
    const QFont small = pixelFont(11, 400);
    const QFont smallHeading = pixelFont(11, 500);

    p.setFont(title);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(14, 14, 190, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("History"));
    if (!shown.versionsShortcut.isEmpty()) {
        p.setFont(small);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRect(190, 14, 176, 20), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("All versions: %1").arg(shown.versionsShortcut));
    }

    // The same condition adds the Save button in rebuild, so the warning look and the button
    // appear together.
    const bool attention = shown.unsaved || !shown.hasFile;
    p.setPen(Qt::NoPen);
    p.setBrush(attention ? withAlpha(role(PaletteRole::warning), 0.16) : withAlpha(role(PaletteRole::textMuted), 0.10));
    p.drawRoundedRect(statusCard, 7, 7);
    QFont headline = makeUiFont(0, 500, true);
    headline.setPixelSize(13);
    p.setFont(headline);
    p.setPen(attention ? role(PaletteRole::warning).lighter(118) : role(PaletteRole::textStandard));
    const QRectF c = statusCard;
    // The text ends 79 px before the card's right edge and the Save button starts 66 px before it,
    // which leaves 13 px between them.
    p.drawText(QRectF(c.left() + 11, c.top() + 8, c.width() - 90, 17), Qt::AlignLeft | Qt::AlignVCenter,
               attention ? saveStatusText(shown.hasFile, shown.unsaved, shown.changesSinceSave)
                         : QStringLiteral("Everything is saved"));
    p.setFont(small);
    p.setPen(attention ? withAlpha(role(PaletteRole::warning), 0.78) : role(PaletteRole::textMuted));
    p.drawText(QRectF(c.left() + 11, c.top() + 26, c.width() - 90, 15), Qt::AlignLeft | Qt::AlignVCenter,
               shown.hasFile ? shown.savedText : QStringLiteral("Versions are kept from the first save"));

    // The rows come after the card, so the Save button lies on top of it.
    for (int i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const bool hover = i == hovered;
        switch (row.kind) {
        case HistoryRowKind::Label:
            p.setFont(row.arg == 1 ? smallHeading : small);
            p.setPen(role(PaletteRole::textMuted));
            p.drawText(row.rect, Qt::AlignLeft | Qt::AlignVCenter, row.text);
            break;
        case HistoryRowKind::SaveButton: {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(role(PaletteRole::accent), hover ? 0.34 : 0.20));
            p.drawRoundedRect(row.rect, 5, 5);
            QFont f = makeUiFont(0, 600, true);
            f.setPixelSize(12);
            p.setFont(f);
            p.setPen(hover ? role(PaletteRole::textBright) : role(PaletteRole::accent));
            p.drawText(row.rect, Qt::AlignCenter, row.text);
            break;
        }
        case HistoryRowKind::Step:
            paintStepRow(p, row, hover, rowFont, small);
            break;
        case HistoryRowKind::ShowAll:
            if (hover)
                p.fillRect(row.rect, role(PaletteRole::popupHover));
            p.setFont(small);
            p.setPen(hover ? role(PaletteRole::accentBright) : role(PaletteRole::accent));
            p.drawText(row.rect.adjusted(32, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, row.text);
            break;
        case HistoryRowKind::Version:
            paintVersionRow(p, row, hover, rowFont, small);
            break;
        case HistoryRowKind::SeeAllVersions:
        case HistoryRowKind::Revert: {
            const bool see = row.kind == HistoryRowKind::SeeAllVersions;
            p.setFont(rowFont);
            p.setPen(hover ? role(PaletteRole::accentBright)
                           : see ? role(PaletteRole::accent) : role(PaletteRole::textMuted));
            p.drawText(row.rect, (see ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, row.text);
            break;
        }
        }
    }
    if (separatorY > 0) {
        p.setPen(QPen(role(PaletteRole::popupEdge), 1));
        p.drawLine(QPointF(1, separatorY + 0.5), QPointF(379, separatorY + 0.5));
    }
}

// Draws one stop of a vertical timeline: the line, the dot, a tag on the right and the step's text
// in the space left over.
void Popup::paintStepRow(QPainter& p, const Row& row, bool hover, const QFont& rowFont, const QFont& smallFont)
{
    const bool current = row.state == 1;
    const bool undone = row.state == 2;
    if (hover && !current)
        p.fillRect(row.rect, role(PaletteRole::popupHover));
    p.setPen(QPen(withAlpha(role(PaletteRole::textMuted), 0.35), 1));
    // The line runs one pixel past bottom(), which is the last pixel inside, so it meets the next
    // row's line without a gap.
    p.drawLine(QPointF(22.5, row.rect.top()), QPointF(22.5, row.rect.bottom() + 1));
    QColor dot = role(PaletteRole::textMuted);
    if (current)
        dot = shown.unsaved || !shown.hasFile ? role(PaletteRole::warning) : role(PaletteRole::accent);
    else if (undone)
        dot = withAlpha(dot, 0.35);
    // The dot's outline has the popup's background colour, which cuts a small gap between dot and
    // line; the dot must therefore be drawn after the line.
    p.setPen(QPen(role(PaletteRole::popupBg), 2));
    p.setBrush(dot);
    p.drawEllipse(QPointF(22.5, row.rect.center().y() + 0.5), 3.5, 3.5);

    QString tag;
    QColor tagColour = role(PaletteRole::textMuted);
    // Under the mouse the tag names what a click would do instead of the step's state. The current
    // step keeps "now".
    if (hover && !current) {
        tag = undone ? QStringLiteral("Redo to here") : QStringLiteral("Go back to here");
        tagColour = role(PaletteRole::accent);
    } else if (current) {
        tag = QStringLiteral("now");
    } else if (undone) {
        tag = QStringLiteral("undone");
    }
    int tagWidth = 0;
    if (!tag.isEmpty()) {
        p.setFont(smallFont);
        tagWidth = QFontMetrics(smallFont).horizontalAdvance(tag) + 8;
        p.setPen(tagColour);
        p.drawText(QRect(row.rect.right() - 14 - tagWidth, row.rect.top(), tagWidth, row.rect.height()),
                   Qt::AlignRight | Qt::AlignVCenter, tag);
    }
    p.setFont(rowFont);
    p.setPen(current ? role(PaletteRole::textBright)
                     : undone ? withAlpha(role(PaletteRole::textMuted), 0.7) : role(PaletteRole::textStandard));
    // The 48 are 34 px before the text and 14 after it. Without a tag a 380 px row leaves 332 px;
    // a long tag could push this below 0, hence the floor below.
    const int width = row.rect.width() - 48 - tagWidth;
    const QString text = row.text.isEmpty() ? QStringLiteral("Change") : row.text;
    p.drawText(QRect(34, row.rect.top(), std::max(width, 0), row.rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(rowFont).elidedText(text, Qt::ElideRight, std::max(width, 0)));
}

void Popup::paintVersionRow(QPainter& p, const Row& row, bool hover, const QFont& rowFont, const QFont& smallFont)
{
    if (row.arg < 0 || row.arg >= shown.versions.size())
        return;
    const projectversions::Entry& e = shown.versions[row.arg];
    if (hover)
        p.fillRect(row.rect, role(PaletteRole::popupHover));
    // Centred in the row: (50 - 38) / 2 puts the box 6 px below the top.
    const QRect box(14, row.rect.top() + (row.rect.height() - 38) / 2, 64, 38);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), 4, 4);
    p.fillPath(clip, role(PaletteRole::trackLane));
    const QPixmap picture = versionThumbnail(row.arg, box.size());
    if (!picture.isNull()) {
        // The rounded clip applies to the picture only; without the restore it would also cut off
        // the frame and the texts.
        p.save();
        p.setClipPath(clip);
        p.drawPixmap(box.topLeft(), picture);
        p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(hover ? QPen(role(PaletteRole::accent), 1.4) : QPen(role(PaletteRole::popupEdge), 1));
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);

    const QDateTime now = clock();
    // The box ends at pixel 77, so the texts start at 88 and, with a 14 px margin on the right,
    // are 278 px wide.
    const int x = box.right() + 11;
    const int width = row.rect.width() - x - 14;
    p.setFont(rowFont);
    p.setPen(role(PaletteRole::textBright));
    // An unnamed version has its time as the title and its age below; a named one has its name,
    // then the time. Under the mouse the second line gives the action instead.
    const QString title = e.name.isEmpty() ? versionTimeText(e.time, now) : e.name;
    p.drawText(QRect(x, row.rect.top() + 8, width, 17), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(rowFont).elidedText(title, Qt::ElideRight, width));
    p.setFont(smallFont);
    p.setPen(hover ? role(PaletteRole::accent) : role(PaletteRole::textMuted));
    const QString second = hover ? QStringLiteral("Go back to this version")
                                 : e.name.isEmpty() ? QStringLiteral("Saved %1").arg(ageText(e.time, now))
                                                    : versionTimeText(e.time, now);
    p.drawText(QRect(x, row.rect.top() + 26, width, 15), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(smallFont).elidedText(second, Qt::ElideRight, width));
}

void Popup::mouseMoveEvent(QMouseEvent* event)
{
    const int at = rowAt(event->position().toPoint());
    // Repaints only when the mouse enters another row, not on each move.
    if (at != hovered) {
        hovered = at;
        update();
    }
    setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Popup::leaveEvent(QEvent*)
{
    if (hovered >= 0) {
        hovered = -1;
        update();
    }
}

void Popup::mousePressEvent(QMouseEvent* event)
{
    if (!recentversions::leftPressInside(this, event))
        return;
    const int at = rowAt(event->position().toPoint());
    if (at < 0)
        return;
    // A copy, because rebuild clears the list while the click is still being handled.
    const Row row = rows[at];
    switch (row.kind) {
    case HistoryRowKind::Step:
        if (onGoTo) {
            // The popup stays open, so this callback must not destroy it. The jump changes which
            // steps are current or undone, so the rows are rebuilt, and that comes before placing
            // because it sets the new height.
            onGoTo(row.arg);
            rebuild();
            placeNearAnchor();
            update();
        }
        return;
    case HistoryRowKind::Version: {
        const projectversions::Entry entry =
            row.arg >= 0 && row.arg < shown.versions.size() ? shown.versions[row.arg] : projectversions::Entry();
        // The callback and the entry are copied into the action, so nothing is read from the popup
        // once it has closed.
        const auto open = onOpenVersion;
        closeThenRun(this, [open, entry] {
            if (open)
                open(entry);
        });
        return;
    }
    // Passing the member itself is enough here, since closeThenRun copies it before it closes the
    // popup.
    case HistoryRowKind::SaveButton: closeThenRun(this, onSave); return;
    case HistoryRowKind::ShowAll: closeThenRun(this, onShowAll); return;
    case HistoryRowKind::SeeAllVersions: closeThenRun(this, onSeeAllVersions); return;
    case HistoryRowKind::Revert: closeThenRun(this, onRevert); return;
    case HistoryRowKind::Label: return;
    }
}

} // namespace historypopup
