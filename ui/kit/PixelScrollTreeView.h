#pragma once
// The scroll handling the browser's file tree and the catalogue's plug-in tree
// share: a purely vertical per-pixel scroll moves the viewport's contents
// directly instead of going through the tree view's own relayout.

#include <QTreeView>

class PixelScrollTreeView : public QTreeView
{
public:
    explicit PixelScrollTreeView(QWidget* parent = nullptr) : QTreeView(parent) {}

protected:
    void scrollContentsBy(int dx, int dy) override;
};
