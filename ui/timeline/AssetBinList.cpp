/*
 * A list of sounds and videos, partly under group headers, with its own handling of drags, drops,
 * delete keys and the empty look. startDrag tags a drag with the row's text under an asset or a
 * group type. The drag events recognise such a drag when it comes from this same list, dropSlotAt
 * turns the pointer into a slot, and paintEvent draws a line for the slot held in m_slot. Internal
 * moves, file drops and deletions are passed to the callbacks in m_calls, which do the actual
 * work. paintBinEmptyState draws the placeholder and keeps one picture per widget.
 */
#include "ui/timeline/AssetBinList.h"

#include "model/media/AudioFiles.h"
#include "model/media/VideoFiles.h"
#include "ui/theme/ThemePalette.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

bool isHeader(const QListWidgetItem* item) { return item && item->data(AssetBinList::GroupHeaderRole).toBool(); }
QString groupOf(const QListWidgetItem* item) { return item ? item->data(AssetBinList::GroupKeyRole).toString() : QString(); }
bool isBinMedia(const QString& path) { return media::isAudioFile(path) || media::isVideoFileName(path); }

/** A drag of files: accepted when one is a sound or video file, else ignored;
    false, and the event untouched, for a drag without files. */
bool answerFileDrag(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return false;
    if (AssetBinList::dragHoldsMediaFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
    // True even for a refused drag, so that the base class does not get to answer it again.
    return true;
}

} // namespace

bool AssetBinList::dragHoldsMediaFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    // One usable file is enough, so a mixed drag is accepted; dropEvent later picks out the files
    // it can take.
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && isBinMedia(url.toLocalFile()))
            return true;
    return false;
}

std::function<const QObject*(const QDropEvent*)>& AssetBinList::dragSourceOf()
{
    // One function shared by all lists; while it is empty, isInternalBinDrag asks the event itself
    // for its source.
    static std::function<const QObject*(const QDropEvent*)> source;
    return source;
}

AssetBinList::AssetBinList(QWidget* parent) : QListWidget(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // paintEvent draws its own line from m_slot, so the built-in indicator would be a second one.
    setDropIndicatorShown(false);
}

bool AssetBinList::isInternalBinDrag(const QDropEvent* event) const
{
    if (!event || !event->mimeData())
        return false;
    const QObject* source = dragSourceOf() ? dragSourceOf()(event) : event->source();
    return source == this
           && (event->mimeData()->hasFormat(QLatin1String(kAssetType))
               || event->mimeData()->hasFormat(QLatin1String(kGroupType)));
}

// Gives the row just past the group's last member: a header at row 2 with members at 3 and 4 gives
// 5, a header alone gives 3. Members must follow their header without a gap, since the scan stops
// at the first other row. Hidden members count too. An empty id or a missing header gives -1.
int AssetBinList::groupEndRow(const QString& groupId) const
{
    if (groupId.isEmpty())
        return -1;
    int header = -1;
    for (int r = 0; r < count() && header < 0; ++r)
        if (isHeader(item(r)) && groupOf(item(r)) == groupId)
            header = r;
    if (header < 0)
        return -1;
    int r = header + 1;
    while (r < count() && !isHeader(item(r)) && groupOf(item(r)) == groupId)
        ++r;
    return r;
}

// Searches upwards for the group's last visible row, so with its members hidden the result is the
// y right under the header. QRect's bottom() is the last pixel inside the row, hence the + 1.
int AssetBinList::belowGroup(const QString& groupId) const
{
    for (int r = count() - 1; r >= 0; --r) {
        QListWidgetItem* it = item(r);
        if (!it->isHidden() && groupOf(it) == groupId)
            return visualItemRect(it).bottom() + 1;
    }
    return -1;
}

// Maps a viewport point to a target row, a group to join and the y of the drop line. Rows are
// counted with the dragged row still in its old place, which the code that carries out the move
// has to allow for.
BinDropSlot AssetBinList::dropSlotAt(const QPoint& p, bool groupDrag) const
{
    BinDropSlot slot;
    if (QListWidgetItem* under = itemAt(p)) {
        const int r = row(under);
        const QRect R = visualItemRect(under);
        const int cy = R.center().y();
        const QString g = groupOf(under);
        // For a row covering y 40 to 59 the centre is 49, so 49 is still the upper half and 50 the
        // lower.
        const bool upper = p.y() <= cy;
        // The upper half of a header means in front of the whole group, so no group is set.
        if (isHeader(under) && upper) {
            slot.row = r;
            slot.y = R.top();
        } else if (groupDrag && (isHeader(under) || !g.isEmpty())) {
            // A dragged group does not split the one under the pointer; it goes after that group's
            // last member.
            slot.row = groupEndRow(g);
            slot.y = belowGroup(g);
        } else if (isHeader(under)) {
            slot.group = g;
            // In an open group the asset becomes the first member. In a collapsed one it goes
            // after the last member, though the line still shows right under the header.
            slot.row = under->data(GroupCollapsedRole).toBool() ? groupEndRow(g) : r + 1;
            slot.y = R.bottom() + 1;
        } else {
            // The asset joins the group of the row it is dropped next to, or none when that row
            // has no group.
            slot.group = g;
            slot.row = upper ? r : r + 1;
            slot.y = upper ? R.top() : R.bottom() + 1;
        }
        return slot;
    }
    QListWidgetItem* first = nullptr;
    QListWidgetItem* last = nullptr;
    for (int r = 0; r < count(); ++r)
        if (!item(r)->isHidden()) {
            if (!first)
                first = item(r);
            last = item(r);
        }
    if (!first) {
        slot.row = 0;
        slot.y = 0;
    } else if (p.y() < visualItemRect(first).top()) {
        slot.row = row(first);
        slot.y = visualItemRect(first).top();
    } else {
        // count() puts the slot behind hidden rows at the end as well, while the line sits under
        // the last visible row.
        slot.row = count();
        slot.y = visualItemRect(last).bottom() + 1;
    }
    return slot;
}

void AssetBinList::resetSlot()
{
    if (m_slot.y < 0 && m_slot.row < 0)
        return;
    m_slot = BinDropSlot();
    viewport()->update();
}

void AssetBinList::dragEnterEvent(QDragEnterEvent* event)
{
    if (isInternalBinDrag(event)) {
        // The base handler, which would normally set this state, is skipped for internal drags.
        setState(DraggingState);
        m_slot = dropSlotAt(event->position().toPoint(), event->mimeData()->hasFormat(QLatin1String(kGroupType)));
        viewport()->update();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (answerFileDrag(event))
        return;
    QListWidget::dragEnterEvent(event);
}

void AssetBinList::dragMoveEvent(QDragMoveEvent* event)
{
    if (isInternalBinDrag(event)) {
        // The base class runs first for its scrolling near the edges. It may also ignore the
        // event, so the accept below has to come after it.
        QListWidget::dragMoveEvent(event);
        const BinDropSlot slot =
            dropSlotAt(event->position().toPoint(), event->mimeData()->hasFormat(QLatin1String(kGroupType)));
        // Only a new y moves the line. Row and group can change without it, so the slot is stored
        // either way.
        const bool moved = slot.y != m_slot.y;
        m_slot = slot;
        if (moved)
            viewport()->update();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (answerFileDrag(event))
        return;
    QListWidget::dragMoveEvent(event);
}

void AssetBinList::dragLeaveEvent(QDragLeaveEvent* event)
{
    if (m_slot.y >= 0) {
        m_slot = BinDropSlot();
        viewport()->update();
    }
    QListWidget::dragLeaveEvent(event);
}

void AssetBinList::dropEvent(QDropEvent* event)
{
    if (isInternalBinDrag(event)) {
        const bool group = event->mimeData()->hasFormat(QLatin1String(kGroupType));
        const QString text =
            QString::fromUtf8(event->mimeData()->data(QLatin1String(group ? kGroupType : kAssetType)));
        const BinDropSlot slot = dropSlotAt(event->position().toPoint(), group);
        m_slot = BinDropSlot();
        setState(NoState);
        viewport()->update();
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (m_calls.moveItem && !text.isEmpty()) {
            // Queued: the drop returns before the rows move.
            auto move = m_calls.moveItem;
            // Works on copies of the callback and the slot; with this as context, the call is
            // dropped if the list is destroyed first.
            QTimer::singleShot(0, this, [move, text, slot] { move(text, slot.row, slot.group); });
        }
        return;
    }
    if (event->mimeData()->hasUrls()) {
        bool taken = false;
        for (const QUrl& url : event->mimeData()->urls()) {
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            if (path.isEmpty() || !isBinMedia(path) || !m_calls.addFileOnce)
                continue;
            // The call stands to the left of || so that it runs for each file; the other way
            // round, the first success would skip the rest.
            taken = m_calls.addFileOnce(path) || taken;
        }
        if (taken)
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    QListWidget::dropEvent(event);
}

void AssetBinList::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        // Texts are collected rather than item pointers, because removing one row may delete
        // items. Each text is looked up again just before its call, and one that is no longer
        // found is skipped.
        QStringList texts;
        for (QListWidgetItem* it : selectedItems())
            texts.append(it->text());
        if (texts.isEmpty() && currentItem())
            texts.append(currentItem()->text());
        if (!texts.isEmpty() && m_calls.removeItem) {
            for (const QString& text : std::as_const(texts)) {
                const QList<QListWidgetItem*> found = findItems(text, Qt::MatchExactly);
                if (!found.isEmpty())
                    m_calls.removeItem(found.first());
            }
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

void AssetBinList::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (count() == 0) {
        paintBinEmptyState(viewport(), 36, true, QStringLiteral("Drop audio files here"),
                           QStringLiteral("from your computer or the Browser. Every sound in the project is listed here."));
        return;
    }
    if (m_slot.y >= 0) {
        QPainter p(viewport());
        // Two pixels around the boundary: y 44 fills 43 and 44, and y 0 is held at 0 to stay in
        // view.
        p.fillRect(QRect(4, std::max(m_slot.y - 1, 0), std::max(viewport()->width() - 8, 0), 2),
                   palette().color(QPalette::Highlight));
    }
}

void AssetBinList::startDrag(Qt::DropActions supportedActions)
{
    QListWidgetItem* current = currentItem();
    if (!current)
        return;
    // exec() runs a nested event loop in which the list may be destroyed, so the clean-up after it
    // goes through a guarded pointer.
    QPointer<AssetBinList> self(this);
    if (isHeader(current)) {
        auto* mime = new QMimeData;
        mime->setData(QLatin1String(kGroupType), current->text().toUtf8());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
    } else {
        // Null when nothing is selected, which can happen even though there is a current row.
        QMimeData* mime = mimeData(selectedItems());
        if (!mime)
            mime = new QMimeData;
        const QString path = current->data(PathRole).toString();
        // The URL lets targets that only know files take the drag. It also makes an asset drag
        // look like a file drag, so the drag events must test for an internal drag first.
        if (!path.isEmpty())
            mime->setUrls({ QUrl::fromLocalFile(path) });
        mime->setData(QLatin1String(kAssetType), current->text().toUtf8());
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        // Copy is the default for other targets; this list's own handlers switch the action to
        // move. The result is not used, so no row is removed here after a move.
        drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), Qt::CopyAction);
    }
    if (self && self->m_slot.y >= 0) {
        self->m_slot = BinDropSlot();
        self->viewport()->update();
    }
}

namespace {

// Width and fonts come from w and not from the painter, which may be working on a pixmap.
void drawBinEmptyState(QPainter& p, const QWidget* w, int h, bool waveformCards, const QString& title,
                       const QString& body)
{
    const ThemePalette& pal = currentPalette();
    p.setRenderHint(QPainter::Antialiasing);
    // Each entry is a left edge in percent of the inner width, a row number and a length in
    // percent. With an inner width of 200, { 4, 3, 7 } starts 8 pixels in, lies 10.2 below the
    // first row and is 11.2 long after the factor 0.8.
    static const int bars[3][10][3] = {
        { { 4, 3, 7 }, { 13, 1, 5 }, { 20, 2, 9 }, { 32, 0, 4 }, { 39, 3, 6 }, { 48, 1, 10 }, { 61, 2, 5 },
          { 69, 0, 7 }, { 79, 3, 4 }, { 86, 2, 8 } },
        { { 3, 2, 9 }, { 14, 4, 5 }, { 22, 1, 6 }, { 31, 3, 8 }, { 42, 0, 5 }, { 50, 2, 7 }, { 60, 4, 9 },
          { 72, 1, 6 }, { 81, 3, 5 }, { 89, 0, 7 } },
        { { 5, 1, 6 }, { 14, 3, 8 }, { 25, 0, 5 }, { 33, 2, 9 }, { 45, 4, 6 }, { 54, 1, 5 }, { 62, 3, 8 },
          { 73, 0, 6 }, { 82, 2, 5 }, { 90, 4, 6 } },
    };
    const double opacities[3] = { 0.8, 0.5, 0.25 };
    QColor ink = pal[PaletteRole::textMuted];
    ink.setAlpha(70);
    for (int i = 0; i < 3; ++i) {
        // Cards repeat every h + 6 pixels: with h 36 their tops are at 2.5, 44.5 and 86.5, each 35
        // high.
        const QRectF card(6.5, 2 + i * (h + 6) + 0.5, w->width() - 13, h - 1);
        p.setOpacity(opacities[i]);
        QPainterPath shape;
        shape.addRoundedRect(card, 5, 5);
        p.fillPath(shape, pal[PaletteRole::surfaceRaised]);
        p.save();
        // Rounds the corners of the strip on top. Without the restore() below, this clip would cut
        // off the next card's background.
        p.setClipPath(shape);
        p.fillRect(QRectF(card.left(), card.top(), card.width(), 15), pal[PaletteRole::buttonBg]);
        const double W = card.width() - 12;
        const double left = card.left();
        if (waveformCards) {
            const int n = std::max(2, int(W / 2));
            const double top = card.top() + 17, bottom = card.bottom() - 2;
            const double centre = (top + bottom) / 2, half = (bottom - top) / 2;
            QPolygonF upper, lower;
            for (int j = 0; j <= n; ++j) {
                const double m = double(j) / n;
                // o runs from 0 to 1 i + 3 times across the card; each run decays from full height
                // to about a quarter, and the sines add ripple. Nothing is random, so each repaint
                // gives the same shape.
                const double o = std::fmod((i + 3) * m, 1.0);
                const double a = std::min((std::exp(-3.2 * o) * 0.78 + 0.22)
                                              * (0.12 * std::sin(2 * i + 97 * m) + 0.16 * std::sin(211 * m + i) + 0.72),
                                          1.0);
                const double x = left + 6 + m * W;
                const double d = half * std::max(a, 0.05);
                // Upper points run left to right and the prepended lower ones run back, so the two
                // lists joined form one closed outline.
                upper.append(QPointF(x, centre - d));
                lower.prepend(QPointF(x, centre + d));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawPolygon(upper + lower);
        } else {
            for (const auto& b : bars[i])
                p.fillRect(QRectF(left + 6 + b[0] * W / 100, card.top() + 19 + b[1] * 3.4, b[2] * W / 100 * 0.8, 2), ink);
        }
        p.restore();
    }
    p.setOpacity(1.0);
    // The last card ends at 3 * h + 13.5, so with h 36 it ends at 121.5 and the title starts at
    // 142.
    const double top = 3 * h + 34;
    const double width = std::max(w->width() - 36, 0);
    QFont titleFont = w->font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Medium);
    p.setFont(titleFont);
    p.setPen(pal[PaletteRole::textStandard]);
    const double line = QFontMetricsF(titleFont).height();
    p.drawText(QRectF(18, top, width, line), Qt::AlignHCenter | Qt::AlignTop, title);
    QFont bodyFont = w->font();
    bodyFont.setPixelSize(12);
    p.setFont(bodyFont);
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(QRectF(18, top + line + 2, width, 64), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, body);
}

/** The empty state as last drawn over a plain background, with what it was drawn from. */
struct EmptyStatePicture
{
    QString key;
    QPixmap picture;
};

} // namespace

void paintBinEmptyState(QWidget* w, int h, bool waveformCards, const QString& title, const QString& body)
{
    if (!w)
        return;
    QPainter p(w);
    // The cards and their wrapped texts change only with the size, the look and the texts: over a plain
    // background they are drawn once and copied after, since shaping the texts is most of a frame's paint.
    const QBrush under = w->palette().brush(w->backgroundRole());
    // A stored picture is filled with the background colour and would cover a patterned or
    // see-through background, so those cases are drawn directly each time.
    if (under.style() != Qt::SolidPattern || !under.isOpaque() || w->testAttribute(Qt::WA_TranslucentBackground)) {
        drawBinEmptyState(p, w, h, waveformCards, title, body);
        return;
    }
    const ThemePalette& pal = currentPalette();
    const qreal ratio = w->devicePixelRatioF();
    // Must hold everything the drawing depends on: a further colour or input used in
    // drawBinEmptyState has to be added here, or an outdated picture stays on screen.
    QString key = QStringLiteral("%1x%2@%3 %4 %5 %6|%7|%8|").arg(w->width()).arg(w->height()).arg(ratio).arg(h)
                      .arg(waveformCards).arg(w->font().key(), title, body);
    for (const QColor& c : { under.color(), pal[PaletteRole::textMuted], pal[PaletteRole::surfaceRaised],
                             pal[PaletteRole::buttonBg], pal[PaletteRole::textStandard] })
        key += QString::number(c.rgba64(), 16) + QLatin1Char(' ');
    static QHash<const QWidget*, EmptyStatePicture> pictures;
    // Connected once per widget, before its entry exists. Without the removal, a new widget at the
    // same address could find the old picture.
    if (!pictures.contains(w))
        QObject::connect(w, &QObject::destroyed, [w] { pictures.remove(w); });
    EmptyStatePicture& cached = pictures[w];
    if (cached.key != key) {
        // Sized in device pixels: a widget of 200 by 300 at ratio 1.5 needs 300 by 450.
        QPixmap picture(w->size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(under.color());
        QPainter into(&picture);
        drawBinEmptyState(into, w, h, waveformCards, title, body);
        // The painter has to let go of the pixmap before it is copied into the cache.
        into.end();
        cached = { key, picture };
    }
    p.drawPixmap(0, 0, cached.picture);
}
