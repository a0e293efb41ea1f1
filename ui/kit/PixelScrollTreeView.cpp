/*
 * Shifts the viewport's pixels on purely vertical per-pixel scrolls and leaves other scrolls to
 * QTreeView.
 */
#include "ui/kit/PixelScrollTreeView.h"

void PixelScrollTreeView::scrollContentsBy(int dx, int dy)
{
    if (dx == 0 && verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        if (dy != 0)
            viewport()->scroll(0, dy);
        return;
    }
    QTreeView::scrollContentsBy(dx, dy);
}
