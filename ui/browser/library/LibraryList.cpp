/*
 * Turns library rows into drags, hands incoming drops to a callback and caches drawn placeholder
 * covers. A drag starts from the current row: its item roles become an Item, that becomes a file
 * URL or a lazily made pattern id, and the replaceable runner executes it. Drops from elsewhere go
 * to `onDrop`; without that callback the list refuses them. The cover cache is separate from the
 * list and shared by all callers.
 */
#include "ui/browser/library/LibraryList.h"

#include "ui/browser/LibraryItemDialogs.h"
#include "ui/browser/library/Covers.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QUrl>

#include <cmath>

namespace userlib {

void kindColours(int kind, QColor& first, QColor& second)
{
    static const char* const colours[4][2] = {
        { "#3F6FB5", "#16233A" }, { "#8A5BC7", "#231638" }, { "#3E9C86", "#12302A" }, { "#C08A3A", "#35260F" } };
    // An unknown kind takes the Audio colours, in line with the default label in kindLabel.
    const int k = kind >= 0 && kind < 4 ? kind : 0;
    first = QColor(QLatin1String(colours[k][0]));
    second = QColor(QLatin1String(colours[k][1]));
}

QString kindLabel(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("Pattern");
    case 2: return QStringLiteral("MIDI");
    case 3: return QStringLiteral("Automation");
    default: return QStringLiteral("Audio");
    }
}

// A null row gives a default Item, which looks like an Audio item with an empty path. Callers that
// must tell the two apart check the row first, as dragDataFor does.
Item itemFromRow(const QListWidgetItem* row)
{
    Item item;
    if (!row)
        return item;
    item.kind = row->data(KindRole).toInt();
    item.name = row->data(NameRole).toString();
    item.path = row->data(PathRole).toString();
    return item;
}

LazyPatternMime::LazyPatternMime(std::function<QString()> p)
    : producer(std::move(p))
{
}

LazyPatternMime::~LazyPatternMime() = default;

// Answers from the format name alone, so a target can test the drag while hovering without a
// pattern being made.
bool LazyPatternMime::hasFormat(const QString& mimeType) const
{
    return mimeType == QLatin1String(format);
}

QStringList LazyPatternMime::formats() const
{
    return { QString::fromLatin1(format) };
}

QVariant LazyPatternMime::retrieveData(const QString& mimeType, QMetaType) const
{
    if (mimeType != QLatin1String(format))
        return {};
    if (!produced) {
        // Set before the producer runs, so a read nested inside it gets the still empty bytes
        // instead of starting it again. An empty result is kept as well and not retried.
        produced = true;
        bytes = producer ? producer().toUtf8() : QByteArray();
    }
    return bytes;
}

LibraryList::LibraryList(QWidget* parent)
    : QListWidget(parent)
{
}

LibraryList::~LibraryList() = default;

std::function<void(QDrag&, Qt::DropActions)>& LibraryList::dragRunner()
{
    static std::function<void(QDrag&, Qt::DropActions)> runner
        = [](QDrag& drag, Qt::DropActions actions) { drag.exec(actions, Qt::CopyAction); };
    return runner;
}

// The caller owns the returned data; startDrag passes it on to the QDrag.
QMimeData* LibraryList::dragDataFor(const QListWidgetItem* row) const
{
    if (!row)
        return nullptr;
    const Item item = itemFromRow(row);
    if (item.kind == 0) {
        auto* mime = new QMimeData;
        mime->setUrls({ QUrl::fromLocalFile(item.path) });
        return mime;
    }
    if ((item.kind == 1 || item.kind == 2) && patternIdForItem) {
        // The payload captures copies of the callback and the item, not the list, so it does not
        // depend on the row or the list still existing.
        auto maker = patternIdForItem;
        return new LazyPatternMime([maker, item] { return maker(item); });
    }
    return nullptr;
}

void LibraryList::startDrag(Qt::DropActions)
{
    QMimeData* mime = dragDataFor(currentItem());
    if (!mime)
        return;
    QDrag drag(this);
    drag.setMimeData(mime);
    // Offers copying only, whatever the view supports, so a target is never invited to move the
    // library's file.
    dragRunner()(drag, Qt::CopyAction);
}

void LibraryList::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering takes a drag as moving over the list does.
    LibraryList::dragMoveEvent(event);
}

void LibraryList::dragMoveEvent(QDragMoveEvent* event)
{
    // Refuses the list's own rows, so an item cannot be dropped back into the library it came
    // from.
    if (event->source() != this && onDrop && libraryAcceptsDrag(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void LibraryList::dropEvent(QDropEvent* event)
{
    if (event->source() == this || !onDrop) {
        event->ignore();
        return;
    }
    // The mime data belongs to the drag, so the handler must copy whatever it needs after
    // returning.
    onDrop(event->mimeData());
    // Reports a copy, so the source does not delete its original as it might after a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

namespace {

QHash<QString, QPixmap>& placeholderCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

QString hexColour(const QColor& c)
{
    return c.name(QColor::HexRgb).toLower();
}

} // namespace

int placeholderCacheSize()
{
    return int(placeholderCache().size());
}

} // namespace userlib

QPixmap placeholderCoverPixmap(const QString& name, int glyphKind, const QColor& colour1, const QColor& colour2,
                               const QSize& size, double pixelRatio)
{
    if (size.isEmpty())
        return {};
    // The key holds every input that affects the drawing; a new drawing parameter must be added
    // here, or stale pictures would be returned.
    const QString key = name + QLatin1Char('|') + QString::number(glyphKind) + userlib::hexColour(colour1)
        + userlib::hexColour(colour2) + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height()) + QLatin1Char('@') + QString::number(pixelRatio, 'g', 6);
    QHash<QString, QPixmap>& cache = userlib::placeholderCache();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // Rounds up to whole device pixels: 33 wide at ratio 1.5 needs 49.5 and gets 50. Painting
    // still uses logical units through the device pixel ratio.
    QPixmap picture(int(std::ceil(size.width() * pixelRatio)), int(std::ceil(size.height() * pixelRatio)));
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        paintPlaceholderCover(p, QRectF(0, 0, size.width(), size.height()), name, glyphKind, colour1, colour2);
    }
    // Clearing before the insert caps the cache at 300 entries. Pixmaps already handed out stay
    // valid because their data is shared.
    if (cache.size() >= 300)
        cache.clear();
    cache.insert(key, picture);
    return picture;
}

