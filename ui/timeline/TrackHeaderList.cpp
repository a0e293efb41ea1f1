/*
 * Keeps the header rows, the vertical scroll range and the footer below the last row in step.
 * Layout, resizing, scrolling and palette changes all lead to placeFooter, which works from the
 * content height and scroll value. Each paint also records where visible headers and their rows
 * lie; a zero timer then offers the batch to paintCheck, and checkHeaderPaint logs the pairs that
 * disagree.
 */
#include "ui/timeline/TrackHeaderList.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextStream>
#include <QTimer>

#include <utility>

#include <algorithm>

TrackHeaderList::TrackHeaderList(QWidget* parent)
    : QListWidget(parent)
{
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setContentsMargins(0, 0, 0, 0);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt then doesn't clear the viewport before a paint, so paintEvent has to fill the exposed
    // region itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The list never scrolls sideways.
    QScrollBar* h = horizontalScrollBar();
    connect(h, &QScrollBar::valueChanged, this, [h](int value) {
        // Setting 0 fires valueChanged once more, and the test ends it there.
        if (value != 0)
            h->setValue(0);
    });
    connect(h, &QScrollBar::rangeChanged, this, [h](int, int) {
        if (h->value() != 0)
            h->setValue(0);
    });
}

int TrackHeaderList::contentHeight() const
{
    // An empty list reports -1.
    return std::max(0, contentsSize().height());
}

// Lays the rows out at once instead of waiting for Qt's delayed layout, so contentHeight() is
// current when the range and footer are set.
void TrackHeaderList::relayoutNow()
{
    doItemsLayout();
    updateGeometries();
    placeFooter();
}

void TrackHeaderList::updateGeometries()
{
    QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    {
        // The range grows first so that the value is kept; it is clamped after.
        const QSignalBlocker block(bar);
        QListWidget::updateGeometries();
        bar->setRange(0, std::max(value, contentHeight() + kRoomBelow - viewport()->height()));
        bar->setValue(value);
    }
    // Signals are on again, so a clamp reaches the view: a value of 300 with 250 left to scroll
    // becomes 250 and the rows move with it.
    bar->setRange(0, std::max(0, contentHeight() + kRoomBelow - viewport()->height()));
    {
        QScrollBar* h = horizontalScrollBar();
        const QSignalBlocker block(h);
        h->setRange(0, 0);
    }
    updateEditorGeometries();
    placeFooter();
}

void TrackHeaderList::placeFooter()
{
    if (!footer)
        return;
    const bool kit = !kitStyleDisabled() && theme::lookTestHolds(u"controls.style=kit");
    // With content 400 high and scrolled by 150, the footer's top is at 400 - 150 + 10 = 260. It
    // scrolls with the rows, so each change of scroll value must come through here.
    const QRect geometry(10, contentHeight() - verticalScrollBar()->value() + 10,
                         std::max(40, viewport()->width() - 20), kit ? 28 : 38);
    if (footer->geometry() != geometry)
        footer->setGeometry(geometry);
}

void TrackHeaderList::paintEvent(QPaintEvent* event)
{
    {
        // This painter must end before the base class opens its own on the viewport, hence the
        // inner block.
        QPainter p(viewport());
        const QColor bg = currentPalette()[PaletteRole::workspaceBg];
        for (const QRect& r : event->region())
            p.fillRect(r, bg);
    }
    QListWidget::paintEvent(event);
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        auto* header = qobject_cast<TrackHeaderWidget*>(itemWidget(it));
        if (!header || !header->isVisible() || !event->region().intersects(header->geometry()))
            continue;
        paintRecords.append({ header, header->trackIndex, i, header->geometry(), visualItemRect(it) });
    }
    if (!paintRecords.isEmpty() && !checkScheduled) {
        // Paints that come before the timer fires share one check. The records are cleared even
        // with no paintCheck set, so they can't pile up.
        checkScheduled = true;
        QTimer::singleShot(0, this, [this] {
            checkScheduled = false;
            if (paintCheck)
                paintCheck(this);
            paintRecords.clear();
        });
    }
}

void TrackHeaderList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    placeFooter();
}

void TrackHeaderList::changeEvent(QEvent* event)
{
    QListWidget::changeEvent(event);
    // The footer's height depends on the look in use, so it is worked out again here.
    if (event->type() == QEvent::PaletteChange)
        placeFooter();
}

void TrackHeaderList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    if (dx != 0)
        viewport()->update();
    placeFooter();
}

void checkHeaderPaint(TrackHeaderList* list, const QString& folder)
{
    if (!list)
        return;
    // Takes the records out of the list, which is left empty whichever way this function ends.
    const QList<TrackHeaderList::PaintRecord> records = std::exchange(list->paintRecords, {});
    for (const TrackHeaderList::PaintRecord& r : records) {
        if (list->loggedCount >= 40)
            return;
        // A header that now shows another track no longer matches its record and is skipped.
        if (!r.header || r.header->trackIndex != r.track)
            continue;
        // A header may be shorter than its row, but must start at the same top and not be taller.
        if (r.headerGeometry.top() == r.rowRect.top() && r.headerGeometry.height() <= r.rowRect.height())
            continue;
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/track_header_paint.log"));
        if (!file.open(QIODevice::Append | QIODevice::Text))
            return;
        QTextStream(&file) << "track " << r.track << " row " << r.row << " header y=" << r.headerGeometry.top()
                           << " h=" << r.headerGeometry.height() << " row y=" << r.rowRect.top()
                           << " h=" << r.rowRect.height() << '\n';
        ++list->loggedCount;
    }
}
