#pragma once
// The Asset Bin as a musician uses it in window tests: a file's row, its card
// dragged onto the timeline, and whether a placed clip draws its waveform.
#include "AudioLoadRig.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>

namespace bindrag {

/** The bin row of a file, -1 when the bin lacks it. */
inline int binRow(const MainWindow& w, const QString& path)
{
    for (int r = 0; r < w.assetList->count(); ++r)
        if (QDir::cleanPath(w.assetList->item(r)->data(AssetBinList::PathRole).toString()) == QDir::cleanPath(path))
            return r;
    return -1;
}

/** Drags the bin card of `path` to a viewport point of the timeline: the sounds tab is
    clicked open, the card pressed and pulled until the bin starts its drag. The offscreen
    platform ends that drag at once, so what the bin put on it is carried to the timeline here. */
inline bool dragCardToTimeline(MainWindow& w, const QString& path, QPointF at)
{
    AssetBinList& bin = *w.assetList;
    QTabWidget& tabs = *w.leftSidebar->tabs;
    for (int t = 0; t < tabs.count(); ++t)
        if (tabs.widget(t)->isAncestorOf(&bin))
            QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(t).center());
    loadrig::settle();
    QListWidgetItem* card = bin.item(binRow(w, path));
    if (!card || !bin.isVisible())
        return false;
    bin.scrollToItem(card);
    const QPoint from = bin.visualItemRect(card).center();
    QTest::mousePress(bin.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(bin.viewport(), from + QPoint(1, 0));
    QTest::mouseMove(bin.viewport(), from + QPoint(QApplication::startDragDistance() + 4, 0));
    const QList<QDrag*> drags = bin.findChildren<QDrag*>(QString(), Qt::FindDirectChildrenOnly);
    QTest::mouseRelease(bin.viewport(), Qt::LeftButton, {}, from);
    if (drags.isEmpty() || !drags.last()->mimeData())
        return false;
    QMimeData carried;
    for (const QString& format : drags.last()->mimeData()->formats())
        carried.setData(format, drags.last()->mimeData()->data(format));

    QWidget* target = w.timeline->viewport();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &carried, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &carried, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &carried, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
}

/** Whether painting the item alone drew a waveform (as a picture or as lines). */
inline bool drawsWaveform(ClipItem& item)
{
    const QRectF r = item.clipRect();
    QImage image(int(std::ceil(r.width())), int(std::ceil(r.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionGraphicsItem option;
    option.exposedRect = r;
    item.trace = {};
    item.paint(&painter, &option, nullptr);
    return item.trace.picture || item.trace.vector;
}

} // namespace bindrag
